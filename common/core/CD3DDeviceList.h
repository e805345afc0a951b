// The display enumeration: adapters with their display modes, device types and the usable
// combinations of formats and window modes the device choice and the stored video settings address
// by position; the name functions of its values; the report of the stored video settings.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Direct3D.h"
#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {
class Device;
}

struct CD3DComboEntry {
    std::uint32_t adapterOrdinal = 0;
    plat::gfx::DeviceType deviceType = 0;
    plat::gfx::Format adapterFormat = 0;
    plat::gfx::Format backBufferFormat = 0;
    std::uint8_t windowed = 0;
    std::vector<std::uint32_t> depthStencilFormats;
    std::vector<std::uint32_t> multisampleTypes;
    std::vector<std::uint32_t> multisampleQualities;                // one count per multisample type
    std::vector<std::pair<std::uint32_t, std::uint32_t>> conflicts; // depth-stencil format, multisample type
    std::vector<std::uint32_t> vertexProcessingTypes;
    std::vector<std::uint32_t> presentIntervals;
};

struct CD3DDeviceEntry {
    std::uint32_t adapterOrdinal = 0;
    plat::gfx::DeviceType deviceType = 0;
    plat::gfx::Caps caps;
    std::vector<CD3DComboEntry> combos;
};

struct CD3DAdapterEntry {
    std::uint32_t adapterOrdinal = 0;
    plat::gfx::AdapterIdentifier identifier;
    std::vector<plat::gfx::DisplayMode> displayModes; // sorted by format, width, height, refresh rate
    std::vector<CD3DDeviceEntry> devices;
};

// Vertex-processing kinds of the combination lists.
enum : std::uint32_t { kVPSoftware = 0, kVPMixed = 1, kVPHardware = 2, kVPPureHardware = 3 };

class CD3DDeviceList {
  public:
    // Rebuilds every list from the Direct3D object (which it keeps, without a reference of its own);
    // E_FAIL without one, or the failure of a device query.
    plat::HRESULT Enumerate(plat::gfx::Direct3D* d3d);
    // Frees the lists (the program's teardown, and tests).
    void clear();

    plat::gfx::Direct3D* direct3d = nullptr;
    plat::gfx::DisplayMode desktopMode;
    std::vector<CD3DAdapterEntry> adapters;
    std::uint32_t minFullscreenWidth = 1600;
    std::uint32_t minFullscreenHeight = 900;
    std::uint32_t minColorChannelBits = 5;
    std::uint32_t minAlphaChannelBits = 0;
    std::uint32_t minDepthBits = 1;
    std::uint32_t minStencilBits = 0;
    std::uint8_t usesDepthBuffer = 0;
    std::uint8_t usesMixedVertexProcessing = 0;
    std::uint8_t requiresWindowed = 0;
    std::uint8_t requiresFullscreen = 0;

  private:
    plat::HRESULT enumerateDevices(CD3DAdapterEntry& adapter,
                                   const std::vector<plat::gfx::Format>& fullscreenFormats,
                                   const std::vector<plat::gfx::Format>& windowedFormats);
    void buildCombo(const CD3DDeviceEntry& device, CD3DComboEntry& combo);
};

// The one display enumeration of the program.
extern CD3DDeviceList d3dDeviceList;

// Strict order of the display mode lists: format, width, height, refresh rate.
bool displayModeLess(const plat::gfx::DisplayMode& a, const plat::gfx::DisplayMode& b);

const char* d3dDeviceTypeName(std::uint32_t type);
const char* d3dFormatName(std::uint32_t format);
const char* d3dMultisampleTypeName(std::uint32_t type);
const char* d3dPresentIntervalName(std::uint32_t interval);
// 32 for the 8-bit-per-channel formats, 16 for everything else.
std::uint32_t d3dFormatColorBits(std::uint32_t format);
std::uint32_t d3dDepthBits(std::uint32_t depthStencilFormat);

// The report of the stored video settings of the current mode (memory in megabytes, -1 unknown; the
// device may be null). It only reads: positions outside the lists are reported, never used.
void describeVideoSettings(std::string& out, int videoMemoryMB, plat::gfx::Device* device);
