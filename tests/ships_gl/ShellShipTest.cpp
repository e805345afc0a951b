// Shells against a ship built on the GL device (the gunnery target: a belt of 150 mm cemented plate over a
// bunker, a machine room, a magazine to port): through the belt, turned away by it, brought to a stop
// inside a room, each alike at 60 and 4 steps a second; fragments of a burst striking the plates around;
// and the shells, torpedoes and shock waves drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/gunnery/cShellsArray.h"
#include "platform/gfx/Device.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/ships/ShipFixture.h"
#include "tests/ships_gl/ShipGlFixture.h"

namespace dx = plat::dx;
using namespace gunnerytest;

namespace {

constexpr int kTarget = 12;

class ShellsOnShips : public shipsgltest::ShipGlFixture {
  protected:
    ShellsOnShips() : ShipGlFixture(480, 320, "shellships") {}
    void SetUp() override {
        ShipGlFixture::SetUp();
        if (!device) return;
        writeType("fixtarget", shipstest::fixtureType("fixtarget", 1, 3, 0.0, false));
        cGameOneUnitData& u = loadShip(gameUnits[kTarget], "fixtarget");
        ASSERT_TRUE(u.active);
        u.position = dx::Vector3(0, 0, 0);
        u.worldMatrix = u.inverseWorldMatrix = dx::MatrixIdentity();
        u.physics.velocity = dx::Vector3(0, 0, 0);
    }
    void TearDown() override {
        if (device) gameUnits[kTarget].Clear();
        ShellSys.clear();
        ShipGlFixture::TearDown();
    }
};

// What a shell did, hit by hit: the plate's make, whether armour was tested, passed, whether it burst,
// the ship and room, and where.
struct Hit {
    std::uint8_t make, tested, passed, burst;
    std::int32_t ship;
    std::uint8_t frame, group;
    dx::Vector3 point;
};

std::vector<Hit> hitsOf(float dt, std::int32_t shell, const dx::Vector3& from, float speed, float heading) {
    ShellSys.clear();
    fireGun(shell, from, speed, 0.0f, heading);
    flyUntilEnd(dt, 30.0f);
    std::vector<Hit> out;
    // The shell's own hits: the fragments of its burst have theirs.
    for (const shellHitEffectCall& c : roundHits())
        out.push_back({c.hit.armourClass, c.armourTested, c.passed, c.burst, c.ship, c.hit.frameType,
                       c.hit.compartmentKind, c.hit.point});
    return out;
}

TEST_F(ShellsOnShips, ABeltIsPassedOrTurnsAShellAwayAlikeAtEveryStepLength) {
    Catalogue catalogue;
    const float west = -kPi / 2.0f;
    struct Case {
        const char* what;
        std::int32_t shell;
        dx::Vector3 from;
        float speed, heading;
        // the first hit, and the last
        std::uint8_t firstTested, firstPassed, lastBurst, lastFrame;
        std::int32_t lastShip;
    };
    // Turned away: met at 72.5 degrees from the belt's normal.
    const float glance = std::atan2(-0.3f, 0.9539392f);
    const Case cases[] = {
        {"through the belt, bursting in the machine room",
         kAP305,
         {60, 2, 0},
         600,
         west,
         1,
         1,
         1,
         4,
         kTarget},
        {"turned away by the belt, bursting in the sea beyond",
         kAP305,
         {5 + 12.0f, 2, -38.157f},
         600,
         glance,
         1,
         0,
         1,
         9,
         -1},
        {"stopped in the magazine by its wall",
         kAP305,
         {-5.8f, 2, 0},
         25.2f,
         kPi / 2.0f,
         0,
         1,
         1,
         4,
         kTarget},
    };
    for (const Case& c : cases) {
        const std::vector<Hit> fast = hitsOf(1.0f / 60.0f, c.shell, c.from, c.speed, c.heading);
        const std::vector<Hit> slow = hitsOf(0.25f, c.shell, c.from, c.speed, c.heading);
        ASSERT_GE(fast.size(), 2u) << c.what;
        ASSERT_EQ(fast.size(), slow.size()) << c.what;
        EXPECT_EQ(fast.front().ship, kTarget) << c.what;
        EXPECT_EQ(fast.front().tested, c.firstTested) << c.what;
        EXPECT_EQ(fast.front().passed, c.firstPassed) << c.what;
        EXPECT_EQ(fast.back().burst, c.lastBurst) << c.what;
        EXPECT_EQ(fast.back().frame, c.lastFrame) << c.what;
        EXPECT_EQ(fast.back().ship, c.lastShip) << c.what;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            EXPECT_EQ(fast[k].make, slow[k].make) << c.what << " " << k;
            EXPECT_EQ(fast[k].tested, slow[k].tested) << c.what << " " << k;
            EXPECT_EQ(fast[k].passed, slow[k].passed) << c.what << " " << k;
            EXPECT_EQ(fast[k].burst, slow[k].burst) << c.what << " " << k;
            EXPECT_EQ(fast[k].ship, slow[k].ship) << c.what << " " << k;
            EXPECT_LT(dx::Vec3Length(fast[k].point - slow[k].point), 0.5f) << c.what << " " << k;
        }
    }
    // Through the belt: the burst lies inside the hull, in the machine room.
    const std::vector<Hit> through = hitsOf(1.0f / 60.0f, kAP305, {60, 2, 0}, 600, west);
    EXPECT_EQ(through.front().make, 7);
    EXPECT_NEAR(through.front().point.x, 5.0f, 1e-3f);
    EXPECT_EQ(through.back().group, 1);
    EXPECT_GT(through.back().point.x, -3.0f);
    EXPECT_LT(through.back().point.x, 2.8f);
    // Stopped by the magazine's wall: the burst is inside the magazine.
    const std::vector<Hit> stopped = hitsOf(1.0f / 60.0f, kAP305, {-5.8f, 2, 0}, 25.2f, kPi / 2.0f);
    EXPECT_EQ(stopped.back().group, 5);
    EXPECT_GT(stopped.back().point.x, -4.81f); // backed off to the wall it stopped at
    EXPECT_LT(stopped.back().point.x, -3.2f);
}

TEST_F(ShellsOnShips, FragmentsOfABurstStrikeThePlatesAround) {
    Catalogue catalogue;
    // A shell bursting a metre outside the belt: its fragments fly every way, some into the ship.
    const shellRec& rec = weaponLib.getShell(std::uint32_t(kAP305));
    fireGun(kAP305, {6, 2, 0}, 1.0f, 0.0f, -kPi / 2.0f);
    ShellSys.allocateShl();
    const cOneShell source = ShellSys.shl[0];
    ShellSys.KillShell(0, -1);
    ShellSys.AddFragments(0, source, rec, 3.3f, false, nullptr);
    const std::int32_t thrown = ShellSys.shlnew.count;
    ASSERT_GT(thrown, 100);
    flyUntilEnd(1.0f / 60.0f, 60.0f);
    int onShip = 0, onBelt = 0, passedBelt = 0;
    for (const shellHitEffectCall& c : gunnerytest::recorded().hitEffectCalls) {
        if (c.shell.shellType != 0 || c.ship != kTarget) continue;
        ++onShip;
        if (c.hit.armourClass == 7) {
            ++onBelt;
            EXPECT_EQ(c.armourTested, 1);
            passedBelt += c.passed;
        }
    }
    // About a sixth of them fly toward the belt; none of these small pieces goes through 150 mm.
    EXPECT_GT(onBelt, thrown / 12);
    EXPECT_EQ(passedBelt, 0);
    EXPECT_GE(onShip, onBelt);
    EXPECT_EQ(ShellSys.inFlight(), 0u);
}

TEST_F(ShellsOnShips, ShellsTorpedoesAndShockWavesAreDrawn) {
    Catalogue catalogue;
    sysFiles.uiModelsFolder = std::string(TESSARIN_MAIN_DIR) + "models/UI/models/";
    effSimple.Init(device, "simple.hlsl", 0);
    ShellSys.LoadMeshes(device);
    ShellSys.RestoreDeviceObjects(device);
    ASSERT_TRUE(ShellSys.meshShell && ShellSys.meshTorpedo && ShellSys.meshShockWave);
    // A 12-inch shell and a torpedo side by side above the target's deck, a shock wave beyond; and a
    // fragment, which is never drawn.
    fireGun(kAP305, {-3, 8, 0}, 780.0f, 0.0f, kPi / 2.0f);
    const dx::Vector3 at(3, 8, 0), v(0, 0, 15);
    const std::int32_t torpedo = kTorpedo, none = -1, fragment = 0;
    const std::uint8_t zero = 0, one = 1;
    const float depth = -2.0f;
    const double run = 1000.0;
    ShellSys.AddShell(&torpedo, &at, &v, &v, &none, &none, &zero, &one, &depth, &run, 1.0f, &none);
    const dx::Vector3 piece(0, 9, 2), pieceMass(1, 0, 0);
    ShellSys.AddShell(&fragment, &piece, &v, &pieceMass, &none, &none, &zero, &zero, &depth, &run, 1.0f,
                      &none);
    ShellSys.allocateShl();
    ShellSys.AddShockWave({0, 4, 25}, 10.0f);

    gameCamera.SetView({0, 12, -14}, {0, 7, 2}, {0, 1, 0});
    renderStates.SetFog(false, 0);
    device->BeginScene();
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff5a7890u, 1.0f, 0);
    const std::vector<shipsgltest::Pixel> empty = readBack();
    ShellSys.Render(device, true);
    const std::vector<shipsgltest::Pixel> skipped = readBack();
    ShellSys.Render(device, false);
    device->EndScene();
    const std::vector<shipsgltest::Pixel> drawn = readBack();
    save(drawn, "shells");
    auto changed = [](const std::vector<shipsgltest::Pixel>& a, const std::vector<shipsgltest::Pixel>& b) {
        int n = 0;
        for (std::size_t k = 0; k < a.size(); ++k)
            n += std::abs(a[k].r - b[k].r) + std::abs(a[k].g - b[k].g) + std::abs(a[k].b - b[k].b) > 24 ? 1
                                                                                                        : 0;
        return n;
    };
    EXPECT_EQ(changed(empty, skipped), 0) << "the shadow pass draws no shells";
    EXPECT_GT(changed(empty, drawn), 2000);

    // The unit-state view's near drawing, unlit through the fixed pipeline: the shell at its true size
    // and the torpedo, no shock wave.
    device->SetTransform(plat::gfx::TS_VIEW, &gameCamera.view);
    device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
    renderStates.SetLighting(false);
    device->BeginScene();
    device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff808080u, 1.0f, 0);
    const std::vector<shipsgltest::Pixel> grey = readBack();
    ShellSys.RenderNear(device, {0, 8, 0});
    device->EndScene();
    const std::vector<shipsgltest::Pixel> near = readBack();
    save(near, "near");
    EXPECT_GT(changed(grey, near), 500);
    EXPECT_LT(changed(grey, near), changed(empty, drawn)) << "no streak, no shock wave";

    ShellSys.DeleteDeviceObjects();
    EXPECT_FALSE(ShellSys.meshShell);
    EXPECT_EQ(ShellSys.shl.count, 0);
    effSimple.Release();
}

} // namespace
