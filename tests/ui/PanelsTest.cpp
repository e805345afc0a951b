// The battle panels: the dial's and the telegraph's angle-to-value rules, formation turns, the hand
// weapon's list, stepping and shot, and the squadron command panel and ship control window driven by
// mouse messages on a battle built from a generated scenario; every panel drawn and saved.
#include <algorithm>
#include <cmath>
#include <set>

#include "common/core/CD3DApplication.h"
#include "common/engine/cGameCamera.h"
#include "common/gunnery/cShellsArray.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameBattleLoader.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libWeapons.h"
#include "game/ui/appGlobals.h"
#include "game/ui/cGameUIgauges.h"
#include "game/ui/cGameUIpanelHandWp.h"
#include "game/ui/cGameUIpanels.h"
#include "game/ui/cGameUIsquadCommand.h"
#include "game/ui/cGameUIunit.h"
#include "game/ui/gameHandWeapon.h"
#include "platform/settings/SettingsStore.h"
#include "tests/ships/ShipsTestSupport.h"
#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;

constexpr float kPi = 3.14159265f;
const std::string kMain = TESSARIN_MAIN_DIR;

// A settings store of the test's own, so what the panels save stays out of the program's.
struct ScratchSettings {
    ScratchSettings() {
        const std::string folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<plat::settings::SettingsStore>(folder + "settings.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
    }
    ~ScratchSettings() { setSettingsStoreForTests(nullptr); }
    std::unique_ptr<plat::settings::SettingsStore> store;
};

TEST(ControlMapping, TelegraphHandleAnglesGiveEngineOrdersInFifths) {
    struct Case {
        float degrees; // from straight up, clockwise
        float value;
    } cases[] =
        {
            {0, 0.0f},    {10, 0.0f},    {12, 0.2f},     {45, 0.4f},  {90, 0.8f},
            {100, 0.8f},  {105, 1.0f},   {112.6f, 1.0f}, {170, 1.0f}, {-22.5f, -0.2f},
            {-90, -0.8f}, {-120, -1.0f}, {180, -1.0f}, // straight down is full astern, not ahead
        };
    for (const Case& c : cases) {
        const float a = c.degrees * kPi / 180.0f;
        EXPECT_NEAR(telegraphValue(40.0f * std::sin(a), -40.0f * std::cos(a)), c.value, 1e-5f) << c.degrees;
    }
    // The handle ring lies strictly between 16 and 64 pixels from the hub.
    EXPECT_FALSE(inTelegraphRing(16, 0));
    EXPECT_TRUE(inTelegraphRing(17, 0));
    EXPECT_TRUE(inTelegraphRing(0, -63));
    EXPECT_FALSE(inTelegraphRing(0, 64));
}

TEST(ControlMapping, DialPressesGiveCoursesInThirtySecondsOfATurn) {
    struct Case {
        float dx, dy, camera;
        bool onRing;
        float course;
    } cases[] = {
        {0, -50, 0, true, 0.0f},
        {50, 0, 0, true, kPi / 2},
        {0, 50, 0, true, kPi},
        {-1, -50, 0, true, 2 * kPi}, // just left of north snaps to a full turn
        {-12, -50, 0, true, 2 * kPi - 2 * kPi / 32},
        {0, -50, kPi / 2, true, kPi / 2}, // the card turns with the camera
        {0, -30, 0, false, 0},
        {0, -80, 0, false, 0},
        {57, 57, 0, false, 0},
        {0, -31, 0, true, 0.0f},
    };
    for (const Case& c : cases) {
        float course = -1.0f;
        EXPECT_EQ(courseDialCourse(c.dx, c.dy, c.camera, course), c.onRing) << c.dx << "," << c.dy;
        if (c.onRing) {
            EXPECT_NEAR(course, c.course, 1e-5f) << c.dx << "," << c.dy;
        }
    }
}

TEST(FormationTurns, TurnsKeepBearingsAheadAndReverseTheLineWhenOneEndsAstern) {
    struct Case {
        std::int32_t code, steps, result;
        bool reversed;
    } cases[] = {
        {1, 4, 1, true},                    // column turned about: still a column, order reversed
        {1, -4, 1, true}, {2, 2, 8, true},  // 4 is astern: 8 with the line reversed
        {3, 1, 8, true},  {7, -1, 2, true}, // 6 becomes 2
        {1, 1, 2, false}, {8, 1, 1, false},  {1, -1, 8, false}, {3, -4, 7, false}, {7, 4, 3, false},
        {2, 9, 3, false}, {2, -9, 1, false}, {5, 0, 5, false},  {0, 2, 0, false}, // not a bearing: left alone
    };
    for (const Case& c : cases) {
        std::int32_t code = c.code;
        EXPECT_EQ(rotateFormation(code, c.steps), c.reversed) << c.code << " by " << c.steps;
        EXPECT_EQ(code, c.result) << c.code << " by " << c.steps;
    }
}

// --- hand weapon ---

class HandWeapon : public ::testing::Test {
  protected:
    void SetUp() override {
        shipstest::mainFolder();
        static const bool loaded = weaponLib.LoadData(kMain + "data/");
        ASSERT_TRUE(loaded);
        savedType = handWeaponType;
        savedShell = handWeaponShellType;
        handWeapon = gameHandWeapon{};
    }
    void TearDown() override {
        handWeaponType = savedType;
        handWeaponShellType = savedShell;
        handWeapon = gameHandWeapon{};
    }
    ScratchSettings settings;
    std::int32_t savedType = 0, savedShell = 0;
};

TEST_F(HandWeapon, ListHoldsEveryBarrelSortedByKindCalibreAndSize) {
    handWeaponType = 1;
    handWeapon.BuildList();
    const auto& list = handWeapon.weaponTypes;
    std::set<std::uint32_t> expected;
    for (const auto& [id, b] : weaponLib.barrels)
        if (id != 0) expected.insert(id);
    ASSERT_GT(expected.size(), 3u);
    EXPECT_EQ(std::set<std::uint32_t>(list.begin(), list.end()), expected);
    EXPECT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const barrelRec &a = weaponLib.getBarrel(list[i]), &b = weaponLib.getBarrel(list[i + 1]);
        ASSERT_LE(a.barrelFlag, b.barrelFlag) << i;
        if (a.barrelFlag != b.barrelFlag) continue;
        ASSERT_GE(a.calibre, b.calibre) << i;
        if (a.barrelFlag == 0 && a.calibre == b.calibre) {
            ASSERT_GE(a.barrelValue1, b.barrelValue1) << i;
        }
    }
    EXPECT_EQ(list[handWeapon.weaponIndex], 1u);
    EXPECT_NE(handWeapon.statusText[0], 0);
}

TEST_F(HandWeapon, StepsWrapBothWaysClampTheShellAndAreKeptInTheSettings) {
    handWeapon.BuildList();
    const auto& list = handWeapon.weaponTypes;
    const bool back = true, forward = false;
    handWeapon.weaponIndex = 0;
    handWeapon.NextWeapon(&back);
    EXPECT_EQ(handWeapon.weaponIndex, list.size() - 1);
    EXPECT_EQ(handWeapon.weaponType, list.back());
    EXPECT_EQ(handWeaponType, std::int32_t(list.back()));
    handWeapon.NextWeapon(&forward);
    EXPECT_EQ(handWeapon.weaponIndex, 0u);

    // From a barrel of several shells at its last one, to a barrel of fewer: the last of those.
    std::size_t many = list.size(), fewer = list.size();
    for (std::size_t i = 0; i < list.size() && fewer == list.size(); ++i) {
        const std::size_t n = weaponLib.getBarrel(list[i]).usableShells.size();
        if (n >= 2 && i + 1 < list.size() && weaponLib.getBarrel(list[i + 1]).usableShells.size() < n) {
            many = i;
            fewer = i + 1;
        }
    }
    ASSERT_LT(fewer, list.size()) << "the catalogue has no barrel followed by one of fewer shells";
    handWeapon.weaponIndex = std::uint32_t(many);
    handWeapon.weaponType = list[many];
    const std::uint32_t n = handWeapon.shellCount();
    handWeapon.shellIndex = n - 1;
    handWeapon.NextShell(&forward);
    EXPECT_EQ(handWeapon.shellIndex, 0u);
    handWeapon.NextShell(&back);
    EXPECT_EQ(handWeapon.shellIndex, n - 1);
    EXPECT_EQ(handWeaponShellType, std::int32_t(n - 1));
    handWeapon.NextWeapon(&forward);
    const std::uint32_t m = std::uint32_t(weaponLib.getBarrel(list[fewer]).usableShells.size());
    EXPECT_EQ(handWeapon.shellIndex, m > 0 ? m - 1 : 0u);
    EXPECT_EQ(handWeapon.hasShellChoice, m > 1);
}

TEST_F(HandWeapon, OneShellBarrelsEmptyListsAndShelllessBarrelsChangeNothingAndFireNothing) {
    handWeapon.BuildList();
    const bool forward = false;
    for (std::uint32_t id : handWeapon.weaponTypes)
        if (weaponLib.getBarrel(id).usableShells.size() == 1) {
            handWeapon.weaponType = id;
            handWeapon.shellIndex = 0;
            handWeaponShellType = 77;
            handWeapon.NextShell(&forward);
            EXPECT_EQ(handWeapon.shellIndex, 0u);
            EXPECT_EQ(handWeaponShellType, 77) << "a one-shell barrel saved a shell choice";
            break;
        }

    gameHandWeapon empty;
    empty.weaponType = 5;
    empty.NextWeapon(&forward);
    EXPECT_EQ(empty.weaponType, 5u);

    // A barrel whose catalogue record lists no shell: stepping onto it keeps the index in range, and a
    // shot fires nothing.
    const std::uint32_t id = handWeapon.weaponTypes[1];
    barrelRec* barrel = weaponLib.findBarrel(id);
    ASSERT_NE(barrel, nullptr);
    const std::vector<std::int32_t> shells = barrel->usableShells;
    barrel->usableShells.clear();
    handWeapon.weaponIndex = 0;
    handWeapon.shellIndex = 3;
    handWeapon.NextWeapon(&forward);
    EXPECT_EQ(handWeapon.weaponType, id);
    EXPECT_EQ(handWeapon.shellIndex, 0u);
    const std::int32_t before = ShellSys.shlnew.count;
    const plat::dx::Vector3 dir{0, 0, 1}, origin{0, 10, 0};
    EXPECT_FALSE(handWeapon.Fire(&dir, &origin));
    EXPECT_EQ(ShellSys.shlnew.count, before);
    barrel->usableShells = shells;
}

TEST_F(HandWeapon, AShotLaunchesAlongTheRayAsTheGunsShellsFlyThenReloads) {
    handWeapon.BuildList();
    // The first gun with a shell.
    std::uint32_t gun = 0;
    for (std::uint32_t id : handWeapon.weaponTypes)
        if (weaponLib.getBarrel(id).barrelFlag == 0 && !weaponLib.getBarrel(id).usableShells.empty()) {
            gun = id;
            break;
        }
    ASSERT_NE(gun, 0u);
    handWeapon.weaponType = gun;
    handWeapon.shellIndex = 99; // a stored index beyond the barrel's shells is its last
    ShellSys.FreeArrays();
    const plat::dx::Vector3 dir{0, 3, 4}, origin{10, 20, 30};
    ASSERT_TRUE(handWeapon.Fire(&dir, &origin));
    ASSERT_EQ(ShellSys.shlnew.count, 1);
    const barrelRec& b = weaponLib.getBarrel(gun);
    const cOneShell& s = ShellSys.shlnew[0];
    EXPECT_EQ(s.shellType, b.usableShells.back());
    EXPECT_EQ(handWeapon.shellIndex, b.usableShells.size() - 1);
    // It flies as the same gun's shells fly from a mount, and strikes at the muzzle at its muzzle velocity.
    EXPECT_LT(b.flightVelocity(), b.muzzleVelocity);
    EXPECT_NEAR(s.vel.y, 0.6f * b.flightVelocity(), 1e-3f);
    EXPECT_NEAR(s.vel.z, 0.8f * b.flightVelocity(), 1e-3f);
    EXPECT_NEAR(ShellSys.strikingSpeed(s), b.muzzleVelocity, 1e-2f);
    EXPECT_EQ(s.pos.x, 10.0f);
    // Reloading: no second shot until the time has run down.
    EXPECT_FALSE(handWeapon.Fire(&dir, &origin));
    EXPECT_EQ(ShellSys.shlnew.count, 1);
    const float half = gameHandWeapon::kReloadSeconds / 2;
    handWeapon.TickReload(&half);
    EXPECT_NEAR(handWeapon.reloadTime, half, 1e-6f);
    handWeapon.TickReload(&gameHandWeapon::kReloadSeconds);
    EXPECT_EQ(handWeapon.reloadTime, 0.0f);
    EXPECT_TRUE(handWeapon.Fire(&dir, &origin));
    ShellSys.FreeArrays();
}

// --- panels on a battle ---

// A 1280 x 720 window with the interface pictures, and a battle built by the loader from a scenario.
class PanelBattle : public ::testing::Test {
  protected:
    static constexpr float kW = 1280, kH = 720;

    void SetUp() override {
        big = std::make_unique<enginetest::TestDevice>(int(kW), int(kH));
        dev = big->device();
        if (!dev) GTEST_SKIP() << "no display";
        shipstest::mainFolder();
        savedUi = sysFiles.uiTexturesFolder;
        savedLanguage = uiLanguage;
        sysFiles.uiTexturesFolder = kMain + "models/UI/textures/";
        uiLanguage = 1;
        renderStates.Attach(dev);
        sprite = std::make_unique<plat::gfx::Sprite>(dev);
        sysFiles.dataFolder = kMain + "data/";
        loadTextTable();
        shipstest::useMainFolderModels();
        static const bool catalogues =
            weaponLib.LoadData(kMain + "data/") && deviceLib.LoadDevices(kMain + "data/devices.dat");
        ASSERT_TRUE(catalogues);
        gameCamera.heading = 0.0f;
        savedContrflood = UseContrflood;
    }
    void TearDown() override {
        for (cGameOneUnitData& u : gameUnits) {
            u.~cGameOneUnitData();
            new (&u) cGameOneUnitData();
        }
        gameSide::resetAll();
        unitCount = 0;
        playerSide = -1;
        navigationMode = 0;
        targetPickMode = squadJoinMode = 0;
        interfaceHidden = 0;
        UseContrflood = savedContrflood;
        sysFiles.dataFolder = shipstest::dataFolder();
        if (!dev) return;
        for (auto* f : {&tooltipFont, &captionFont})
            if (*f) (*f)->DeleteD3Dobj();
        tooltipFont.reset();
        captionFont.reset();
        sprite.reset();
        renderStates.Attach(nullptr);
        texLib.Reset();
        sysFiles.uiTexturesFolder = savedUi;
        uiLanguage = savedLanguage;
        big.reset();
    }
    // The application's 10-point bold tooltip font and 11-point bold caption font.
    gameD3Dfont* font(bool caption) {
        auto& f = caption ? captionFont : tooltipFont;
        if (!f) {
            f = std::make_unique<gameD3Dfont>("Arial Cyr", caption ? 11 : 10, fontBold);
            EXPECT_EQ(f->InitD3Dobj(dev, 96), plat::S_OK);
            EXPECT_EQ(f->RestoreD3Dobj(dev), plat::S_OK);
        }
        return f.get();
    }
    void clearTo(std::uint32_t colour) { dev->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, colour, 1.0f, 0); }
    enginetest::Screen shoot(const std::string& name) {
        enginetest::Screen s = enginetest::readScreen(dev);
        enginetest::saveScreen(s, name);
        return s;
    }
    bool buildBattle(const char* scenario) {
        if (!gameScenario.scnLoadDataScnFile(kMain + "scens/" + scenario + ".scn")) return false;
        gameSide::resetAll();
        gameBattleLoader loader(nullptr, nullptr);
        if (!loader.build(gameScenario)) return false;
        playerSide = std::int8_t(loader.playerSide);
        return true;
    }
    // A press and release at one point, as a click of the left button.
    template <class Panel> bool click(Panel& p, int x, int y) {
        std::uint8_t over = 0;
        const bool a = p.OnClick(press(x, y), &x, &y, &over);
        const bool b = p.OnClick(release(x, y), &x, &y, &over);
        return a || b;
    }
    static int cx(const cGameUIbutton& b) { return int(b.hitRect.left + b.hitRect.right) / 2; }
    static int cy(const cGameUIbutton& b) { return int(b.hitRect.top + b.hitRect.bottom) / 2; }
    template <class Panel> bool clickButton(Panel& p, const cGameUIbutton& b) {
        return click(p, cx(b), cy(b));
    }
    // The squadron orders chosen as the player chooses them on the top panel, by its squadron button.
    void chooseSquadronOrders() {
        const float w = kW, top = -1.0f;
        cGameUIpanelSquadNav nav;
        nav.Create(dev, &w, &top);
        nav.Layout(&w, &top);
        nav.SyncState();
        ASSERT_TRUE(nav.squadCommand.visible);
        std::uint8_t over = 0;
        int step = 0, x = cx(nav.squadCommand), y = cy(nav.squadCommand);
        nav.OnClick(press(x, y), &x, &y, &over, &step);
        ASSERT_TRUE(nav.OnClick(release(x, y), &x, &y, &over, &step));
        ASSERT_EQ(navigationMode, 1);
    }

    std::unique_ptr<enginetest::TestDevice> big;
    plat::gfx::Device* dev = nullptr;
    std::unique_ptr<plat::gfx::Sprite> sprite;
    std::unique_ptr<gameD3Dfont> tooltipFont, captionFont;
    std::string savedUi;
    std::uint8_t savedLanguage = 0;
    std::uint8_t savedContrflood = 0;
    ScratchSettings settings;
};

// The player's first squadron of at least the given size.
gameSquad* playerSquad(int members) {
    gameSide& s = gameSides[playerSide];
    for (int i = 0; i < s.squadCount; ++i)
        if (s.squads[i].count >= members) return &s.squads[i];
    return nullptr;
}

TEST_F(PanelBattle, SquadronOrdersAreCopiedComparedAndAppliedToTheShipsInFormation) {
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    gameSquad* q = playerSquad(3);
    ASSERT_NE(q, nullptr);
    cGameUIsquadCommand panel;
    const float w = kW, h = kH;
    panel.Create(dev, &w, &h);
    std::int32_t side = q->sideIndex, index = q->index, leader = q->leader;
    const float step = 0.02f;
    chooseSquadronOrders();
    panel.Update(&side, &index, &step);
    ASSERT_TRUE(panel.visible);
    EXPECT_EQ(panel.rows[q->count - 1].name.caption, gameUnits[leader].name) << "the leader is the top row";

    // A formation: the squadron and every ship in formation take it.
    ASSERT_TRUE(clickButton(panel, panel.formations[4])); // code 2
    EXPECT_EQ(q->formation, 2);
    for (int i = 0; i < q->count; ++i)
        EXPECT_EQ(gameUnits[q->members[i]].tactic.formationKind, 2) << i;
    panel.Update(&side, &index, &step);
    EXPECT_TRUE(panel.formations[4].checked);
    EXPECT_FALSE(panel.formations[0].checked);

    // A turn of 90 degrees to starboard: bearing 4 is astern, so 8 with the line reversed.
    std::vector<std::int16_t> before(q->members, q->members + q->count);
    const float course = q->course;
    ASSERT_TRUE(clickButton(panel, panel.orders));
    EXPECT_TRUE(panel.turns[4].visible);
    ASSERT_TRUE(clickButton(panel, panel.turns[4]));
    EXPECT_EQ(q->formation, 8);
    EXPECT_NEAR(normalizeAnglePi(q->course - course - kPi / 2, true), 0.0f, 1e-4f);
    std::vector<std::int16_t> after(q->members, q->members + q->count);
    std::reverse(before.begin(), before.end());
    EXPECT_EQ(after, before);
    EXPECT_FALSE(panel.orders.checked);
    EXPECT_FALSE(panel.turns[4].visible);

    // Two knots less and a knot more: the squadron and its ships. No more than the line keeps (0.9 of its
    // slowest ship's speed), which the Ulsan squadron's order of 17 knots is above.
    const float cap = q->speedCap(true);
    ASSERT_GT(cap, 0.0f);
    float ordered = q->speed;
    for (int k = 0; k < 2; ++k) {
        panel.Update(&side, &index, &step);
        ASSERT_TRUE(clickButton(panel, panel.speedDown));
        EXPECT_NEAR(q->speed, std::min(ordered - cGameUIsquadCommand::kKnot, cap), 1e-5f) << k;
        ordered = q->speed;
    }
    EXPECT_NEAR(gameUnits[q->members[0]].tactic.speed, ordered, 1e-5f);
    panel.Update(&side, &index, &step);
    ASSERT_TRUE(clickButton(panel, panel.speedUp));
    EXPECT_NEAR(q->speed, ordered + cGameUIsquadCommand::kKnot, 1e-5f);
    EXPECT_NEAR(gameUnits[q->members[0]].tactic.speed, q->speed, 1e-5f);
    for (int k = 0; k < 2; ++k) {
        panel.Update(&side, &index, &step);
        ASSERT_TRUE(clickButton(panel, panel.speedUp));
    }
    EXPECT_NEAR(q->speed, cap, 1e-5f) << "a knot beyond what the line keeps";

    // The dial: a press east of the centre orders course east.
    int dx = int(w / 2) + 50, dy = int(h - 80);
    std::uint8_t over = 0;
    EXPECT_TRUE(panel.OnClick(press(dx, dy), &dx, &dy, &over));
    EXPECT_NEAR(q->course, kPi / 2, 1e-5f);

    // A ship's name changes nothing but counts as used.
    const std::int32_t formation = q->formation;
    EXPECT_TRUE(clickButton(panel, panel.rows[0].name));
    EXPECT_EQ(q->formation, formation);
    EXPECT_NEAR(q->course, kPi / 2, 1e-5f);
    // Away from every control the panel takes nothing.
    EXPECT_FALSE(click(panel, int(w) - 5, 5));
}

TEST_F(PanelBattle, RemovingShipsDownToOneGoesBackToTheShipControlAndBigSquadronsShowTwelveRows) {
    ASSERT_TRUE(buildBattle("1905_05_27_Tsushima"));
    gameSide& side = gameSides[playerSide];
    // Every ship of the side in its first squadron.
    gameSquad& q = side.squads[0];
    for (int i = 0; i < side.shipCount; ++i)
        q.addUnit(side.ships[i]);
    ASSERT_GT(q.count, cGameUIsquadCommand::kRows) << "the scenario's side is too small for the case";
    cGameUIsquadCommand panel;
    const float w = kW, h = kH, step = 0.02f;
    panel.Create(dev, &w, &h);
    std::int32_t s = playerSide, index = 0;
    chooseSquadronOrders();
    panel.Update(&s, &index, &step);
    ASSERT_EQ(panel.rowsUsed(), cGameUIsquadCommand::kRows);
    EXPECT_EQ(panel.rows[cGameUIsquadCommand::kRows - 1].name.caption, gameUnits[q.members[0]].name);
    // The message log stands clear above the orders button over the top row.
    EXPECT_EQ(panel.logBaseY, int(panel.orders.hitRect.top) - 10);
    EXPECT_LT(panel.logBaseY, int(h - 32 * 12 - 32));
    // Selecting and removing the top row's ship (the leader) through the rows.
    const std::int16_t first = q.members[0];
    const int count = q.count;
    ASSERT_TRUE(clickButton(panel, panel.rows[11].select));
    panel.Update(&s, &index, &step);
    ASSERT_TRUE(panel.rows[11].remove.visible);
    ASSERT_TRUE(clickButton(panel, panel.rows[11].remove));
    EXPECT_EQ(q.count, count - 1);
    EXPECT_EQ(q.findMember(first), -1);

    // Down to two, then one more: the squadron is gone and the ship control window comes back.
    while (q.count > 2)
        q.removeAt(q.count - 1);
    panel.Update(&s, &index, &step);
    ASSERT_TRUE(clickButton(panel, panel.rows[0].select));
    panel.Update(&s, &index, &step);
    ASSERT_TRUE(clickButton(panel, panel.rows[0].remove));
    EXPECT_EQ(navigationMode, 0);

    // An invalid squadron hides the panel and it takes no clicks.
    std::int32_t bad = 99;
    panel.Update(&s, &bad, &step);
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(panel.shownSquad, -1);
    EXPECT_FALSE(clickButton(panel, panel.speedUp));
}

// The first active ship of the battle for which the test holds.
template <class Test> std::int32_t findShip(Test test) {
    for (int i = 0; i < unitCount; ++i)
        if (gameUnits[i].active && !gameUnits[i].physics.isSinking && test(gameUnits[i])) return i;
    return -1;
}

TEST_F(PanelBattle, ShipSwitchesMirrorTheShipAndWriteBackToIt) {
    // A ship with usable guns and tubes; after two minutes of the weapons' own updates its tubes are out of
    // their loading cycle.
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    const float fiveSeconds = 5.0f;
    for (int k = 0; k < 24; ++k)
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active) gameUnits[i].updateWeaponStates(&fiveSeconds);
    const std::int32_t ship =
        findShip([](const cGameOneUnitData& u) { return u.gunnery.usableGuns && u.gunnery.usableTubes; });
    ASSERT_GE(ship, 0) << "no ship with guns and tubes";
    cGameOneUnitData& u = gameUnits[ship];
    unitGunneryFlags& g = u.gunnery;
    cGameUIunit window;
    const float w = kW, h = kH, step = 0.02f;
    window.Create(dev, &w, &h);
    window.SelectShip(&ship, &step);
    ASSERT_TRUE(window.visible);
    auto& sw = window.switches;
    EXPECT_EQ(sw[swGunsAllowed].checked, g.gunFire);
    EXPECT_EQ(sw[swAllFree].checked, g.allWeaponsFree);
    EXPECT_TRUE(sw[swGunsFree].visible);
    EXPECT_TRUE(sw[swTorpedoesFree].visible);

    // Guns allowed off, through the switch; the ship's next refresh keeps it.
    ASSERT_TRUE(clickButton(window, sw[swGunsAllowed]));
    EXPECT_EQ(g.gunFire, 0);
    window.SelectShip(&ship, &step);
    EXPECT_FALSE(sw[swGunsAllowed].checked);

    // All weapons free hides the tube switches; guns free off also ends all weapons free.
    ASSERT_TRUE(g.allWeaponsFree);
    EXPECT_FALSE(sw[swTubesPort].visible);
    ASSERT_TRUE(clickButton(window, sw[swGunsFree]));
    EXPECT_EQ(g.gunsFree, 0);
    EXPECT_EQ(g.allWeaponsFree, 0);
    // Torpedoes free off shows the sectors the ship has.
    window.SelectShip(&ship, &step);
    if (sw[swTorpedoesFree].checked) {
        ASSERT_TRUE(clickButton(window, sw[swTorpedoesFree]));
    }
    window.SelectShip(&ship, &step);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(sw[swTubesBow + d].visible, g.hasTubeDirection[d]) << d;

    // Port and starboard tubes exclude each other when switched on; off leaves the other alone. No ship
    // of the generated fleets carries tubes on both beams, so the summary gives this one a pair.
    for (int d : {1, 2})
        g.hasTubeDirection[d] = g.usableTubeDirection[d] = 1;
    g.torpedoSectorFire[2] = 1;
    window.SelectShip(&ship, &step);
    ASSERT_TRUE(clickButton(window, sw[swTubesPort]));
    EXPECT_EQ(g.torpedoSectorFire[1], 1);
    EXPECT_EQ(g.torpedoSectorFire[2], 0);
    EXPECT_FALSE(sw[swTubesStarboard].checked);
    ASSERT_TRUE(clickButton(window, sw[swTubesPort]));
    EXPECT_EQ(g.torpedoSectorFire[1], 0);
    EXPECT_EQ(g.torpedoSectorFire[2], 0);

    // A shell kind goes through the ship's own choice.
    ASSERT_TRUE(clickButton(window, sw[swShell3]));
    EXPECT_EQ(u.wantedShellType, 3);
    window.SelectShip(&ship, &step);
    EXPECT_TRUE(sw[swShell3].checked);
    EXPECT_FALSE(sw[swShell5].checked);

    // Target picking is the application's mode.
    ASSERT_TRUE(clickButton(window, sw[swPickTarget]));
    EXPECT_EQ(targetPickMode, 1);

    // Counterflooding only shows while the setting allows it.
    UseContrflood = 0;
    window.SelectShip(&ship, &step);
    EXPECT_FALSE(sw[swCounterflooding].visible);
    UseContrflood = 1;
    window.SelectShip(&ship, &step);
    EXPECT_TRUE(sw[swCounterflooding].visible);
}

TEST_F(PanelBattle, TelegraphDialAndRowsCommandTheShownShip) {
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    const std::int32_t ship = findShip([](const cGameOneUnitData& u) { return !u.steeringLost; });
    ASSERT_GE(ship, 0);
    cGameOneUnitData& u = gameUnits[ship];
    cGameUIunit window;
    const float w = kW, h = kH, step = 0.02f;
    window.Create(dev, &w, &h);
    window.SelectShip(&ship, &step);
    const int hx = int(w / 2 + 192), hy = int(h - 96);

    // A click right of the hub: four fifths ahead.
    EXPECT_TRUE(click(window, hx + 40, hy));
    EXPECT_NEAR(u.devices.engineTelegraph, 0.8f, 1e-5f);
    // A drag from ahead round to astern sets the order as it goes.
    std::uint8_t over = 0;
    int x = hx + 30, y = hy - 30;
    EXPECT_TRUE(window.OnClick(press(x, y), &x, &y, &over));
    x = hx - 40;
    y = hy;
    EXPECT_TRUE(window.OnClick(move(x, y, plat::window::kButtonLeft), &x, &y, &over));
    EXPECT_NEAR(u.devices.engineTelegraph, -0.8f, 1e-5f);
    EXPECT_TRUE(window.OnClick(release(x, y), &x, &y, &over));
    // The hub itself does nothing.
    EXPECT_TRUE(click(window, hx + 3, hy));
    EXPECT_NEAR(u.devices.engineTelegraph, -0.8f, 1e-5f);

    // The course dial: a press south of the centre orders course south.
    x = int(w / 2);
    y = int(h - 80) + 50;
    EXPECT_TRUE(window.OnClick(press(x, y), &x, &y, &over));
    EXPECT_NEAR(u.physics.courseOrder, kPi, 1e-5f);

    // The rows close up: every visible row of switches lies directly on the one below it.
    for (int i = 0; i < unitCount; ++i) {
        if (!gameUnits[i].active) continue;
        window.SelectShip(&i, &step);
        const auto& sw = window.switches;
        float y0 = h - 32;
        if (sw[swThirdFree].visible) {
            EXPECT_EQ(sw[swThirdFree].hitRect.top, y0) << i;
            y0 -= 32;
        }
        if (sw[swTorpedoesFree].visible) {
            EXPECT_EQ(sw[swTorpedoesFree].hitRect.top, y0) << i;
            y0 -= 32;
        }
        if (sw[swGunsFree].visible) {
            EXPECT_EQ(sw[swGunsFree].hitRect.top, y0) << i;
            y0 -= 32;
        }
        if (sw[swAllFree].visible) {
            EXPECT_EQ(sw[swAllFree].hitRect.top, y0) << i;
        }
        EXPECT_EQ(window.logBaseY, int(y0 - 22)) << i;
    }

    // No ship selected, or one past the array: hidden, and nothing is read.
    for (std::int32_t none : {-1, 128, 5000}) {
        window.SelectShip(&none, &step);
        EXPECT_FALSE(window.visible) << none;
        EXPECT_FALSE(click(window, hx + 40, hy)) << none;
    }
}

TEST_F(PanelBattle, TopPanelsSwitchModesSpeedAndMarkersAndFollowTheKeyboard) {
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    const float w = kW, top = -1.0f;
    cGameUIpanelTiming timing;
    cGameUIpanelSquadNav nav;
    timing.Create(dev, &w, &top);
    nav.Create(dev, &w, &top);
    nav.Layout(&w, &top);

    const float savedSpeed = gameSpeed;
    gameSpeed = 3.0f; // none of the six
    timing.SyncState();
    for (const auto& b : timing.speeds)
        EXPECT_FALSE(b.checked);
    std::uint8_t over = 0;
    int x = cx(timing.speeds[5]), y = cy(timing.speeds[5]);
    timing.HandleMouse(press(x, y), &x, &y, &over);
    EXPECT_TRUE(timing.HandleMouse(release(x, y), &x, &y, &over));
    EXPECT_EQ(gameSpeed, 8.0f);
    EXPECT_TRUE(timing.speeds[5].checked);
    gameSpeed = savedSpeed;

    ASSERT_EQ(navigationMode, 0) << "a battle opens on the ship control";
    nav.SyncState();
    EXPECT_FALSE(nav.noPanel.enabled);
    EXPECT_TRUE(nav.shipControl.checked);
    EXPECT_EQ(nav.next.enabled, countLiveOwnShips() > 1);
    x = cx(nav.squadCommand);
    y = cy(nav.squadCommand);
    int stepDir = 0;
    if (nav.squadCommand.enabled) {
        nav.OnClick(press(x, y), &x, &y, &over, &stepDir);
        EXPECT_TRUE(nav.OnClick(release(x, y), &x, &y, &over, &stepDir));
        EXPECT_EQ(navigationMode, 1);
    }
    const std::uint8_t markers = ShowMarkers;
    x = cx(nav.markers);
    y = cy(nav.markers);
    nav.OnClick(press(x, y), &x, &y, &over, &stepDir);
    EXPECT_TRUE(nav.OnClick(release(x, y), &x, &y, &over, &stepDir));
    EXPECT_NE(ShowMarkers, markers);
    EXPECT_EQ(nav.markers.checked, ShowMarkers);
    ShowMarkers = markers;

    // Arcade mode switched on by the keyboard shows the weapon choice, so the panel can open it.
    cGameUIpanelHandWp hand;
    const std::uint8_t arcade = ArcadeMode;
    ArcadeMode = 0;
    const int ax = int(w) - 96, ay = 0;
    hand.CreateAt(dev, &ax, &ay);
    EXPECT_FALSE(hand.weaponChoice.visible);
    ArcadeMode = 1;
    hand.SyncState();
    EXPECT_TRUE(hand.weaponChoice.visible);
    x = cx(hand.weaponChoice);
    y = cy(hand.weaponChoice);
    hand.HandleMouse(press(x, y), &x, &y, &over);
    EXPECT_TRUE(hand.HandleMouse(release(x, y), &x, &y, &over));
    EXPECT_TRUE(hand.nextWeapon.visible);
    ArcadeMode = arcade;
}

// Every top-panel button tells what it does in the language shown, and the stepping buttons name the keys
// the battle steps the selection with (Tab's stand-ins ',' and '.'; '[' and ']' move the camera on board).
TEST_F(PanelBattle, TopPanelTooltipsSayWhatEachButtonDoesInBothLanguages) {
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    const float w = kW, top = -1.0f, zero = 0.0f;
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        SCOPED_TRACE(language ? "English" : "Russian");
        uiLanguage = language;
        loadTextTable();
        cGameUIpanelInfoView info;
        cGameUIpanelSquadNav nav;
        cGameUIpanelTiming timing;
        info.Create(dev, &zero, &top);
        nav.Create(dev, &w, &top);
        timing.Create(dev, &w, &top);
        nav.Layout(&w, &top);
        timing.Layout(&w, &top);
        std::set<std::string> seen;
        int id = 2;
        for (cGameUIdefPanel* panel :
             {static_cast<cGameUIdefPanel*>(&info), static_cast<cGameUIdefPanel*>(&nav),
              static_cast<cGameUIdefPanel*>(&timing)})
            for (const cGameUIbutton* b : panel->buttons) {
                SCOPED_TRACE(id);
                const std::string text = getUIText(id++);
                ASSERT_GE(text.size(), 4u) << "no text of its own";
                EXPECT_TRUE(b->hasTooltip);
                EXPECT_EQ(b->tooltip.rfind(text, 0), 0u) << b->tooltip;
                EXPECT_TRUE(seen.insert(text).second) << "two buttons with one text: " << text;
            }
        EXPECT_EQ(id, 23);
        EXPECT_EQ(nav.previous.tooltip, getUIText(11) + " (',')");
        EXPECT_EQ(nav.next.tooltip, getUIText(16) + " ('.')");

        // A hover over the next button shows its tooltip's yellow ink under the row.
        const bool usable = true;
        info.UpdateButtons(&usable);
        nav.SyncState();
        timing.SyncState();
        std::uint8_t over = 0;
        int stepDir = 0, x = cx(nav.markers), y = cy(nav.markers);
        nav.OnClick(move(x, y), &x, &y, &over, &stepDir);
        clearTo(0xFF1E3A5Fu);
        ASSERT_EQ(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND), plat::S_OK);
        info.Render(sprite.get(), font(false));
        nav.Render(sprite.get(), font(false));
        ASSERT_EQ(sprite->End(), plat::S_OK);
        const auto screen = shoot(language ? "markers_tooltip_en" : "markers_tooltip_ru");
        int yellow = 0;
        for (int yy = 66; yy < 84; ++yy)
            for (int xx = int(nav.previous.hitRect.left); xx < int(nav.previous.hitRect.left) + 200; ++xx) {
                const std::uint32_t p = screen.at(xx, yy);
                yellow += ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) < 80;
            }
        EXPECT_GT(yellow, 30) << "the tooltip under the row";
    }
}

TEST_F(PanelBattle, EveryPanelIsDrawnLegiblyOverTheBattle) {
    ASSERT_TRUE(buildBattle("1904_08_14_Ulsan"));
    const std::int32_t ship = findShip([](const cGameOneUnitData& u) { return u.gunnery.hasGuns != 0; });
    ASSERT_GE(ship, 0);
    gameSquad* q = playerSquad(2);
    ASSERT_NE(q, nullptr);
    const float w = kW, h = kH, top = -1.0f, zero = 0.0f, step = 0.02f;
    constexpr std::uint32_t kSea = 0xFF1E3A5Fu;
    const std::uint8_t arcade = ArcadeMode;
    ArcadeMode = 1;
    handWeapon.BuildList();

    cGameUIpanelInfoView info;
    cGameUIpanelSquadNav nav;
    cGameUIpanelTiming timing;
    cGameUIpanelHandWp hand;
    const int ax = int(w) - 96, ay = 0;
    hand.CreateAt(dev, &ax, &ay);
    info.Create(dev, &zero, &top);
    nav.Create(dev, &w, &top);
    timing.Create(dev, &w, &top);
    nav.Layout(&w, &top);
    timing.Layout(&w, &top);
    const bool usable = true;
    info.UpdateButtons(&usable);
    nav.SyncState();
    timing.SyncState();
    hand.SyncState();
    std::uint8_t over = 0;
    int x = cx(hand.weaponChoice), y = cy(hand.weaponChoice);
    hand.HandleMouse(press(x, y), &x, &y, &over);
    hand.HandleMouse(release(x, y), &x, &y, &over);

    cGameUIunit window;
    window.Create(dev, &w, &h);
    gameUnits[ship].devices.engineTelegraph = 0.6f;
    window.SelectShip(&ship, &step);
    cGameUIsquadCommand squad;
    squad.Create(dev, &w, &h);
    std::int32_t side = q->sideIndex, index = q->index;
    squad.Update(&side, &index, &step);
    x = cx(squad.orders);
    y = cy(squad.orders);
    squad.OnClick(press(x, y), &x, &y, &over);
    squad.OnClick(release(x, y), &x, &y, &over);

    auto drawTop = [&]() {
        ASSERT_EQ(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND), plat::S_OK);
        info.Render(sprite.get(), font(false));
        nav.Render(sprite.get(), font(false));
        timing.Render(sprite.get(), font(false));
        hand.RenderText(sprite.get(), font(false), font(true));
        ASSERT_EQ(sprite->End(), plat::S_OK);
    };
    // The ship control window, and the top panels.
    clearTo(kSea);
    drawTop();
    window.Render(dev, sprite.get(), font(false));
    const auto shipScreen = shoot("ship_control_window");
    // The squadron command panel with its orders open.
    clearTo(kSea);
    drawTop();
    squad.Render(dev, sprite.get(), font(false), font(true));
    const auto squadScreen = shoot("squadron_command_panel");

    // Something of each panel reached the screen where it belongs: pixels other than the sea.
    auto inked = [&](const enginetest::Screen& s, int l, int t, int r, int b) {
        int n = 0;
        for (int yy = t; yy < b; ++yy)
            for (int xx = l; xx < r; ++xx)
                if (channelDistance(s.at(xx, yy) & 0xFFFFFF, kSea & 0xFFFFFF) > 24) ++n;
        return n;
    };
    const int mid = int(w / 2);
    EXPECT_GT(inked(shipScreen, 0, 0, 160, 32), 1000) << "information view";
    EXPECT_GT(inked(shipScreen, mid - 96, 0, mid + 96, 64), 4000) << "navigation and timing";
    EXPECT_GT(inked(shipScreen, int(w) - 192, 0, int(w) - 96, 64), 2000) << "hand weapon";
    EXPECT_GT(inked(shipScreen, mid + 128, int(h) - 160, mid + 256, int(h) - 32), 8000) << "telegraph";
    EXPECT_GT(inked(shipScreen, mid - 80, int(h) - 160, mid + 80, int(h)), 12000) << "course dial";
    EXPECT_GT(inked(shipScreen, 0, int(h) - 96, 96, int(h)), 3000) << "switch rows";
    EXPECT_GT(inked(squadScreen, 0, int(h) - 32 * q->count, 384, int(h)), 32 * 32 * q->count) << "ship rows";
    ArcadeMode = arcade;
}

} // namespace
