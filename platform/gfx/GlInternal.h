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

} // namespace plat::gfx::gl
