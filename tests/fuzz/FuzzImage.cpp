// The image readers: DDS by its magic, PNG, TGA, JPEG and BMP otherwise; what loads is decompressed.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/dx/Image.h"

TESSARIN_FUZZ_TARGET(image) {
    fuzzsupport::quietLog();
    plat::dx::Image image;
    if (!plat::dx::loadImageMemory(data, size, "fuzz", image)) return;
    plat::dx::Image rgba = plat::dx::decompressImage(image);
    (void)rgba;
}
