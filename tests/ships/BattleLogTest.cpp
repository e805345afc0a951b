// The battle message log: message texts from the UI table, colours by kind and side, fading,
// the 35 examined entries and 34 lines, and what other sides are not told.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "tests/ships/ShipsTestSupport.h"

namespace {

class BattleLog : public ::testing::Test {
  protected:
    void SetUp() override {
        shipstest::mainFolder();
        sysFiles.dataFolder = std::string(TESSARIN_MAIN_DIR) + "data/";
        savedLanguage = uiLanguage;
        savedScale = uiTextScale;
        uiLanguage = 1;
        uiTextScale = 1.0f;
        loadTextTable();
        ship(0, "\"Mikasa\"", 0);
        ship(1, "\"Asahi\"", 0);
        ship(2, "\"Navarin\"", 1);
        time.hour = 14;
        time.minute = 5;
        time.seconds = 9.7f;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            gameUnits[i].Clear();
        uiLanguage = savedLanguage;
        uiTextScale = savedScale;
        loadTextTable();
        sysFiles.dataFolder = shipstest::dataFolder();
    }
    static void ship(int i, const char* name, int side) {
        gameUnits[i].name = name;
        gameUnits[i].side = side;
    }
    // The lines of one update with the player on side 0, from y = 500 and a frame of 20 ms.
    const std::vector<historyLine>& lay(float frame = 0.02f) {
        float x = 5.0f, y = 500.0f;
        log.update(x, y, 0, frame);
        return log.lines();
    }

    cGameHistory log;
    gameDateTime time;
    std::uint8_t savedLanguage = 1;
    float savedScale = 1.0f;
};

TEST_F(BattleLog, MessagesReadAsTheyAreBuilt) {
    struct Case {
        std::function<void(cGameHistory&, const gameDateTime&)> add;
        const char* text;
        int kind, side, second;
    };
    const Case cases[] = {
        {[](auto& l, auto& t) { l.addDeviceEvent(2, 4, 2, t); }, "14:05:09 On \"Navarin\" lost: boiler", 4, 1,
         -1},
        {[](auto& l, auto& t) { l.addDeviceEvent(21, -1, 0, t); },
         "14:05:09 On \"Mikasa\" a funnel is shot away", 4, 0, 0},
        {[](auto& l, auto& t) { l.addDeviceEvent(20, -1, 0, t); },
         "14:05:09 On \"Mikasa\" a mast is shot away", 4, 0, 1},
        {[](auto& l, auto& t) { l.addMovementEvent("steering lost", 1, t, false, true); },
         "14:05:09 Ship '\"Asahi\"': steering lost", 1, 0, 0},
        {[](auto& l, auto& t) { l.addMovementEvent("under way", 2, t, true, false); },
         "14:05:09 \"Navarin\" under way", 2, 1, 1},
        {[](auto& l, auto& t) { l.addHitEvent(-1, 2, 0, t); },
         "14:05:09 Ram strike on \"Mikasa\" from \"Navarin\"", 3, 0, -1},
        {[](auto& l, auto& t) { l.addHitEvent(-2, 0, 0, t); }, "14:05:09 Explosion aboard \"Mikasa\"", 3, 0,
         -1},
        {[](auto& l, auto& t) { l.addSinkingEvent("sinking...", 2, t); }, "14:05:09 \"Navarin\" sinking...",
         5, 1, 1},
    };
    for (const Case& c : cases) {
        log.clear();
        c.add(log, time);
        ASSERT_EQ(log.allEntries().size(), 1u);
        const historyEntry& e = log.allEntries()[0];
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.side, c.side) << c.text;
        EXPECT_EQ(e.second, c.second) << c.text;
        EXPECT_EQ(e.colour, 0xFF808080u);
        EXPECT_FLOAT_EQ(e.timeLeft, 45.0f);
    }
}

TEST_F(BattleLog, HitByAShipNamesShellAndFiringSide) {
    log.addHitEvent(1, 2, 0, time);
    const historyEntry& e = log.allEntries()[0];
    EXPECT_EQ(e.second, 1);
    EXPECT_EQ(e.text.rfind("14:05:09 Hit on \"Mikasa\" ", 0), 0u) << e.text;
    EXPECT_NE(e.text.find(" from \"Navarin\""), std::string::npos) << e.text;
}

TEST_F(BattleLog, ColoursByKindAndSide) {
    struct Case {
        std::uint8_t kind;
        std::int32_t side, second;
        std::uint32_t colour;
    };
    // Player on side 0.
    const Case cases[] = {
        {1, 0, 0, 0xFFFF0000},  {2, 0, 0, 0xFF00FF00},  {3, 0, 1, 0xFFFF8000}, // the player's ship hit by an
                                                                               // enemy
        {3, 1, 0, 0xFF00FF00},                                                 // an enemy hit by the player
        {3, 0, 0, 0xFFD08000},  // the player's ship hit by a friend
        {3, 1, 1, 0xFF00FF00},  // an enemy hit by its own side
        {3, 0, -1, 0xFFFF8000}, // a ram or a burst aboard
        {4, 0, -1, 0xFFD08000}, {4, 1, -1, 0xFF00FF00}, {5, 0, 0, 0xFFFF0000}, {5, 1, 1, 0xFF80FF80},
        {9, 0, 0, 0xFF808080},
    };
    for (const Case& c : cases) {
        historyEntry e;
        e.kind = c.kind;
        e.side = c.side;
        e.second = c.second;
        EXPECT_EQ(historyEntryColour(e, 0), c.colour) << int(c.kind) << " " << c.side << " " << c.second;
    }
}

TEST_F(BattleLog, LinesFadeOverFortyFiveSeconds) {
    log.addSinkingEvent("sunk", 0, time);
    EXPECT_EQ(lay(0.02f)[0].colour >> 24, 254u); // sqrt(44.98 / 45)
    const_cast<historyEntry&>(log.allEntries()[0]).timeLeft = 11.25f + 0.02f;
    EXPECT_EQ(lay(0.02f)[0].colour >> 24, 127u);
    // A frame longer than what is left shows the line once, transparent, then never again.
    const auto& once = lay(20.0f);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].colour >> 24, 0u);
    EXPECT_TRUE(lay(0.02f).empty());
}

TEST_F(BattleLog, NewestAtTheBottomSpacedByTheTextScale) {
    uiTextScale = 2.0f;
    log.addSinkingEvent("first", 0, time);
    log.addSinkingEvent("second", 0, time);
    const auto& lines = lay();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("second"), std::string::npos);
    EXPECT_FLOAT_EQ(lines[0].y, 500.0f - 9.0f);
    EXPECT_FLOAT_EQ(lines[1].y, 500.0f - 9.0f - 18.0f);
    EXPECT_FLOAT_EQ(lines[0].x, 5.0f);
}

TEST_F(BattleLog, OnlyTheNewestAreExaminedAndLinesAreCapped) {
    for (int i = 0; i < 40; ++i)
        log.addSinkingEvent(std::to_string(i).c_str(), 0, time);
    const auto& lines = lay();
    EXPECT_EQ(lines.size(), 34u);
    EXPECT_NE(lines.front().text.find("39"), std::string::npos);
    // The five oldest were never examined and kept their time.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(log.allEntries()[std::size_t(i)].timeLeft, 45.0f);
    EXPECT_LT(log.allEntries()[39].timeLeft, 45.0f);
}

TEST_F(BattleLog, LinesStopAtTheTopTheyAreGivenAndTheOlderFadeUnseen) {
    for (int i = 0; i < 20; ++i)
        log.addSinkingEvent(std::to_string(i).c_str(), 0, time);
    float x = 5.0f, y = 500.0f;
    log.update(x, y, 0, 0.02f, 450.0f);
    // From 495.5 up in steps of 9: six lines start at 450 or below it.
    const auto& lines = log.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front().text, "14:05:09 \"Mikasa\" 19");
    EXPECT_EQ(lines.back().text, "14:05:09 \"Mikasa\" 14");
    for (const historyLine& l : lines)
        EXPECT_GE(l.y, 450.0f);
    EXPECT_LT(log.allEntries()[0].timeLeft, 45.0f) << "the oldest fades though it is not shown";
}

TEST_F(BattleLog, OtherSidesAreToldLess) {
    log.addMovementEvent("steering lost", 2, time, false, true); // hidden, takes no line
    log.addDeviceEvent(3, -1, 2, time);                          // "steam engine": two words, all masked
    log.addDeviceEvent(21, -1, 2, time);                         // a funnel keeps its text
    log.addDeviceEvent(3, -1, 0, time);                          // the player's own loss is named
    const auto& lines = lay();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "14:05:09 On \"Mikasa\" lost: steam engine");
    EXPECT_EQ(lines[1].text, "14:05:09 On \"Navarin\" a funnel is shot away");
    EXPECT_EQ(lines[2].text, "14:05:09 On \"Navarin\" lost: equipment");
    EXPECT_FLOAT_EQ(log.allEntries()[0].timeLeft, 45.0f); // the hidden entry does not age
}

TEST_F(BattleLog, ClearEmptiesBoth) {
    log.addSinkingEvent("sunk", 0, time);
    lay();
    log.clear();
    EXPECT_TRUE(log.allEntries().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(lay().empty());
}

} // namespace
