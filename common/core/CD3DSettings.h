// The current device settings: the windowed and the full-screen choice of adapter, device type,
// combination, display mode and options, and which of the two is in force.
#pragma once
#include <cstdint>

#include "common/core/CD3DDeviceList.h"

struct CD3DModeSettings {
    // Entries of the display enumeration; null while nothing is chosen.
    const CD3DAdapterEntry* adapter = nullptr;
    const CD3DDeviceEntry* device = nullptr;
    const CD3DComboEntry* combo = nullptr;
    plat::gfx::DisplayMode displayMode;
    std::uint32_t depthStencilFormat = 0;
    std::uint32_t multisampleType = 0;
    std::uint32_t multisampleQuality = 0;
    std::uint8_t vertexProcessingType = 0;
    std::uint32_t presentInterval = 0;
    std::int32_t width = 0; // windowed half only: the client size
    std::int32_t height = 0;
};

struct CD3DSettings {
    // 1: the windowed half is in force, 0: the full-screen half.
    std::uint8_t modeWindowed = 1;
    CD3DModeSettings windowed;
    CD3DModeSettings fullscreen;

    CD3DModeSettings& current() { return modeWindowed ? windowed : fullscreen; }
    const CD3DModeSettings& current() const { return modeWindowed ? windowed : fullscreen; }
    // The entries point into the enumeration; forget them before it is rebuilt.
    void clear() { *this = CD3DSettings(); }
};

extern CD3DSettings d3dSettings;

// Set by the command-line switch "video" and by a failed device creation: the next choice of video
// settings ignores the stored positions and takes the best modes (and stores them). Cleared once used.
extern std::uint8_t chooseBestModes;
