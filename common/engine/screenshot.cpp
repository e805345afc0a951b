// Screenshot names and writing.
#include "common/engine/screenshot.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/gfx/Device.h"

// Format 1 and any out-of-range number, negative ones included, fall to JPEG.
plat::dx::ImageFileFormat screenshotImageFormat(int format) {
    switch (format) {
    case 0:
        return plat::dx::ImageFileFormat::Bmp;
    case 2:
        return plat::dx::ImageFileFormat::Tga;
    case 3:
        return plat::dx::ImageFileFormat::Png;
    default:
        return plat::dx::ImageFileFormat::Jpg;
    }
}

std::string screenshotFileName(const std::string& folder, const char* prefix, int format,
                               const std::tm& localTime) {
    char stamp[32];
    // strftime returns 0 when the stamp does not fit in the buffer. The stamp is then empty rather
    // than undefined; it normally takes 15 characters.
    if (!std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &localTime)) stamp[0] = 0;
    return folder + (prefix ? prefix : "scr") + stamp + "." +
           plat::dx::imageFileExtension(screenshotImageFormat(format));
}

std::string newScreenshotPath(const std::string& folder, const char* prefix, int format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX form that fills the caller's struct, so two threads taking shots do
    // not share a buffer.
    localtime_r(&now, &local);
    std::string path = screenshotFileName(folder, prefix, format, local);
    std::error_code ec;
    // If exists fails it sets ec and returns false, so an unreadable folder yields the plain name.
    if (!std::filesystem::exists(path, ec)) return path;
    // Two shots in the same second: number the later ones rather than overwrite the first.
    std::string ext = plat::dx::imageFileExtension(screenshotImageFormat(format));
    // Removing the extension and its dot keeps the stem. For "png" that is 4 characters off the
    // end, so "..._HHMMSS.png" becomes "..._HHMMSS".
    std::string stem = path.substr(0, path.size() - ext.size() - 1);
    // The loop has no bound; it stops at the first numbered name that is not taken.
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + "." + ext;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
}

std::string saveScreenshotPixels(const std::string& folder, const char* prefix, int format, uint32_t width,
                                 uint32_t height, const uint8_t* rgba, size_t rowPitch) {
    if (folder.empty() || !rgba) return {};
    std::string path = newScreenshotPath(folder, prefix, format);
    if (!plat::dx::saveImageFile(path, screenshotImageFormat(format), width, height, rgba, rowPitch))
        return {};
    return path;
}

std::string saveScreenshot(plat::gfx::Device* device, const char* folder, const char* prefix, int format) {
    if (!folder || !*folder || !device) return {};
    std::vector<uint32_t> argb;
    uint32_t width = 0, height = 0;
    // A buffer smaller than width times height would make the conversion or the writer read past
    // the pixels.
    if (plat::FAILED(device->ReadBackBuffer(argb, width, height)) || argb.size() < size_t(width) * height)
        return {};
    // The back buffer's alpha is not part of the picture: the file is opaque.
    std::vector<uint8_t> rgba(argb.size() * 4);
    // Each 32-bit pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. For
    // example, 0x80FF8000 becomes the bytes FF 80 00 FF.
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = 255;
    }
    // The converted rows are packed, so the pitch is exactly 4 bytes a pixel.
    return saveScreenshotPixels(folder, prefix, format, width, height, rgba.data(), size_t(width) * 4);
}
