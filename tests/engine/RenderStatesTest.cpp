// The render-state cache against the device's own count of state calls: one call per change, none when
// nothing changes, alpha reference and blend factors always delivered, alpha test without blending, and a
// cache that matches the device again after its states were reset.
#include <gtest/gtest.h>

#include <functional>

#include "GfxTestDevice.h"
#include "common/engine/cRenderStates.h"
#include "platform/gfx/ResourceTypes.h"

using namespace plat::gfx;

namespace {

class RenderStatesTest : public gfxtest::DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        if (!device) return;
        cache = cRenderStates();
        cache.Attach(device);
    }
    std::uint32_t state(std::uint32_t s) {
        std::uint32_t v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    // Calls made by one step of the cache.
    template <class F> std::uint64_t callsOf(F step) {
        const std::uint64_t before = device->RenderStateCallCount();
        step();
        return device->RenderStateCallCount() - before;
    }
    cRenderStates cache;
};

} // namespace

TEST_F(RenderStatesTest, EachChangeIsOneCallAndRepeatsAreFree) {
    struct Step {
        const char* what;
        std::function<void(cRenderStates&)> step;
        std::uint64_t calls;
    };
    const Step steps[] = {
        {"cull to none", [](cRenderStates& c) { c.SetCull(CULL_NONE); }, 1},
        {"cull again", [](cRenderStates& c) { c.SetCull(CULL_NONE); }, 0},
        {"wireframe on", [](cRenderStates& c) { c.SetWireframe(true); }, 1},
        {"fill wireframe again", [](cRenderStates& c) { c.SetFillMode(FILL_WIREFRAME); }, 0},
        {"depth test off", [](cRenderStates& c) { c.SetZ(false, true); }, 2},
        {"depth off, write ignored", [](cRenderStates& c) { c.SetZ(false, true); }, 0},
        {"depth on with write", [](cRenderStates& c) { c.SetZ(true, true); }, 2},
        {"clip plane 33 is plane 1", [](cRenderStates& c) { c.SetClipPlane(true, 33); }, 1},
        {"clip plane 1 again", [](cRenderStates& c) { c.SetClipPlane(true, 1); }, 0},
        {"lighting off", [](cRenderStates& c) { c.SetLighting(false); }, 1},
        {"lighting off again", [](cRenderStates& c) { c.SetLighting(false); }, 0},
        // The device had fog off at Attach: fog is never switched on by the cache.
        {"fog on", [](cRenderStates& c) { c.SetFog(true, 0xff808080); }, 0},
        {"fog range", [](cRenderStates& c) { c.SetFogRange(100.0f, 2000.0f); }, 0},
    };
    for (const auto& s : steps)
        EXPECT_EQ(callsOf([&] { s.step(cache); }), s.calls) << s.what;
    EXPECT_EQ(state(RS_CULLMODE), CULL_NONE);
    EXPECT_EQ(state(RS_FILLMODE), FILL_WIREFRAME);
    EXPECT_EQ(state(RS_CLIPPLANEENABLE), 2u);
    EXPECT_EQ(state(RS_LIGHTING), 0u);
    EXPECT_EQ(state(RS_FOGENABLE), 0u);
}

TEST_F(RenderStatesTest, AlphaReferenceAndBlendFactorsAlwaysReachTheDevice) {
    cache.SetAlphaBlend(true, true, 84);
    EXPECT_EQ(state(RS_ALPHAREF), 84u);
    EXPECT_EQ(state(RS_ALPHAFUNC), CMP_GREATER);
    // A new reference while the test stays on.
    EXPECT_EQ(callsOf([&] { cache.SetAlphaBlend(true, true, 128); }), 1u);
    EXPECT_EQ(state(RS_ALPHAREF), 128u);
    // Additive factors while blending stays on, then the ordinary alpha blend again.
    cache.SetAlphaBlendFactors(true, BLEND_ONE, BLEND_ONE);
    EXPECT_EQ(state(RS_SRCBLEND), BLEND_ONE);
    EXPECT_EQ(state(RS_DESTBLEND), BLEND_ONE);
    cache.SetAlphaBlend(true, true, 128);
    EXPECT_EQ(state(RS_SRCBLEND), BLEND_SRCALPHA);
    EXPECT_EQ(state(RS_DESTBLEND), BLEND_INVSRCALPHA);
    EXPECT_EQ(callsOf([&] { cache.SetAlphaBlend(true, true, 128); }), 0u);
}

TEST_F(RenderStatesTest, AlphaTestWorksWithoutBlending) {
    cache.SetAlphaBlend(true, true, 84);
    cache.SetAlphaBlend(false, true, 84);
    EXPECT_EQ(state(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(state(RS_ALPHATESTENABLE), 1u);
    cache.SetAlphaBlend(false, false, 84);
    EXPECT_EQ(state(RS_ALPHATESTENABLE), 0u);
}

TEST_F(RenderStatesTest, MatchesTheDeviceAgainAfterItsStatesAreReset) {
    cache.SetZ(false, false);
    cache.SetClipPlane(true, 0);
    cache.SetCull(CULL_NONE);
    cache.SetAlphaBlend(true, true, 100);
    device->ResetStates(); // what a device reset does to the states
    cache.Attach(device);
    // Every request now reaches the device, since the cache knows the device's real values.
    EXPECT_EQ(callsOf([&] { cache.SetZ(false, false); }), 2u);
    EXPECT_EQ(state(RS_ZENABLE), 0u);
    EXPECT_EQ(callsOf([&] { cache.SetClipPlane(true, 0); }), 1u);
    EXPECT_EQ(state(RS_CLIPPLANEENABLE), 1u);
    EXPECT_EQ(callsOf([&] { cache.SetCull(CULL_NONE); }), 1u);
    cache.SetAlphaBlend(true, true, 100);
    EXPECT_EQ(state(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state(RS_ALPHAREF), 100u);
}

TEST(RenderStatesNoDevice, EveryOperationWaitsForADevice) {
    cRenderStates c;
    c.SetCull(CULL_NONE);
    c.SetAlphaBlend(true, true, 9);
    EXPECT_EQ(c.cullMode, 0u);
    EXPECT_FALSE(c.alphaBlendOn);
}
