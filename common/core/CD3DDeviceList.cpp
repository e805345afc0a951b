// Display enumeration, its name functions and the video settings report.
#include "common/core/CD3DDeviceList.h"

#include "common/core/coreUtils.h"
#include "common/core/userSettings.h"
#include "platform/gfx/Device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

using plat::FAILED;
using plat::SUCCEEDED;

using namespace plat::gfx;
using plat::HRESULT;

namespace {

const Format kAdapterFormats[] = {FMT_X8R8G8B8, FMT_A8R8G8B8, FMT_R8G8B8,     FMT_X1R5G5B5,
                                  FMT_A1R5G5B5, FMT_R5G6B5,   FMT_A2R10G10B10};
const Format kBackBufferFormats[] = {FMT_X8R8G8B8,    FMT_X8B8G8R8, FMT_A8R8G8B8, FMT_R8G8B8,
                                     FMT_A2R10G10B10, FMT_R5G6B5,   FMT_X1R5G5B5, FMT_A1R5G5B5};
const Format kDepthFormats[] = {FMT_D32, FMT_D24X8, FMT_D24S8, FMT_D16, FMT_D15S1, FMT_D24X4S4};
const DeviceType kDeviceTypes[] = {DEVTYPE_HAL, DEVTYPE_REF, DEVTYPE_SW};
const std::uint32_t kPresentIntervals[] = {PRESENT_INTERVAL_IMMEDIATE, PRESENT_INTERVAL_DEFAULT,
                                           PRESENT_INTERVAL_ONE,       PRESENT_INTERVAL_TWO,
                                           PRESENT_INTERVAL_THREE,     PRESENT_INTERVAL_FOUR};

void addOnce(std::vector<Format>& list, Format f) {
    if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
}

} // namespace

// Orders modes by format first, then width, height and refresh rate, so all modes of one format
// sit together in ascending size. Two modes compare equal only when all four fields match.
bool displayModeLess(const DisplayMode& a, const DisplayMode& b) {
    if (a.format != b.format) return a.format < b.format;
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.refreshRate < b.refreshRate;
}

// shrink_to_fit also releases the capacity, which clear() alone keeps. Any CD3DSettings entry
// pointing into these lists dangles after this call.
void CD3DDeviceList::clear() {
    adapters.clear();
    adapters.shrink_to_fit();
    direct3d = nullptr;
}

// The Direct3D pointer is stored before the null check, so a null argument leaves direct3d null
// and the adapter list empty.
HRESULT CD3DDeviceList::Enumerate(Direct3D* d3d) {
    direct3d = d3d;
    adapters.clear();
    if (!d3d) return plat::E_FAIL;
    d3d->GetAdapterDisplayMode(0, desktopMode);
    const std::uint32_t count = d3d->GetAdapterCount();
    // Ordinals run over every adapter, but only adapters that end up with at least one device are
    // stored. A stored adapter position can therefore differ from its ordinal; the entry keeps the
    // ordinal for the later queries.
    for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        CD3DAdapterEntry adapter;
        adapter.adapterOrdinal = ordinal;
        d3d->GetAdapterIdentifier(ordinal, adapter.identifier);
        std::vector<Format> fullscreenFormats;
        // Modes are gathered per format in the order of kAdapterFormats. fullscreenFormats keeps
        // the first-seen order of the formats that had at least one accepted mode.
        for (Format f : kAdapterFormats) {
            const std::uint32_t modes = d3d->GetAdapterModeCount(ordinal, f);
            for (std::uint32_t m = 0; m < modes; ++m) {
                DisplayMode mode;
                if (FAILED(d3d->EnumAdapterModes(ordinal, f, m, mode))) continue;
                // With the default minimums, a 1280x720 mode is dropped because it is narrower
                // than 1600. A 1920x1080 mode stays if its format has at least 5 bits per colour
                // channel.
                if (mode.width < minFullscreenWidth || mode.height < minFullscreenHeight ||
                    formatColorChannelBits(mode.format) < minColorChannelBits)
                    continue;
                adapter.displayModes.push_back(mode);
                addOnce(fullscreenFormats, mode.format);
            }
        }
        // A strict order, so the sort is well defined and stored positions stay valid between runs.
        std::sort(adapter.displayModes.begin(), adapter.displayModes.end(), displayModeLess);
        // The desktop's own format always serves a window, even on a screen whose modes all lie below
        // the full-screen minimum.
        std::vector<Format> windowedFormats = fullscreenFormats;
        DisplayMode desktop;
        // A desktop format that passes the colour-bit test but has no full-screen modes becomes
        // windowed-only. enumerateDevices skips the full-screen pass for it.
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(ordinal, desktop)) &&
            formatColorChannelBits(desktop.format) >= minColorChannelBits)
            addOnce(windowedFormats, desktop.format);
        // A failed result stops the enumeration; the adapters already pushed stay in the list.
        HRESULT hr = enumerateDevices(adapter, fullscreenFormats, windowedFormats);
        if (FAILED(hr)) return hr;
        if (!adapter.devices.empty()) adapters.push_back(std::move(adapter));
    }
    return plat::S_OK;
}

HRESULT CD3DDeviceList::enumerateDevices(CD3DAdapterEntry& adapter,
                                         const std::vector<Format>& fullscreenFormats,
                                         const std::vector<Format>& windowedFormats) {
    // The device types are tried in table order, so each adapter's device positions follow HAL,
    // REF, SW among the types that produced combos.
    for (DeviceType type : kDeviceTypes) {
        CD3DDeviceEntry device;
        device.adapterOrdinal = adapter.adapterOrdinal;
        device.deviceType = type;
        // A device type whose caps query fails contributes no entry at all.
        if (FAILED(direct3d->GetDeviceCaps(adapter.adapterOrdinal, type, device.caps))) continue;
        for (Format adapterFormat : windowedFormats) {
            // For example, the desktop format added only for windows is absent from
            // fullscreenFormats, so this is false and only windowed combos are built for it.
            const bool hasFullscreenModes = std::find(fullscreenFormats.begin(), fullscreenFormats.end(),
                                                      adapterFormat) != fullscreenFormats.end();
            for (Format bb : kBackBufferFormats) {
                if (formatAlphaChannelBits(bb) < minAlphaChannelBits) continue;
                // For each adapter and back-buffer format pair, the full-screen combo (0) comes
                // before the windowed one (1). This order fixes the combo positions the stored
                // settings refer to.
                for (int windowed = 0; windowed < 2; ++windowed) {
                    // The full-screen pass is skipped when windows are required, or when the
                    // adapter format has no accepted full-screen mode.
                    if (!windowed && (requiresWindowed || !hasFullscreenModes)) continue;
                    if (windowed && requiresFullscreen) continue;
                    if (FAILED(direct3d->CheckDeviceType(adapter.adapterOrdinal, type, adapterFormat, bb,
                                                         windowed != 0)))
                        continue;
                    // The combo is filled with its key fields before buildCombo, which reads them
                    // for every device query.
                    CD3DComboEntry combo;
                    combo.adapterOrdinal = adapter.adapterOrdinal;
                    combo.deviceType = type;
                    combo.adapterFormat = adapterFormat;
                    combo.backBufferFormat = bb;
                    combo.windowed = std::uint8_t(windowed);
                    buildCombo(device, combo);
                    // When a depth buffer is required, a combo with no matching depth-stencil
                    // format is discarded.
                    if (usesDepthBuffer && combo.depthStencilFormats.empty()) continue;
                    device.combos.push_back(std::move(combo));
                }
            }
        }
        // A device type with no surviving combo is dropped, as an adapter with no device is
        // dropped in Enumerate.
        if (!device.combos.empty()) adapter.devices.push_back(std::move(device));
    }
    return plat::S_OK;
}

void CD3DDeviceList::buildCombo(const CD3DDeviceEntry& device, CD3DComboEntry& combo) {
    const std::uint32_t a = combo.adapterOrdinal;
    const DeviceType t = combo.deviceType;
    // A depth format must meet both bit minimums, be usable as a depth surface with the adapter
    // format, and match the back-buffer format. With minDepthBits 1 and minStencilBits 0, any
    // listed format with depth bits passes the first test.
    if (usesDepthBuffer) {
        for (Format ds : kDepthFormats) {
            if (depthFormatDepthBits(ds) < minDepthBits || depthFormatStencilBits(ds) < minStencilBits)
                continue;
            if (FAILED(direct3d->CheckDeviceFormat(a, t, combo.adapterFormat, USAGE_DEPTHSTENCIL,
                                                   RTYPE_SURFACE, ds)))
                continue;
            if (FAILED(
                    direct3d->CheckDepthStencilMatch(a, t, combo.adapterFormat, combo.backBufferFormat, ds)))
                continue;
            combo.depthStencilFormats.push_back(ds);
        }
    }
    // Sample counts 0 through 16 are all probed, including 1, the non-maskable type. Each
    // supported count keeps its quality count at the same index in multisampleQualities.
    for (std::uint32_t ms = 0; ms <= 16; ++ms) {
        std::uint32_t quality = 0;
        if (SUCCEEDED(direct3d->CheckDeviceMultiSampleType(a, t, combo.backBufferFormat, combo.windowed != 0,
                                                           ms, &quality))) {
            combo.multisampleTypes.push_back(ms);
            combo.multisampleQualities.push_back(quality);
        }
    }
    // Each depth format and multisample type pair the depth surface cannot use is recorded as a
    // conflict. The pair stays listed so the caller can avoid it.
    for (std::uint32_t ds : combo.depthStencilFormats)
        for (std::uint32_t ms : combo.multisampleTypes)
            if (FAILED(direct3d->CheckDeviceMultiSampleType(a, t, ds, combo.windowed != 0, ms, nullptr)))
                combo.conflicts.push_back({ds, ms});
    // Hardware T&L puts hardware first, and mixed second when enabled. Software is appended in
    // every case, so the list is never empty.
    if (device.caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) {
        combo.vertexProcessingTypes.push_back(kVPHardware);
        if (usesMixedVertexProcessing) combo.vertexProcessingTypes.push_back(kVPMixed);
    }
    combo.vertexProcessingTypes.push_back(kVPSoftware);
    for (std::uint32_t pi : kPresentIntervals) {
        // The default interval is kept whatever the caps report.
        if (pi == PRESENT_INTERVAL_DEFAULT) {
            combo.presentIntervals.push_back(pi);
            continue;
        }
        // Windowed combos never offer intervals two to four. Other intervals are kept only if the
        // caps' interval mask has their bit.
        if (combo.windowed &&
            (pi == PRESENT_INTERVAL_TWO || pi == PRESENT_INTERVAL_THREE || pi == PRESENT_INTERVAL_FOUR))
            continue;
        if (device.caps.presentationIntervals & pi) combo.presentIntervals.push_back(pi);
    }
}

const char* d3dDeviceTypeName(std::uint32_t type) {
    switch (type) {
    case DEVTYPE_HAL:
        return "Hardware rasterization";
    case DEVTYPE_REF:
        return "Reference rasterization";
    case DEVTYPE_SW:
        return "Software rasterization";
    default:
        return "Unknown";
    }
}

// Delegates to formatName.
const char* d3dFormatName(std::uint32_t format) {
    return formatName(format);
}

const char* d3dMultisampleTypeName(std::uint32_t type) {
    static const char* const names[] = {
        "D3DMULTISAMPLE_NONE",       "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
        "D3DMULTISAMPLE_3_SAMPLES",  "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
        "D3DMULTISAMPLE_6_SAMPLES",  "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
        "D3DMULTISAMPLE_9_SAMPLES",  "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
        "D3DMULTISAMPLE_12_SAMPLES", "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
        "D3DMULTISAMPLE_15_SAMPLES", "D3DMULTISAMPLE_16_SAMPLES"};
    // The table has 17 names, indexed by sample count 0 to 16; larger values fall to the fixed
    // text.
    return type <= 16 ? names[type] : "Unknown Multisample Type";
}

const char* d3dPresentIntervalName(std::uint32_t interval) {
    switch (interval) {
    case PRESENT_INTERVAL_DEFAULT:
        return "D3DPRESENT_INTERVAL_DEFAULT";
    case PRESENT_INTERVAL_ONE:
        return "D3DPRESENT_INTERVAL_ONE";
    case PRESENT_INTERVAL_TWO:
        return "D3DPRESENT_INTERVAL_TWO";
    case PRESENT_INTERVAL_THREE:
        return "D3DPRESENT_INTERVAL_THREE";
    case PRESENT_INTERVAL_FOUR:
        return "D3DPRESENT_INTERVAL_FOUR";
    case PRESENT_INTERVAL_IMMEDIATE:
        return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default:
        return "Unknown PresentInterval";
    }
}

// For example, FMT_X8R8G8B8 gives 32 and FMT_R5G6B5 gives 16.
std::uint32_t d3dFormatColorBits(std::uint32_t format) {
    return (format == FMT_R8G8B8 || format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8) ? 32 : 16;
}

std::uint32_t d3dDepthBits(std::uint32_t depthStencilFormat) {
    return depthFormatDepthBits(depthStencilFormat);
}

namespace {
// False for negative positions, for positions at or past the end, and for any position in an empty
// list.
template <typename T> bool inList(std::int32_t pos, const std::vector<T>& list) {
    return pos >= 0 && std::size_t(pos) < list.size();
}

} // namespace

// Reads the global videoModeSettings and d3dDeviceList, choosing the windowed (w*) or full-screen
// (fs*) set of stored positions by isWindowed.
void describeVideoSettings(std::string& out, int videoMemoryMB, Device* device) {
    const cVideoModeSettings& v = videoModeSettings;
    const bool windowed = v.isWindowed != 0;
    const std::int32_t adapterPos = windowed ? v.wAdapter : v.fsAdapter;
    const std::int32_t devicePos = windowed ? v.wDevice : v.fsDevice;
    const std::int32_t comboPos = windowed ? v.wDevChar : v.fsDevChar;
    const std::int32_t modePos = windowed ? v.wDisplayMode : v.fsDisplayMode;
    const std::int32_t msPos = windowed ? v.wMType : v.fsMType;
    const std::int32_t msqPos = windowed ? v.wMQuality : v.fsMQuality;
    const std::int32_t piPos = windowed ? v.wPresentInt : v.fsPresentInt;

    // The string is replaced, not appended to.
    out = windowed ? " windowed\n" : " fullscreen\n";
    const auto& adapters = d3dDeviceList.adapters;
    // An adapter position outside the list ends the report after the mode line, since nothing
    // below can be indexed.
    if (!inList(adapterPos, adapters)) {
        appendf(out, "\tadapter: none stored (position %d of %zu)\n", int(adapterPos), adapters.size());
        return;
    }
    const CD3DAdapterEntry& adapter = adapters[std::size_t(adapterPos)];
    // The device position is checked before it is used to index the combos, so the second test
    // only runs on a valid device.
    if (!inList(devicePos, adapter.devices) ||
        !inList(comboPos, adapter.devices[std::size_t(devicePos)].combos)) {
        appendf(out, "\tadapter: %s\n\tdevice or combination not in the lists (positions %d, %d)\n",
                adapter.identifier.description.c_str(), int(devicePos), int(comboPos));
        return;
    }
    const CD3DDeviceEntry& dev = adapter.devices[std::size_t(devicePos)];
    const CD3DComboEntry& combo = dev.combos[std::size_t(comboPos)];
    // A stored display mode outside the list is shown as the first mode of the combination's format;
    // the stored position itself is left alone.
    const DisplayMode* mode = nullptr;
    // The mode falls back in turn: the stored position, then the first mode of the combo's adapter
    // format, then the live desktop mode, and otherwise stays null.
    if (inList(modePos, adapter.displayModes))
        mode = &adapter.displayModes[std::size_t(modePos)];
    else
        for (const DisplayMode& m : adapter.displayModes)
            if (m.format == combo.adapterFormat) {
                mode = &m;
                break;
            }
    // desktop lives until the function returns, so mode may point at it for the rest of the
    // report.
    DisplayMode desktop;
    if (!mode && d3dDeviceList.direct3d &&
        SUCCEEDED(d3dDeviceList.direct3d->GetAdapterDisplayMode(adapter.adapterOrdinal, desktop)))
        mode = &desktop;

    out += "\tadapter: " + adapter.identifier.description;
    // The memory suffix follows the description directly; -1 omits it and only ends the line.
    if (videoMemoryMB != -1)
        appendf(out, "(%d MB)\n", videoMemoryMB);
    else
        out += "\n";
    out += windowed ? "\tresolution (windowed): " : "\tresolution (fullscreen): ";
    SurfaceDesc bb;
    // A windowed report with a live device prefers the actual back-buffer size over the stored or
    // fallback mode.
    if (windowed && device && SUCCEEDED(device->GetBackBufferDesc(bb)))
        appendf(out, "%dx%d %dbpp\n", int(bb.width), int(bb.height), int(d3dFormatColorBits(bb.format)));
    else if (mode)
        appendf(out, "%dx%d %dbpp\n", int(mode->width), int(mode->height),
                int(d3dFormatColorBits(mode->format)));
    else
        out += "unknown\n";
    out += std::string("\tadapter format: ") + d3dFormatName(combo.adapterFormat) + "\n";
    out += std::string("\tdevice type: ") + d3dDeviceTypeName(dev.deviceType) + "\n";
    out += std::string("\tinterval: ") +
           (inList(piPos, combo.presentIntervals)
                ? d3dPresentIntervalName(combo.presentIntervals[std::size_t(piPos)])
                : "not in the list") +
           "\n";
    // The refresh rate appears only for full screen, as 0 when no mode was found.
    if (!windowed) appendf(out, "\trefresh fq: %d\n", mode ? int(mode->refreshRate) : 0);
    out += std::string("\tmultysample: ") +
           (inList(msPos, combo.multisampleTypes)
                ? d3dMultisampleTypeName(combo.multisampleTypes[std::size_t(msPos)])
                : "not in the list");
    // Quality positions 0 and 1 add nothing; from 2 on, the stored position itself is printed, not
    // the quality count of the list.
    if (msqPos < 2)
        out += "\n";
    else
        appendf(out, " (msq %d)\n", int(msqPos));
    // Shader versions come from the live device's caps, not from the enumerated caps.
    if (device) {
        Caps caps;
        device->GetDeviceCaps(caps);
        appendf(out, "\tshaders max version: %s, %s\n", caps.shaderVersion.c_str(),
                caps.shaderVersion.c_str());
    } else {
        out += "vs and ps versions info was not reached - D3D device is NULL";
    }
}
