// A gun mount of a ship of the data set drawn on the GL device: trained onto a target, its barrels laid by
// the fire solution, one of them run in by its recoil.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cUnitAmmo.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"
#include "platform/gfx/Device.h"
#include "tests/ships_gl/ShipGlFixture.h"

namespace dx = plat::dx;

namespace {

constexpr int kWidth = 640, kHeight = 480;
const std::string kMain = TESSARIN_MAIN_DIR;
constexpr float kDeg = 3.1415927f / 180.0f;

using shipsgltest::Pixel;

class MountDraw : public shipsgltest::ShipGlFixture {
  protected:
    MountDraw() : ShipGlFixture(kWidth, kHeight, "mountdraw") {}

    static std::pair<int, int> screenOf(const dx::Vector3& p) {
        const dx::Vector4 c = dx::Vec3Transform(p, gameCamera.viewProj);
        return {int((c.x / c.w + 1) * 0.5f * kWidth), int((1 - c.y / c.w) * 0.5f * kHeight)};
    }
    std::vector<Pixel> draw(cGameOneUnitData& u) {
        device->BeginScene();
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xff8cb4d2u, 1.0f, 0);
        const bool opaque = false, transparent = true;
        u.Render(device, &opaque);
        u.Render(device, &transparent);
        device->EndScene();
        return readBack();
    }
};

// The world matrix of a barrel's mesh frame: the frame the barrel part turns and runs in.
const dx::Matrix& barrelMesh(const cUnitBarrel& b) {
    return b.parts[0]->firstChild->worldMatrix;
}

TEST_F(MountDraw, TurretTrainedLaidAndRecoiled) {
    sysFiles.dataFolder = kMain + "data/";
    cGameOneUnitData& u = gameUnits[kMaxUnits - 1];
    cGameOneUnitData& target = gameUnits[kMaxUnits - 2];
    struct ClearAtEnd {
        cGameOneUnitData &a, &b;
        ~ClearAtEnd() {
            a.Clear();
            b.Clear();
        }
    } clearAtEnd{u, target};
    loadShip(u, "Mikasa");
    ASSERT_TRUE(u.active);
    u.ownIndex = kMaxUnits - 1;
    u.physics.heading = u.physics.courseOrder = 0.6f;
    u.position = u.model->centre = dx::Vector3(400, 0, 250);
    u.model->placement = dx::MatrixTranslation(400, 0, 250);
    const float step = 1.0f / 30.0f, speed = 1.0f;
    u.updateMovement(device, &step, &speed);

    // The fore turret: a twin 12 in mount with its model.
    cUnitWeapon* turret = nullptr;
    for (cUnitWeapon& w : u.weapons)
        if (w.model && w.barrels.size() == 2 && weaponLib.getWeapon(std::uint32_t(w.weaponId)).kind == 0 &&
            w.position[2] > 0.0f && (!turret || w.position[2] > turret->position[2]))
            turret = &w;
    ASSERT_NE(turret, nullptr);
    cUnitWeapon& w = *turret;
    ASSERT_NE(w.barrels[0].parts[0], nullptr);
    ASSERT_NE(w.barrels[0].parts[0]->firstChild, nullptr);

    // A target 60 degrees to starboard, far out within the gun's range (some 14.8 km at its 15 degrees):
    // the barrels go up to some 12 degrees.
    const float bearing = u.physics.heading + 60.0f * kDeg;
    target.position = u.position + dx::Vector3(std::sin(bearing), 0, std::cos(bearing)) * 12000.0f;
    target.physics.heading = 0.0f;
    target.physics.velocity = dx::Vector3(0, 0, 0);
    target.physics.hullLength = 120.0f;
    w.setTarget(kMaxUnits - 2, 0.0f, false);
    ASSERT_EQ(w.aimValid, 1);
    ASSERT_GT(w.aimElevation, 6.0f * kDeg);

    // The camera abreast of the turret's line of fire and above it; the movement step then
    // finds the ship in view and places its moving parts.
    auto frameTurret = [&] {
        u.updateMovingParts(device, &step, &speed);
        const dx::Vector3 at(w.worldPosition[0], w.worldPosition[1], w.worldPosition[2]);
        const float fire = u.physics.heading + w.traverse, side = fire - 90.0f * kDeg;
        const dx::Vector3 eye = at + dx::Vector3(std::sin(side), 0, std::cos(side)) * 22.0f +
                                dx::Vector3(std::sin(fire), 0, std::cos(fire)) * 4.0f + dx::Vector3(0, 16, 0);
        gameCamera.SetView(eye, at + dx::Vector3(std::sin(fire), 0.4f, std::cos(fire)) * 6.0f, {0, 1, 0});
        u.updateMovement(device, &step, &speed);
        ASSERT_EQ(u.inView, 1);
    };
    frameTurret();
    save(draw(u), "turret_at_rest");

    // Trained and laid by the mount's own cycle.
    for (int i = 0; i < 4000 && (w.traverse != w.orderedTraverse ||
                                 w.barrels[0].elevation != w.barrels[0].orderedElevation ||
                                 w.barrels[1].elevation != w.barrels[1].orderedElevation);
         ++i)
        w.Update(0.1f);
    ASSERT_EQ(w.traverse, w.aimTraverse);
    frameTurret();
    const dx::Vector3 battery(barrelMesh(w.barrels[1])._41, barrelMesh(w.barrels[1])._42,
                              barrelMesh(w.barrels[1])._43);
    // Barrel 1 fires and runs in; the step ends near the deepest point of its recoil.
    cUnitAmmo& magazine = u.magazines.at(std::size_t(w.magazine));
    w.fireBarrel(&magazine, 1, u.wantedShellType);
    const float deepest = w.barrels[1].recoilTime * (1.0f - std::pow(0.5f, 0.2f));
    w.Update(deepest);
    const cUnitBarrel& run = w.barrels[1];
    frameTurret();
    // What the model shows: the movement step that drew it has since run the recoil on.
    ASSERT_GT(run.shownRecoil, 0.9f * run.recoilLength);
    const std::vector<Pixel> laid = draw(u);
    save(laid, "turret_laid_and_recoiled");

    // Both barrel meshes point up at the laid elevation along the line of fire.
    for (const cUnitBarrel& b : w.barrels) {
        const dx::Matrix& m = barrelMesh(b);
        const dx::Vector3 axis = dx::Vec3Normalize(dx::Vector3(m._31, m._32, m._33));
        EXPECT_NEAR(std::asin(axis.y), w.aimElevation, 0.5f * kDeg);
        EXPECT_NEAR(normalizeAnglePi(std::atan2(axis.x, axis.z) - (u.physics.heading + w.traverse), true),
                    0.0f, 0.5f * kDeg);
    }
    // The fired barrel has run back along its own axis by its recoil.
    const dx::Matrix& m1 = barrelMesh(run);
    const dx::Vector3 axis = dx::Vec3Normalize(dx::Vector3(m1._31, m1._32, m1._33));
    const dx::Vector3 back = battery - dx::Vector3(m1._41, m1._42, m1._43);
    EXPECT_NEAR(dx::Vec3Length(back), run.shownRecoil, 0.02f);
    EXPECT_NEAR(dx::Vec3Dot(back, axis), run.shownRecoil, 0.02f);

    // The muzzles are drawn where they are: up and out along the line of fire.
    const Pixel sky{140, 180, 210};
    int muzzlesSeen = 0;
    for (const cUnitBarrel& b : w.barrels) {
        const dx::Matrix& m = barrelMesh(b);
        const dx::Vector3 muzzle = dx::Vec3TransformCoord({0, 0, w.barrelLength * 0.95f}, m);
        const auto [x, y] = screenOf(muzzle);
        int differing = 0;
        for (int yy = std::max(0, y - 3); yy <= std::min(kHeight - 1, y + 3); ++yy)
            for (int xx = std::max(0, x - 3); xx <= std::min(kWidth - 1, x + 3); ++xx) {
                const Pixel& p = laid[std::size_t(yy) * kWidth + std::size_t(xx)];
                differing += std::abs(p.r - sky.r) + std::abs(p.g - sky.g) + std::abs(p.b - sky.b) > 40;
            }
        muzzlesSeen += differing > 10;
    }
    EXPECT_EQ(muzzlesSeen, 2);
}

} // namespace
