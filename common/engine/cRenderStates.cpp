// The render-state cache: every setter compares with the value last sent and calls the device on a change.
#include "common/engine/cRenderStates.h"

#include <cstring>

#include "platform/gfx/Device.h"
#include "platform/gfx/ResourceTypes.h"

using namespace plat::gfx;

namespace {
// Fog distances reach the device in units of 22224 m.
constexpr float kFogScale = 4.49964e-5f;
} // namespace

void cRenderStates::send(std::uint32_t state, std::uint32_t value) {
    device->SetRenderState(state, value);
}

void cRenderStates::sendIfChanged(std::uint32_t state, std::uint32_t value, std::uint32_t& cached) {
    if (cached == value) return;
    cached = value;
    send(state, value);
}

// Reads back every state the cache keeps, so that after a reset (which puts the device's states back to
// their defaults) the cache matches the device again.
void cRenderStates::Attach(Device* d) {
    device = d;
    if (!device) return;
    auto get = [&](std::uint32_t state) {
        std::uint32_t v = 0;
        device->GetRenderState(state, &v);
        return v;
    };
    alphaBlendOn = get(RS_ALPHABLENDENABLE) != 0;
    srcBlend = get(RS_SRCBLEND);
    destBlend = get(RS_DESTBLEND);
    alphaTestOn = get(RS_ALPHATESTENABLE) != 0;
    alphaRef = get(RS_ALPHAREF);
    alphaFunc = get(RS_ALPHAFUNC);
    cullMode = get(RS_CULLMODE);
    fillMode = get(RS_FILLMODE);
    fogOn = get(RS_FOGENABLE) != 0;
    lightingOn = get(RS_LIGHTING) != 0;
    clipPlaneMask = get(RS_CLIPPLANEENABLE);
    depthTestOn = get(RS_ZENABLE) != 0;
    depthWriteOn = get(RS_ZWRITEENABLE) != 0;
    fogColour = get(RS_FOGCOLOR);
    fogStart = bitsFloat(get(RS_FOGSTART)) / kFogScale;
    fogEnd = bitsFloat(get(RS_FOGEND)) / kFogScale;
}

// Blending on uses source alpha over the target; the alpha test is a state of its own, so a cut-out
// material can be drawn with the test and without blending, and a new reference always reaches the device.
void cRenderStates::SetAlphaBlend(const bool& blendOn, const bool& testOn, const std::uint32_t& ref) {
    if (!device) return;
    if (blendOn) {
        sendIfChanged(RS_SRCBLEND, BLEND_SRCALPHA, srcBlend);
        sendIfChanged(RS_DESTBLEND, BLEND_INVSRCALPHA, destBlend);
    }
    if (blendOn != alphaBlendOn) {
        alphaBlendOn = blendOn;
        send(RS_ALPHABLENDENABLE, blendOn ? 1 : 0);
    }
    if (testOn != alphaTestOn) {
        alphaTestOn = testOn;
        send(RS_ALPHATESTENABLE, testOn ? 1 : 0);
    }
    if (testOn) {
        sendIfChanged(RS_ALPHAREF, ref, alphaRef);
        sendIfChanged(RS_ALPHAFUNC, CMP_GREATER, alphaFunc);
    }
}

// The factors are sent whenever blending is on and they differ, not only when blending switches on.
void cRenderStates::SetAlphaBlendFactors(const bool& blendOn, const std::uint32_t& src,
                                         const std::uint32_t& dest) {
    if (!device) return;
    if (blendOn) {
        sendIfChanged(RS_SRCBLEND, src, srcBlend);
        sendIfChanged(RS_DESTBLEND, dest, destBlend);
    }
    if (blendOn != alphaBlendOn) {
        alphaBlendOn = blendOn;
        send(RS_ALPHABLENDENABLE, blendOn ? 1 : 0);
    }
}

void cRenderStates::SetClipPlane(const bool& on, const std::uint32_t& index) {
    if (!device) return;
    const std::uint32_t bit = 1u << (index & 31);
    if (on == ((clipPlaneMask & bit) != 0)) return;
    clipPlaneMask = on ? (clipPlaneMask | bit) : (clipPlaneMask & ~bit);
    send(RS_CLIPPLANEENABLE, clipPlaneMask);
}

void cRenderStates::SetCull(const std::uint32_t& mode) {
    if (device) sendIfChanged(RS_CULLMODE, mode, cullMode);
}

void cRenderStates::SetFillMode(const std::uint32_t& mode) {
    if (device) sendIfChanged(RS_FILLMODE, mode, fillMode);
}

void cRenderStates::SetWireframe(const bool& on) {
    if (!device) return;
    if ((fillMode == FILL_WIREFRAME) == on) return;
    fillMode = on ? FILL_WIREFRAME : FILL_SOLID;
    send(RS_FILLMODE, fillMode);
}

void cRenderStates::SetFogRange(const float& start, const float& end) {
    if (!device || !fogOn) return;
    // A comparison with a not-a-number counts as a change.
    if (!(end == fogEnd)) {
        fogEnd = end;
        send(RS_FOGEND, floatBits(end * kFogScale));
    }
    if (!(start == fogStart)) {
        fogStart = start;
        send(RS_FOGSTART, floatBits(start * kFogScale));
    }
}

// Fixed-pipeline fog is only ever switched off here; the effects draw their own fog.
void cRenderStates::DisableFog(const bool& flag) {
    if (!device || flag == fogOn) return;
    if (!fogOn) return;
    fogOn = false;
    send(RS_FOGENABLE, 0);
    send(RS_RANGEFOGENABLE, 0);
}

void cRenderStates::SetFog(const bool& flag, const std::uint32_t& colour) {
    if (!device) return;
    DisableFog(flag);
    if (fogOn) sendIfChanged(RS_FOGCOLOR, colour, fogColour);
}

void cRenderStates::SetLighting(const bool& on) {
    if (!device || on == lightingOn) return;
    if (device->SetRenderState(RS_LIGHTING, on ? 1 : 0) >= 0) lightingOn = on;
}

void cRenderStates::SetZ(const bool& testOn, const bool& writeOn) {
    if (!device) return;
    if (testOn != depthTestOn) {
        depthTestOn = testOn;
        if (testOn) {
            send(RS_ZENABLE, 1);
            if (writeOn != depthWriteOn) {
                depthWriteOn = writeOn;
                send(RS_ZWRITEENABLE, writeOn ? 1 : 0);
            }
        } else {
            send(RS_ZENABLE, 0);
            depthWriteOn = false;
            send(RS_ZWRITEENABLE, 0);
        }
        return;
    }
    if (testOn && writeOn != depthWriteOn) {
        depthWriteOn = writeOn;
        send(RS_ZWRITEENABLE, writeOn ? 1 : 0);
    }
}
