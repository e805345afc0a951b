// Properties of the format codes.
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

namespace {
// One row per colour format; colorBits is a single figure for all three colour channels, so a
// format with uneven channels keeps one value (R5G6B5 records 5).
struct FormatInfo {
    Format format;
    const char* name;
    std::uint32_t colorBits; // per channel
    std::uint32_t alphaBits;
};

// Only these twelve codes have a name or bit counts; any other code, such as FMT_A8, FMT_L8, DXT
// or float formats, gets "Unknown" and 0 from the functions below.
constexpr FormatInfo kFormats[] = {
    {FMT_R8G8B8, "R8G8B8", 8, 0},
    {FMT_A8R8G8B8, "A8R8G8B8", 8, 8},
    {FMT_X8R8G8B8, "X8R8G8B8", 8, 0},
    {FMT_R5G6B5, "R5G6B5", 5, 0},
    {FMT_X1R5G5B5, "X1R5G5B5", 5, 0},
    {FMT_A1R5G5B5, "A1R5G5B5", 5, 1},
    {FMT_A4R4G4B4, "A4R4G4B4", 4, 4},
    {FMT_R3G3B2, "R3G3B2", 2, 0},
    {FMT_A8R3G3B2, "A8R3G3B2", 2, 8},
    {FMT_X4R4G4B4, "X4R4G4B4", 4, 0},
    {FMT_A2B10G10R10, "A2B10G10R10", 10, 2},
    {FMT_A2R10G10B10, "A2R10G10B10", 10, 2},
};

// Linear search of kFormats; returns null for a code not listed, which each caller turns into its
// default.
const FormatInfo* find(Format f) {
    for (const auto& i : kFormats)
        if (i.format == f) return &i;
    return nullptr;
}
} // namespace

const char* formatName(Format f) {
    const FormatInfo* i = find(f);
    return i ? i->name : "Unknown";
}

std::uint32_t formatColorChannelBits(Format f) {
    const FormatInfo* i = find(f);
    return i ? i->colorBits : 0;
}

std::uint32_t formatAlphaChannelBits(Format f) {
    const FormatInfo* i = find(f);
    return i ? i->alphaBits : 0;
}

std::uint32_t depthFormatDepthBits(Format f) {
    switch (f) {
    case FMT_D32:
        return 32;
    case FMT_D24X8:
    case FMT_D24S8:
    case FMT_D24X4S4:
    case FMT_D24FS8:
        return 24;
    case FMT_D16:
        return 16;
    case FMT_D15S1:
        return 15;
    default:
        return 0;
    }
}

// Depth formats without stencil, such as FMT_D24X8 and FMT_D16, return 0 here, as do colour codes;
// FMT_D24X4S4 gives 4 stencil and 24 depth bits.
std::uint32_t depthFormatStencilBits(Format f) {
    switch (f) {
    case FMT_D24S8:
    case FMT_D24FS8:
        return 8;
    case FMT_D15S1:
        return 1;
    case FMT_D24X4S4:
        return 4;
    default:
        return 0;
    }
}

} // namespace plat::gfx
