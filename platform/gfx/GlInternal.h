// GL details shared by the device's resource files; included only by .cpp files of this folder.
#pragma once
#include <epoxy/gl.h>

#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx::gl {

struct TexelFormat {
    GLenum internalFormat = 0;
    GLenum format = 0; // 0 for compressed formats
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool ok = false;
};

TexelFormat texelFormatOf(Format f);

// Debug and test builds look for GL errors after each device call and log them with the call's name;
// Release never asks GL in its drawing path. Returns the number of errors found.
#ifdef TESSARIN_GL_CHECKS
unsigned checkErrors(const char* call);
#else
inline unsigned checkErrors(const char*) {
    return 0;
}
#endif
// How many GL errors the checks have found so far.
std::uint64_t errorsFound();

} // namespace plat::gfx::gl
