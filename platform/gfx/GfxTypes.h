// Plain types of the graphics layer in the shape the game code is written against: format codes,
// display modes, present parameters, capabilities, viewports and clear flags.
#pragma once
#include <cstdint>
#include <string>

namespace plat::window {
class Window;
}

namespace plat::gfx {

// Format codes keep the numbers the data files and the stored video settings use.
using Format = std::uint32_t;
constexpr Format FMT_UNKNOWN = 0;
constexpr Format FMT_R8G8B8 = 20;
constexpr Format FMT_A8R8G8B8 = 21;
constexpr Format FMT_X8R8G8B8 = 22;
constexpr Format FMT_R5G6B5 = 23;
constexpr Format FMT_X1R5G5B5 = 24;
constexpr Format FMT_A1R5G5B5 = 25;
constexpr Format FMT_A4R4G4B4 = 26;
constexpr Format FMT_R3G3B2 = 27;
constexpr Format FMT_A8 = 28;
constexpr Format FMT_A8R3G3B2 = 29;
constexpr Format FMT_X4R4G4B4 = 30;
constexpr Format FMT_A2B10G10R10 = 31;
constexpr Format FMT_A8B8G8R8 = 32;
constexpr Format FMT_X8B8G8R8 = 33;
constexpr Format FMT_G16R16 = 34;
constexpr Format FMT_A2R10G10B10 = 35;
constexpr Format FMT_A16B16G16R16 = 36;
constexpr Format FMT_L8 = 50;
constexpr Format FMT_A8L8 = 51;
constexpr Format FMT_V8U8 = 60;
constexpr Format FMT_D32 = 71;
constexpr Format FMT_D15S1 = 73;
constexpr Format FMT_D24S8 = 75;
constexpr Format FMT_D24X8 = 77;
constexpr Format FMT_D24X4S4 = 79;
constexpr Format FMT_D16 = 80;
constexpr Format FMT_D24FS8 = 83;
constexpr Format FMT_INDEX16 = 101;
constexpr Format FMT_INDEX32 = 102;
constexpr Format FMT_R16F = 111;
constexpr Format FMT_G16R16F = 112;
constexpr Format FMT_A16B16G16R16F = 113;
constexpr Format FMT_R32F = 114;
constexpr Format FMT_G32R32F = 115;
constexpr Format FMT_A32B32G32R32F = 116;
constexpr Format makeFourCC(char a, char b, char c, char d) {
    return Format(std::uint8_t(a)) | (Format(std::uint8_t(b)) << 8) | (Format(std::uint8_t(c)) << 16) |
           (Format(std::uint8_t(d)) << 24);
}
constexpr Format FMT_DXT1 = makeFourCC('D', 'X', 'T', '1');
constexpr Format FMT_DXT3 = makeFourCC('D', 'X', 'T', '3');
constexpr Format FMT_DXT5 = makeFourCC('D', 'X', 'T', '5');

using DeviceType = std::uint32_t;
constexpr DeviceType DEVTYPE_HAL = 1;
constexpr DeviceType DEVTYPE_REF = 2;
constexpr DeviceType DEVTYPE_SW = 3;

using MultisampleType = std::uint32_t;
constexpr MultisampleType MULTISAMPLE_NONE = 0;
constexpr MultisampleType MULTISAMPLE_NONMASKABLE = 1;
// 2 to 16 are the sample counts themselves.

// Present intervals as flags; the swap interval is derived from them.
constexpr std::uint32_t PRESENT_INTERVAL_DEFAULT = 0;
constexpr std::uint32_t PRESENT_INTERVAL_ONE = 1;
constexpr std::uint32_t PRESENT_INTERVAL_TWO = 2;
constexpr std::uint32_t PRESENT_INTERVAL_THREE = 4;
constexpr std::uint32_t PRESENT_INTERVAL_FOUR = 8;
constexpr std::uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
// The swap interval of a present interval: immediate 0, default and one 1, two 2, three 3, four 4.
int swapIntervalOf(std::uint32_t presentInterval);

using SwapEffect = std::uint32_t;
constexpr SwapEffect SWAPEFFECT_DISCARD = 1;
constexpr SwapEffect SWAPEFFECT_FLIP = 2;
constexpr SwapEffect SWAPEFFECT_COPY = 3;

constexpr std::uint32_t PRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;

// Device creation flags.
constexpr std::uint32_t CREATE_MULTITHREADED = 0x4;
constexpr std::uint32_t CREATE_PUREDEVICE = 0x10;
constexpr std::uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr std::uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr std::uint32_t CREATE_MIXED_VERTEXPROCESSING = 0x80;

// Capability bits the frame and the enumeration read.
constexpr std::uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr std::uint32_t DEVCAPS_PUREDEVICE = 0x100000;
constexpr std::uint32_t PMISCCAPS_NULLREFERENCE = 0x1000;

// Usage and resource kinds of the format checks.
constexpr std::uint32_t USAGE_RENDERTARGET = 0x1;
constexpr std::uint32_t USAGE_DEPTHSTENCIL = 0x2;
using ResourceType = std::uint32_t;
constexpr ResourceType RTYPE_SURFACE = 1;
constexpr ResourceType RTYPE_TEXTURE = 3;

// Clear flags.
constexpr std::uint32_t CLEAR_TARGET = 0x1;
constexpr std::uint32_t CLEAR_ZBUFFER = 0x2;
constexpr std::uint32_t CLEAR_STENCIL = 0x4;

// A colour as 0xAARRGGBB.
using Color = std::uint32_t;
constexpr Color colorArgb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return Color(((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
}
constexpr Color colorXrgb(unsigned r, unsigned g, unsigned b) {
    return colorArgb(0xFF, r, g, b);
}

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    Format format = FMT_UNKNOWN;
    bool operator==(const DisplayMode&) const = default;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description; // shown and logged
    std::string deviceName;  // the display's name
};

struct Caps {
    DeviceType deviceType = 0;
    std::uint32_t adapterOrdinal = 0;
    std::uint32_t devCaps = 0;
    std::uint32_t primitiveMiscCaps = 0;
    std::uint32_t presentationIntervals = 0;
    std::uint32_t maxTextureWidth = 0;
    std::uint32_t maxTextureHeight = 0;
    std::uint32_t maxSimultaneousTextures = 0;
    std::uint32_t maxUserClipPlanes = 0;
    std::uint32_t numSimultaneousRTs = 0;
    std::uint32_t maxSamples = 0;
    // The shading language the device compiles, for the video report ("GLSL 4.50").
    std::string shaderVersion;
};

struct PresentParameters {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    Format backBufferFormat = FMT_UNKNOWN;
    std::uint32_t backBufferCount = 1;
    MultisampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
    SwapEffect swapEffect = SWAPEFFECT_DISCARD;
    plat::window::Window* deviceWindow = nullptr;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = FMT_UNKNOWN;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRate = 0;
    std::uint32_t presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

struct SurfaceDesc {
    Format format = FMT_UNKNOWN;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    MultisampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
};

struct CreationParameters {
    std::uint32_t adapterOrdinal = 0;
    DeviceType deviceType = 0;
    plat::window::Window* focusWindow = nullptr;
    std::uint32_t behaviorFlags = 0;
};

// Pixels of the render target; row 0 is the top row.
struct Viewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Properties of the format codes the enumeration and the report use.
const char* formatName(Format f);
std::uint32_t formatColorChannelBits(Format f);
std::uint32_t formatAlphaChannelBits(Format f);
std::uint32_t depthFormatDepthBits(Format f);
std::uint32_t depthFormatStencilBits(Format f);

} // namespace plat::gfx
