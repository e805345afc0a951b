// The HUD as a player reads it: a battle of two Mikasas against one enemy put together on the battle set-up
// screen, played through the game's own message loop with input posted to the window layer's queue, in
// English and then, after the language is switched on the main menu, in Russian. Each page (F1 to F4) and
// the ship control window show their texts apart; F4 over Mikasa's belt names its make and thickness; the
// crew row drops when the hand weapon's shells kill men aboard; the message log keeps to its corner, clear
// of the page and the squadron panel's buttons; the hand weapon's line, the ship's type and nation, the
// panels' tooltips and the telegraph's dial are in the language chosen.
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cHitList.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cUnitCrew.h"
#include "common/ships/cUnitDeviceVisual.h"
#include "common/ships/cUnitPhisic.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/ui/gameHandWeapon.h"
#include "game/ui/gameScreenChooseSet.h"
#include "game/ui/gameScreenMainMenu.h"
#include "platform/base/Random.h"
#include "platform/dx/Image.h"
#include "platform/window/Window.h"
#include "tests/app/FixedStepClock.h"
#include "tests/app/GameWithBattle.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/engine/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dx = plat::dx;
using plat::window::Key;
using plat::window::Message;
using plat::window::MessageKind;

namespace {

// The game with a frame counter that ends its message loop after the frames asked for, and that keeps what
// one frame drew: its texts and, on request, its picture. After each frame the test's clock moves on by a
// step, so the next pass of the loop has time to move the world by (the loop skips a pass on which none
// passed) and every frame is the same step of game time, however long the machine took to draw it.
class countedGame : public cAppGame {
  public:
    plat::HRESULT RenderFrame() override {
        if (recordTexts) gameD3Dfont::recordDrawnTexts(&texts);
        const plat::HRESULT hr = cAppGame::RenderFrame();
        if (recordTexts) {
            gameD3Dfont::recordDrawnTexts(nullptr);
            recordTexts = false;
        }
        if (!picture.empty()) {
            std::vector<std::uint32_t> px;
            std::uint32_t w = 0, h = 0;
            if (device && plat::SUCCEEDED(device->ReadBackBuffer(px, w, h))) {
                enginetest::saveScreenshotPixels(px, w, h, picture);
                pixels = std::move(px), pixelsWidth = w;
            }
            picture.clear();
        }
        if (clock) clock->advance();
        if (framesLeft > 0 && --framesLeft == 0) plat::window::postQuitMessage(0);
        return hr;
    }
    const gametest::FixedStepClock* clock = nullptr;
    int framesLeft = 0;
    bool recordTexts = false;
    std::vector<drawnTextBox> texts;
    std::string picture;
    std::vector<std::uint32_t> pixels;
    std::uint32_t pixelsWidth = 0;
};

// Two texts drawn over each other: their boxes meet across more than a pixel and over more than half the
// lower one's height (rows of a page lie closer than a font's full line height; those are not over each
// other). The same text drawn twice within two pixels is one text with its effect.
bool overEachOther(const drawnTextBox& a, const drawnTextBox& b) {
    if (a.text == b.text && std::fabs(a.left - b.left) <= 2.0f && std::fabs(a.top - b.top) <= 2.0f) return false;
    const float across = std::min(a.right, b.right) - std::max(a.left, b.left);
    const float down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    const float lower = std::min(a.bottom - a.top, b.bottom - b.top);
    return across > 1.0f && down > 0.5f * lower;
}

std::vector<std::string> textsOverTexts(const std::vector<drawnTextBox>& texts) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (overEachOther(texts[i], texts[j]))
                out.push_back("\"" + texts[i].text + "\" and \"" + texts[j].text + "\" at " +
                              std::to_string(int(texts[i].left)) + "," + std::to_string(int(texts[i].top)));
    return out;
}

class HudPages : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("hud-main", std::initializer_list<const char*>{"models", "data", "effects", "scens",
                                                                          "datasea"});
        app = gametest::startGame<countedGame>(1600, 900);
        ASSERT_NE(app, nullptr);
        game = static_cast<countedGame*>(app.get());
        game->clock = &clock;
        // The first frame's step.
        clock.advance();
    }
    void TearDown() override {
        gameD3Dfont::recordDrawnTexts(nullptr);
        gametest::closeGame(app);
        mainFolder.reset();
    }

    // --- the player's hands: messages queued for the game's own loop ---
    void post(MessageKind kind, Key key = Key::Unknown, int x = -1, int y = -1) {
        Message m;
        m.kind = kind;
        m.key = key;
        m.x = x < 0 ? pointerX : x;
        m.y = y < 0 ? pointerY : y;
        if (kind == MessageKind::ButtonDown || kind == MessageKind::ButtonUp) m.button = plat::window::kButtonLeft;
        plat::window::postMessage(m);
    }
    void press(Key key, Key held = Key::Unknown) {
        if (held != Key::Unknown) post(MessageKind::KeyDown, held);
        post(MessageKind::KeyDown, key);
        post(MessageKind::KeyUp, key);
        if (held != Key::Unknown) post(MessageKind::KeyUp, held);
    }
    void moveTo(int x, int y) {
        pointerX = x, pointerY = y;
        post(MessageKind::MouseMove);
    }
    void clickAt(int x, int y) {
        moveTo(x, y);
        post(MessageKind::ButtonDown);
        post(MessageKind::ButtonUp);
    }
    void clickOn(const cGameUIbutton& b) {
        clickAt(int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2));
    }

    // --- the game's loop: it takes the queued input, then draws the frames asked for ---
    void frames(int n) {
        game->framesLeft = n;
        app->Run();
    }
    // Frames until the condition holds; false when it did not within the limit.
    bool until(const std::function<bool()>& done, int limit) {
        for (int k = 0; k < limit && !done(); ++k)
            frames(1);
        return done();
    }
    // Frames until the hand weapon has reloaded (a second of game time); what was waited for when not.
    ::testing::AssertionResult reloaded() {
        const int limit = clock.framesFor(gameHandWeapon::kReloadSeconds) + 2;
        if (until([] { return handWeapon.reloadTime == 0.0f; }, limit)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the hand weapon did not reload in " << limit << " frames (" << handWeapon.reloadTime << " s left)";
    }
    std::vector<drawnTextBox> textsOfAFrame(const std::string& picture = "") {
        game->recordTexts = true;
        game->texts.clear();
        game->picture = picture;
        frames(1);
        return game->texts;
    }
    static bool shown(const std::vector<drawnTextBox>& texts, const std::string& text) {
        return std::any_of(texts.begin(), texts.end(), [&](const drawnTextBox& t) { return t.text == text; });
    }
    static const drawnTextBox* findText(const std::vector<drawnTextBox>& texts,
                                        const std::function<bool(const drawnTextBox&)>& wanted) {
        for (const drawnTextBox& t : texts)
            if (wanted(t)) return &t;
        return nullptr;
    }

    // --- the way into a battle of two Mikasas (a squadron) against a ship of another nation ---
    void battleOfMikasa() {
        auto* menu = dynamic_cast<gameScreenMainMenu*>(app->mainMenuScreen.get());
        ASSERT_NE(menu, nullptr);
        clickOn(menu->entries[gameScreenMainMenu::BattleSetup]);
        ASSERT_TRUE(until([&] { return app->showBattleSetup != 0; }, 20)) << "no battle set-up";
        auto* setup = dynamic_cast<gameScreenChooseSet*>(app->battleSetupScreen.get());
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->laidOut);
        const uiRect& list = setup->availableList.listArea;
        moveTo(int(list.left + list.right) / 2, int(list.top) + 20);
        frames(1);
        auto chosenType = [&]() -> const unitTechData* {
            const std::int32_t sel = setup->availableSel;
            if (sel < 0 || sel >= std::int32_t(setup->availableShips.size())) return nullptr;
            return &unitTechLib.get(setup->availableShips[std::size_t(sel)]);
        };
        auto chooseWith = [&](const std::function<bool(const unitTechData&)>& wanted) {
            for (std::size_t k = 0; k <= setup->availableShips.size(); ++k) {
                const unitTechData* t = chosenType();
                if (t && wanted(*t)) return true;
                press(Key::Down);
                frames(1);
            }
            return false;
        };
        ASSERT_TRUE(chooseWith([](const unitTechData& t) { return t.fileName.find("Mikasa") != std::string::npos; }))
            << "Mikasa is not offered";
        const std::uint8_t japan = chosenType()->nationId;
        press(Key::Left);
        press(Key::Left);
        ASSERT_TRUE(chooseWith([&](const unitTechData& t) { return t.nationId != japan && t.mountCount > 0; }));
        press(Key::Right);
        frames(1);
        ASSERT_EQ(setup->playerShips.size(), 2u);
        ASSERT_EQ(setup->enemyShips.size(), 1u);
        clickOn(setup->startButton);
        frames(1);
        ASSERT_TRUE(app->showLoading || app->loaderRunning() || app->fadeState != 0) << "the start led nowhere";
        ASSERT_EQ(gametest::frameIntoBattle(*app, clock, [&] { frames(1); }, 600.0), "");
        ASSERT_TRUE(app->battleReady) << "the battle did not start";
        // The loading thread draws on the one random sequence as it likes; from here on it is this case's.
        plat::seedRandom(1905);
        // The battle opens on the squadron's leader.
        mikasa = app->focusedUnit;
        ASSERT_GE(mikasa, 0);
        ASSERT_EQ(gameUnits[mikasa].side, playerSide);
        ASSERT_NE(unitTechLib.get(gameUnits[mikasa].techDataIndex).fileName.find("Mikasa"), std::string::npos);
        // The ship control window, and the markers off so that only the pages, panels and log draw texts.
        if (navigationMode != 0) press(Key::F11);
        if (ShowMarkers) press(Key::F9);
        frames(2);
        ASSERT_EQ(navigationMode, 0);
    }

    // The battle left by Esc and the question's yes.
    void leaveBattle() {
        press(Key::Escape);
        frames(1);
        ASSERT_TRUE(app->messageBox.isOpen());
        clickOn(app->messageBox.button252);
        ASSERT_TRUE(until([&] { return app->showMainMenu != 0; }, 50)) << "not back on the main menu";
    }

    // A point of the screen whose pick ray meets a part of the ship that the test accepts, with the parts
    // the game asks for in the shown sub-mode; tried over the ship's box on the screen from its middle out.
    std::optional<std::pair<int, int>> pointOver(int ship, bool visuals, bool mountsOnly, bool mountsAll,
                                                 const std::function<bool(const hitRecord&)>& wanted) {
        return pointWhere(ship, visuals, mountsOnly, mountsAll, [&](const cHitList& parts) {
            for (int r = 0; r < parts.count; ++r)
                if (wanted(parts[r])) return true;
            return false;
        });
    }
    // The same for a test of all the parts along the ray.
    std::optional<std::pair<int, int>> pointWhere(int ship, bool visuals, bool mountsOnly, bool mountsAll,
                                                  const std::function<bool(const cHitList&)>& wanted) {
        cGameOneUnitData& u = gameUnits[ship];
        const float W = float(app->backBufferDesc.width), H = float(app->backBufferDesc.height);
        float x0 = W, x1 = 0, y0 = H, y1 = 0;
        const float* b = u.boundingBox;
        for (int c = 0; c < 8; ++c) {
            const dx::Vector4 p =
                dx::Vec3Transform(dx::Vector3{b[c & 1 ? 3 : 0], b[c & 2 ? 4 : 1], b[c & 4 ? 5 : 2]}, gameCamera.viewProj);
            if (p.w <= 0) continue;
            const float sx = (p.x / p.w * 0.5f + 0.5f) * W, sy = (0.5f - p.y / p.w * 0.5f) * H;
            x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
        x0 = std::max(x0, 300.0f), x1 = std::min(x1, W - 300.0f), y0 = std::max(y0, 200.0f),
        y1 = std::min(y1, H - 200.0f);
        std::vector<std::pair<int, int>> points;
        for (float y = y0; y <= y1; y += 5.0f)
            for (float x = x0; x <= x1; x += 7.0f)
                points.emplace_back(int(x), int(y));
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        std::sort(points.begin(), points.end(), [&](const auto& a, const auto& c) {
            return std::hypot(a.first - cx, a.second - cy) < std::hypot(c.first - cx, c.second - cy);
        });
        cHitList found;
        const float length = 1000.0f;
        for (const auto& [x, y] : points) {
            dx::Vector3 direction, origin;
            gameCamera.GetPickRay(direction, origin, float(x), float(y));
            rayOrigin = origin, rayDirection = direction;
            found.clear();
            u.intersectRayParts(&length, &direction, &origin, &found, &visuals, &mountsOnly, &mountsAll);
            if (wanted(found)) return std::make_pair(x, y);
        }
        return std::nullopt;
    }

    // A screen point whose ray strikes the ship's hull within a few metres of a living man standing at one
    // of her device models.
    std::optional<std::pair<int, int>> pointNearMen(int ship) {
        const cGameOneUnitData& u = gameUnits[ship];
        return pointWhere(ship, false, false, false, [&](const cHitList& parts) {
            if (parts.count == 0) return false;
            const dx::Vector3 struck = rayOrigin + dx::Vec3Normalize(rayDirection) * parts[0].distance;
            for (const cUnitDeviceVisual& v : u.deviceVisuals)
                for (const cUnitCrewSlot& slot : v.crewSlots)
                    if (u.crew.isAlive(slot.member) &&
                        dx::Vec3Length(dx::Vector3{slot.matrix[12], slot.matrix[13], slot.matrix[14]} - struck) < 4.0f)
                        return true;
            return false;
        });
    }

    // The page's text at the first figure of the crew row: the men alive.
    int crewAlive(const std::vector<drawnTextBox>& texts) {
        const std::string label = getUIText(89) + " (" + getUIText(186) + "):";
        const drawnTextBox* l = findText(texts, [&](const drawnTextBox& t) { return t.text == label; });
        if (!l) return -1;
        const drawnTextBox* v = findText(texts, [&](const drawnTextBox& t) { return t.top == l->top && t.left > l->right; });
        return v ? std::atoi(v->text.c_str()) : -1;
    }

    // How far the drawn telegraph dial's words lie from those of the dial cell at (cellX, cellY) of the
    // control atlas: the mean difference of the colour channels over the band of its ahead and astern words.
    double telegraphDifference(float cellX, float cellY) {
        dx::Image atlas;
        if (!dx::loadImageFile(std::string(TESSARIN_MAIN_DIR) + "models/UI/textures/ctrl_shp.tga", atlas))
            return 1e9;
        const int hubX = int(app->backBufferDesc.width) / 2 + 192, hubY = int(app->backBufferDesc.height) - 96;
        double sum = 0;
        int n = 0;
        for (int y = 70; y < 86; ++y)
            for (int x = 10; x < 118; ++x) {
                const std::uint32_t p = game->pixels[std::size_t(hubY - 64 + y) * game->pixelsWidth +
                                                     std::size_t(hubX - 64 + x)];
                const std::uint8_t* a =
                    &atlas.levels[0].bytes[(std::size_t(cellY + y) * atlas.width + std::size_t(cellX + x)) * 4];
                sum += std::abs(int((p >> 16) & 255) - a[0]) + std::abs(int((p >> 8) & 255) - a[1]) +
                       std::abs(int(p & 255) - a[2]);
                ++n;
            }
        return sum / double(3 * n);
    }

    // F4 over her belt amidships: the plate's kind, thickness and make on one row of the page.
    void beltRow(const std::string& kind, const std::string& thickness, const std::string& make,
                 const std::string& picture) {
        press(Key::F4);
        frames(2);
        ASSERT_EQ(unitStateView, 1);
        const auto belt = pointOver(mikasa, false, false, true, [](const hitRecord& r) {
            return r.frameType == 7 && r.subType == 1 && r.armourClass != 0 &&
                   std::lround(r.armourThickness) == 229;
        });
        ASSERT_TRUE(belt) << "no point over her 229 mm belt";
        moveTo(belt->first, belt->second);
        frames(3);
        const std::vector<drawnTextBox> texts = textsOfAFrame(picture);
        // The plates along the ray each have a row; one of them is this belt's.
        auto onRowOf = [&](const drawnTextBox& row, const std::string& text) {
            return findText(texts, [&](const drawnTextBox& b) { return b.top == row.top && b.text == text; });
        };
        const drawnTextBox* row = findText(texts, [&](const drawnTextBox& b) {
            return b.text == kind && onRowOf(b, thickness) && onRowOf(b, make);
        });
        EXPECT_NE(row, nullptr) << "F4 lists no row \"" << kind << "\", \"" << thickness << "\", \"" << make << "\"";
        press(Key::F4);
        frames(1);
    }

    // Full ahead with her course order half round to port: she heels in the turn while the pages are read
    // (a heel's side is their widest row). The battle runs eight times as fast until she heels.
    void heelingInATurn() {
        const cGameOneUnitData& u = gameUnits[mikasa];
        press(Key::Up, Key::LeftShift);
        for (int k = 0; k < 4; ++k)
            press(Key::Left, Key::LeftShift);
        for (int k = 0; k < 3; ++k)
            press(Key::Home, Key::LeftControl);
        frames(1);
        ASSERT_EQ(gameSpeed, 8.0f);
        const float degrees = 180.0f / 3.14159265f;
        const int limit = clock.framesFor(120.0 / 8.0);
        auto heel = [&] { return std::fabs(u.rotationAngles.z * degrees); };
        int waited = 0;
        for (; waited < limit && heel() < 1.0f; ++waited)
            frames(1);
        const bool heeled = heel() >= 1.0f;
        std::printf("heel in the turn: %.2f degrees after %d frames\n", double(heel()), waited);
        for (int k = 0; k < 3; ++k)
            press(Key::End, Key::LeftControl);
        frames(1);
        ASSERT_EQ(gameSpeed, 1.0f);
        ASSERT_TRUE(heeled) << "she did not heel a degree in a turn at full speed in " << limit << " frames";
    }

    // Every page of the unit-state view with the pointer over a part it names, and the battle view with the
    // ship control window: no text drawn over another, each pictured.
    void pagesApart(const std::string& lang) {
        ASSERT_NO_FATAL_FAILURE(heelingInATurn());
        struct page {
            Key key;
            const char* name;
            bool visuals, mountsOnly, mountsAll;
            std::function<bool(const hitRecord&)> wanted;
        };
        const page pages[] = {
            {Key::F1, "rooms", false, false, false, [](const hitRecord& r) { return r.frameType == 4; }},
            {Key::F2, "mounts", false, true, false, [](const hitRecord& r) { return r.mountIndex >= 0; }},
            {Key::F3, "machinery", true, false, false,
             [](const hitRecord& r) { return r.visualIndex >= 0 || r.frameType == 5; }},
            {Key::F4, "armour", false, false, true,
             [](const hitRecord& r) { return r.frameType == 7 && r.armourClass != 0; }},
        };
        for (const page& p : pages) {
            SCOPED_TRACE(lang + " " + p.name);
            // Four points more to port: she keeps turning, and heels, while the pages are read.
            press(Key::Left, Key::LeftShift);
            press(p.key);
            frames(2);
            ASSERT_EQ(unitStateView, 1);
            const auto at = pointOver(mikasa, p.visuals, p.mountsOnly, p.mountsAll, p.wanted);
            ASSERT_TRUE(at) << "no part of the page's kind under any point of the ship";
            moveTo(at->first, at->second);
            frames(3);
            const std::vector<drawnTextBox> texts = textsOfAFrame(lang + "_" + p.name);
            EXPECT_GT(texts.size(), 30u);
            for (const drawnTextBox& b : texts)
                if (b.text.find(getUIText(136)) != std::string::npos ||
                    b.text.find(getUIText(137)) != std::string::npos)
                    heels.push_back(b.text);
            for (const std::string& o : textsOverTexts(texts))
                ADD_FAILURE() << "text over text: " << o;
            press(p.key);
            frames(1);
            ASSERT_EQ(unitStateView, 0);
        }
        moveTo(800, 300);
        frames(3);
        const std::vector<drawnTextBox> texts = textsOfAFrame(lang + "_ship_control");
        for (const std::string& o : textsOverTexts(texts))
            ADD_FAILURE() << lang << " ship control window: text over text: " << o;
    }

    // Each frame an eighth of a second of the game's clock, however long it takes to draw. The game reads
    // the clock in single precision: an eighth is held exactly at any reading, so every frame's step is the
    // same whether the loading took few frames or many, and so is every run.
    gametest::FixedStepClock clock{0.125};
    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
    countedGame* game = nullptr;
    int pointerX = 800, pointerY = 450;
    // The pick ray pointWhere tries last.
    dx::Vector3 rayOrigin, rayDirection;
    int mikasa = -1;
    // The heels the pages showed (a heel's side runs longest into the trim beside it).
    std::vector<std::string> heels;
};

TEST_F(HudPages, APlayerReadsEveryPageOfMikasaInEnglishAndInRussian) {
    // From the splash to the main menu by a key; the game starts in English.
    press(Key::Space);
    ASSERT_TRUE(until([&] { return app->showMainMenu != 0; }, 50)) << "no main menu after the splash";
    ASSERT_EQ(uiLanguage, 1);
    ASSERT_NO_FATAL_FAILURE(battleOfMikasa());
    cGameOneUnitData& u = gameUnits[mikasa];
    const unitTechData& t = unitTechLib.get(u.techDataIndex);

    std::vector<drawnTextBox> texts = textsOfAFrame("en_battle");
    EXPECT_TRUE(shown(texts, "battleship, Japan")) << "the type and nation line";
    // The hand weapon's line: the chosen barrel and shell in English.
    const barrelRec& barrel = weaponLib.getBarrel(handWeapon.weaponType);
    ASSERT_FALSE(barrel.usableShells.empty());
    auto chosenShell = [&]() -> const shellRec& {
        const std::size_t k = std::min<std::size_t>(handWeapon.shellIndex, barrel.usableShells.size() - 1);
        return weaponLib.getShell(std::uint32_t(barrel.usableShells[k]));
    };
    const std::string englishLine = barrel.name() + " " + chosenShell().name();
    EXPECT_TRUE(shown(texts, englishLine)) << englishLine;
    EXPECT_LT(telegraphDifference(0, 0), telegraphDifference(128, 320)) << "the telegraph's words in English";

    // The crew row: all hands, then fewer after the hand weapon's shells burst among the men at her mounts
    // and devices.
    const int crew = crewAlive(texts);
    ASSERT_GT(crew, 0) << "no crew row";
    EXPECT_EQ(crew, u.crew.complement) << "all her men are alive at the start";
    // A shell that bursts where it strikes (Shift+O steps the hand weapon's shell), not an armour-piercing one.
    for (std::size_t k = 0; k < barrel.usableShells.size() && chosenShell().kind == 3; ++k) {
        press(Key::O, Key::LeftShift);
        frames(1);
    }
    ASSERT_NE(chosenShell().kind, 3) << "the gun has no shell that bursts on striking";
    const std::string englishChosen = barrel.name() + " " + chosenShell().name();
    int alive = crew;
    for (int shot = 0; shot < 20 && alive >= crew; ++shot) {
        // Each shot once the weapon has reloaded, aimed again as she moves where it strikes by men standing
        // at one of her device models.
        ASSERT_TRUE(reloaded());
        const auto at = pointNearMen(mikasa);
        ASSERT_TRUE(at) << "no man aboard by her hull on the screen at shot " << shot << ", " << alive << " alive";
        moveTo(at->first, at->second);
        press(Key::Space);
        // The shell's flight and burst, and the page built again after it (about once a second): only then
        // does the row show what the shot did.
        until([&] { return (alive = crewAlive(textsOfAFrame())) < crew; }, clock.framesFor(2.0));
    }
    std::printf("hand weapon shots at men aboard: %zu log entries\n", gameHistory.allEntries().size());
    EXPECT_LT(alive, crew) << "the crew row never dropped";
    EXPECT_GT(alive, 0);
    std::printf("crew row: %d alive of %d after the hand weapon's shots\n", alive, crew);

    // More shots into her hull, each once the weapon has reloaded and aimed again as she moves: the log
    // keeps to a quarter of the screen, below the page, and none of it behind the squadron panel's buttons.
    const float row = 9.0f * uiTextScale, quarter = 0.25f * float(app->backBufferDesc.height);
    for (int shot = 0; shot < 30 && gameHistory.lines().size() < 8; ++shot) {
        ASSERT_TRUE(reloaded());
        const auto hull =
            pointOver(mikasa, false, false, false, [](const hitRecord& r) { return r.frameType == 4; });
        ASSERT_TRUE(hull) << "no point over her hull";
        moveTo(hull->first, hull->second);
        press(Key::Space);
        frames(1);
    }
    std::printf("the message log holds %zu entries, %zu shown\n", gameHistory.allEntries().size(),
                gameHistory.lines().size());
    press(Key::F11);
    frames(2);
    ASSERT_EQ(navigationMode, 1);
    texts = textsOfAFrame("en_log_squadron");
    const std::vector<historyLine> log = gameHistory.lines();
    ASSERT_FALSE(log.empty());
    float pageBottom = 0.0f;
    for (const drawnTextBox& b : texts)
        if (b.left < 20.0f && b.top < 400.0f) pageBottom = std::max(pageBottom, b.top + row);
    std::vector<const cGameUIbutton*> buttons = {&app->squadCommand.orders, &app->squadCommand.orderedSpeed};
    for (const auto& r : app->squadCommand.rows)
        for (const cGameUIbutton* b : {&r.formation, &r.name, &r.select, &r.ahead, &r.remove})
            buttons.push_back(b);
    for (const cGameUIbutton& b : app->squadCommand.targetModes)
        buttons.push_back(&b);
    for (const cGameUIbutton& b : app->squadCommand.turns)
        buttons.push_back(&b);
    int logLines = 0;
    for (const drawnTextBox& b : texts) {
        if (std::none_of(log.begin(), log.end(), [&](const historyLine& l) { return l.text == b.text; })) continue;
        ++logLines;
        EXPECT_GE(b.top, pageBottom) << "a log line on the page: " << b.text;
        for (const cGameUIbutton* button : buttons) {
            const uiRect& r = button->hitRect;
            EXPECT_FALSE(button->visible && b.bottom > r.top && b.top < r.bottom && b.right > r.left &&
                         b.left < r.right)
                << "a button over the log line \"" << b.text << "\"";
        }
    }
    EXPECT_GT(logLines, 3);
    for (const historyLine& l : log)
        EXPECT_GE(l.y, float(app->squadCommand.logBaseY) - quarter - row) << "past a quarter: " << l.text;
    press(Key::F11);
    frames(2);
    ASSERT_EQ(navigationMode, 0);

    // The statistics page (Ctrl+F9) counts the meshes the battle holds.
    press(Key::F9, Key::LeftControl);
    frames(3);
    texts = textsOfAFrame("en_statistics");
    const drawnTextBox* libs =
        findText(texts, [](const drawnTextBox& b) { return b.text == "libs cnt (ssm / tex)"; });
    ASSERT_NE(libs, nullptr);
    const drawnTextBox* counts =
        findText(texts, [&](const drawnTextBox& b) { return b.top == libs->top && b.left > libs->left; });
    ASSERT_NE(counts, nullptr);
    EXPECT_GT(std::atoi(counts->text.c_str()), 0) << counts->text;
    press(Key::F9, Key::LeftControl);
    frames(1);

    ASSERT_NO_FATAL_FAILURE(beltRow("belt", "|   229 mm", "|   krupp", "en_armour_belt"));
    ASSERT_NO_FATAL_FAILURE(pagesApart("en"));

    // The rooms page with the pointer on a gun's barrel in front of her hull: its tooltip names what lies in
    // the hull there, never the barrel.
    press(Key::F1);
    frames(2);
    // The point is one where the first of the hull's parts along the ray (the tooltip names that one) is a
    // room she has: some room frames of her model are none of her compartments and name nothing.
    std::string barrelTitle, roomTitle;
    const auto gun = pointWhere(mikasa, false, false, true, [&](const cHitList& parts) {
        roomTitle.clear();
        for (int r = 0; r < parts.count && roomTitle.empty(); ++r) {
            const hitRecord& h = parts[r];
            if (h.mountIndex >= 0 || h.visualIndex >= 0) continue;
            if (h.frameType == 5 && !isStructureDeviceKind(h.subType)) return false;
            if (h.frameType != 4) continue;
            const auto& rooms = u.physics.compartments;
            if (std::none_of(rooms.begin(), rooms.end(), [&](const cUnitCompartment& c) {
                    return c.kind == h.compartmentKind && c.number == h.linkNumber;
                }))
                return false;
            roomTitle = std::string(getCompartmentKindName(h.compartmentKind)) + " " + getUIText(203) + " " +
                        std::to_string(h.linkNumber + 1);
        }
        for (int r = 0; r < parts.count && !roomTitle.empty(); ++r) {
            const hitRecord& b = parts[r];
            if (b.mountIndex < 0 || b.frameType != 5 || isStructureDeviceKind(b.subType)) continue;
            barrelTitle = getUIText(203) + " " + getDeviceKindName(b.subType) + " " + std::to_string(b.linkNumber + 1);
            return true;
        }
        return false;
    });
    ASSERT_TRUE(gun) << "no gun's barrel before a room of her hull on the screen";
    std::printf("rooms page: the pointer at %d,%d over \"%s\" and \"%s\"\n", gun->first, gun->second,
                barrelTitle.c_str(), roomTitle.c_str());
    moveTo(gun->first, gun->second);
    frames(3);
    texts = textsOfAFrame("en_rooms_over_a_gun");
    EXPECT_FALSE(shown(texts, barrelTitle)) << barrelTitle;
    EXPECT_NE(findText(texts, [&](const drawnTextBox& b) {
                  return b.left >= float(gun->first) && b.top < float(gun->second) && b.top > float(gun->second) - 60;
              }),
              nullptr)
        << "no tooltip at the pointer";
    EXPECT_TRUE(shown(texts, roomTitle)) << "the tooltip does not name the room: " << roomTitle;
    press(Key::F1);
    frames(1);

    // Back to the main menu, Russian chosen by its flag, and the same battle again.
    ASSERT_NO_FATAL_FAILURE(leaveBattle());
    auto* menu = dynamic_cast<gameScreenMainMenu*>(app->mainMenuScreen.get());
    ASSERT_NE(menu, nullptr);
    clickOn(menu->russian);
    frames(2);
    ASSERT_EQ(uiLanguage, 0);
    ASSERT_NO_FATAL_FAILURE(battleOfMikasa());
    // The panels made before the switch speak Russian too: the tooltip of the unit-state view's button.
    const uiRect& button = app->panelInfoView.stateView.hitRect;
    moveTo(int(button.left + button.right) / 2, int(button.top + button.bottom) / 2);
    frames(2);
    texts = textsOfAFrame("ru_tooltip");
    EXPECT_TRUE(shown(texts, getUIText(2) + " ('F1')")) << "the tooltip in Russian";
    moveTo(800, 300);
    frames(2);
    texts = textsOfAFrame("ru_battle");
    const std::string typeLine =
        std::string(getShipTypeName(t.shipType)) + ", " + getNationName(t.nationId);
    EXPECT_NE(typeLine, "battleship, Japan");
    EXPECT_TRUE(shown(texts, typeLine)) << "the type and nation line in Russian";
    const barrelRec& now = weaponLib.getBarrel(handWeapon.weaponType);
    const std::string russianLine = now.name() + " " + chosenShell().name();
    EXPECT_NE(russianLine, englishChosen);
    EXPECT_TRUE(shown(texts, russianLine)) << "the hand weapon's line in Russian";
    EXPECT_LT(telegraphDifference(128, 320), telegraphDifference(0, 0)) << "the telegraph's words in Russian";
    const std::string kindRu = getArmorKindName(1), makeRu = getArmorMakeName(7);
    EXPECT_NE(kindRu, "belt");
    ASSERT_NO_FATAL_FAILURE(
        beltRow(kindRu, "|   229 " + getUIText(188), "|   " + makeRu, "ru_armour_belt"));
    ASSERT_NO_FATAL_FAILURE(pagesApart("ru"));
    EXPECT_FALSE(heels.empty()) << "she never heeled while the pages were read";
    std::printf("heels shown on the pages: %zu\n", heels.size());
}

} // namespace
