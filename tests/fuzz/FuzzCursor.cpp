// The cursor readers: ".cur" pictures and ".ani" animations, scaled as the window layer scales them.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/window/Cursor.h"

TESSARIN_FUZZ_TARGET(cursor) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    plat::window::CursorImage image;
    if (plat::window::readCursorFile(bytes, image, error, 32)) plat::window::scaleCursorImage(image, 48, 48);
    plat::window::CursorAnimation animation;
    if (plat::window::readAnimatedCursorFile(bytes, animation, error, 32) && !animation.frames.empty())
        plat::window::scaleCursorImage(animation.frames.front(), 24, 24);
}
