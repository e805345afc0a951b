// The emitters of a ship see the level of detail its hull is drawn at: the bow wave and the wake space
// their billboards wider for a far ship, whose hull the movement step puts at a coarser level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/unitEmitterSource.h"
#include "tests/ships_gl/ShipGlFixture.h"

namespace dx = plat::dx;

namespace {

const std::string kMain = TESSARIN_MAIN_DIR;

class EmitterDetail : public shipsgltest::ShipGlFixture {
  protected:
    EmitterDetail() : ShipGlFixture(160, 120, "emitterdetail") {}
    void SetUp() override {
        ShipGlFixture::SetUp();
        saved = gameCamera;
        // The battle camera as the game sets it up for a 1600 x 900 screen: its levels of detail
        // follow the screen.
        gameCamera.SetScreenSize(1600, 900);
        gameCamera.SetViewportPreset(0, 0.62831853f, 1.852f, 23150.0f, 1600, 900, 0, 0);
        gameCamera.SetViewPreset(0, false);
    }
    void TearDown() override {
        gameCamera = saved;
        ShipGlFixture::TearDown();
    }
    cGameCamera saved;
};

TEST_F(EmitterDetail, TheHullsLevelReachesTheShipsEmitters) {
    sysFiles.dataFolder = kMain + "data/";
    cGameOneUnitData& u = gameUnits[kMaxUnits - 2];
    struct ClearAtEnd {
        cGameOneUnitData& u;
        ~ClearAtEnd() { u.Clear(); }
    } clearAtEnd{u};
    loadShip(u, "Mikasa");
    ASSERT_TRUE(u.active);
    ASSERT_TRUE(u.model);
    u.ownIndex = kMaxUnits - 2;
    u.position = u.model->centre = dx::Vector3(0, 0, 0);
    u.model->placement = dx::MatrixIdentity();
    bindShipsToEmitters();
    // Looking at the ship from inside the first level's reach, and from beyond the second's.
    const float nearest = std::sqrt(u.model->lodThresholds[0]) * 0.5f;
    const float farthest = std::sqrt(u.model->lodThresholds[1]) * 1.5f;
    const struct {
        float distance;
        int level;
    } views[] = {{nearest, 1}, {farthest, 3}};
    const float step = 1.0f / 30.0f, speed = 1.0f;
    for (const auto& v : views) {
        SCOPED_TRACE(v.distance);
        gameCamera.SetView(dx::Vector3(v.distance * 0.6f, v.distance * 0.1f, v.distance * 0.8f), {0, 4, 0},
                           {0, 1, 0});
        u.updateMovement(device, &step, &speed);
        ASSERT_EQ(u.inView, 1);
        emtShipState state;
        ASSERT_TRUE(emtSystem.shipSource->getShip(u.ownIndex, state));
        EXPECT_EQ(state.modelLod, v.level);
    }
}

} // namespace
