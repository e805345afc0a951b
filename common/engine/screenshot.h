// Screenshot files: names from the folder, a prefix and the local time, written in the format their
// extension names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/dx/Image.h"

namespace plat::gfx {
class Device;
}

// The format actually written for an image format number: 0 BMP, 2 TGA, 3 PNG, anything else JPEG.
plat::dx::ImageFileFormat screenshotImageFormat(int format);
// "<folder><prefix or 'scr'><YYYYmmdd_HHMMSS>.<bmp|tga|png|jpg>".
std::string screenshotFileName(const std::string& folder, const char* prefix, int format,
                               const std::tm& localTime);
// The same name for the present local time; when a file of that name exists already (two shots in one
// second) "_2", "_3", ... is put before the extension.
std::string newScreenshotPath(const std::string& folder, const char* prefix, int format);
// Writes RGBA8 rows (row 0 at the top) under a new name in the folder. Empty when nothing was written
// (no folder, no pixels, or the write failed, which the image layer logs); otherwise the path written.
std::string saveScreenshotPixels(const std::string& folder, const char* prefix, int format, uint32_t width,
                                 uint32_t height, const uint8_t* rgba, size_t rowPitch);
// Saves the device's back buffer (device thread, before Present) as newScreenshotPath names it. Nothing
// without a device or a folder; returns the path written, empty when nothing was.
std::string saveScreenshot(plat::gfx::Device* device, const char* folder, const char* prefix, int format);
