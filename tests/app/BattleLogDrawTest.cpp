// The battle message log on screen: its lines drawn with the game font at the left, the newest lowest,
// each in its colour and fading.
#include <gtest/gtest.h>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "tests/engine/EngineTestDevice.h"
#include "tests/engine/ScreenPixels.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(BattleLogDraw, LinesShowInTheirColoursNewestLowest) {
    enginetest::TestDevice td(480, 200);
    plat::gfx::Device* dev = td.device();
    if (!dev) GTEST_SKIP() << "no display";
    sysFiles.initFolders(testsupport::makeScratchSubfolder("battlelog"));
    sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
    const std::uint8_t savedLanguage = uiLanguage;
    uiLanguage = 1;
    loadTextTable();
    gameUnits[0].name = "\"Mikasa\"";
    gameUnits[0].side = 0;
    gameUnits[1].name = "\"Navarin\"";
    gameUnits[1].side = 1;

    gameD3Dfont font("Arial Cyr", 10, 0);
    ASSERT_EQ(font.InitD3Dobj(dev, 96), plat::S_OK);
    ASSERT_EQ(font.RestoreD3Dobj(dev), plat::S_OK);
    cGameHistory log;
    gameDateTime time;
    time.hour = 14;
    time.minute = 25;
    log.addHitEvent(-1, 1, 0, time);            // the player's ship rammed: orange
    log.addSinkingEvent("sinking...", 1, time); // an enemy sinking: light green
    float x = 5.0f, y = 190.0f;
    log.update(x, y, 0, 0.02f);
    ASSERT_EQ(log.lines().size(), 2u);

    dev->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, 0xFF203040, 1.0f, 0);
    dev->BeginScene();
    log.draw(&font);
    dev->EndScene();
    const enginetest::Screen s = enginetest::readScreen(dev);
    enginetest::saveScreen(s, "battle_log");

    // Light green (the newest) lies below orange, both from the left edge.
    const enginetest::Box green = enginetest::boxOf(s, [](std::uint32_t c) {
        return ((c >> 8) & 0xFF) > 160 && ((c >> 16) & 0xFF) > 80 && ((c >> 16) & 0xFF) < 180;
    });
    const enginetest::Box orange = enginetest::boxOf(s, [](std::uint32_t c) {
        return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 90 && ((c >> 8) & 0xFF) < 170 &&
               (c & 0xFF) < 60;
    });
    ASSERT_FALSE(green.empty());
    ASSERT_FALSE(orange.empty());
    EXPECT_GT(green.top, orange.bottom - 2);
    EXPECT_LT(green.left, 20);
    EXPECT_LT(orange.left, 20);
    EXPECT_GT(green.right, 100); // a whole line of text, not a speck

    font.DeleteD3Dobj();
    gameUnits[0].Clear();
    gameUnits[1].Clear();
    uiLanguage = savedLanguage;
    loadTextTable();
    sysFiles.reset();
}

} // namespace
