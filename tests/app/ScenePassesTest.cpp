// The battle scene's passes, each judged in the picture it draws: the reflection, the refraction, the foam
// and the shadow map read back from their targets, the shells and the unit-state view from the back
// buffer. The Ulsan battle is loaded once through the game's own menus and loader.
#include "common/core/CD3DApplication.h"
#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/libTex.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/app/frameRateText.h"
#include "platform/base/Clock.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"
#include "platform/window/MessageBox.h"
#include "tests/app/ScratchMainFolder.h"
#include "tests/app/GameWithBattle.h"
#include "tests/engine/Screenshots.h"
#include "tests/gunnery/GunneryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace dx = plat::dx;
namespace gfx = plat::gfx;

namespace {

// A picture as 0xAARRGGBB rows, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const {
        return px[std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(width) +
                  std::size_t(std::clamp(x, 0, width - 1))];
    }
    // Pixels of the (2r+1)^2 box around (x, y) that pass the test.
    template <class F> int count(int x, int y, int r, F&& f) const {
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                n += f(at(x + dx, y + dy)) ? 1 : 0;
        return n;
    }
};

double luma(std::uint32_t p) {
    return 0.299 * double((p >> 16) & 0xff) + 0.587 * double((p >> 8) & 0xff) + 0.114 * double(p & 0xff);
}
bool drawnOn(std::uint32_t p) {
    return (p >> 24) != 0;
}

class ScenePasses : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!plat::window::initVideo()) GTEST_SKIP() << "no display";
        mainFolder.emplace("passes-main", std::initializer_list<const char*>{"models", "data", "effects",
                                                                             "scens", "datasea"});
        // Small enough that the software rasterizer keeps up with the sanitizers.
        app = gametest::startGame(960, 540);
        ASSERT_NE(app, nullptr);
        ShowFog = ShowParticles = ShowReflection = ShowShadow = 1;
        ShowSubheight = 0;
        ASSERT_EQ(gametest::loadBattle(*app, "1904_08_14_Ulsan", clock, 900.0), "");
        // The free camera (F8): the view stays where each case puts it instead of framing the player's ship.
        if (gameCamera.lookAtFocused) press(plat::window::Key::F8);
        ASSERT_EQ(gameCamera.lookAtFocused, 0);
        ASSERT_TRUE(seaPlane.initialised);
    }
    void TearDown() override {
        unitStateView = 0;
        seaVisible = 1;
        gametest::closeGame(app);
        gameSide::resetAll();
        mainFolder.reset();
    }

    // A key pressed and released through the game's own message handler, with Ctrl held around it.
    void press(plat::window::Key key, bool ctrl = false, bool shift = false) {
        auto send = [&](plat::window::MessageKind kind, plat::window::Key k) {
            plat::window::Message m;
            m.kind = kind;
            m.key = k;
            app->HandleWindowMessage(m);
        };
        using plat::window::Key;
        using plat::window::MessageKind;
        if (shift) send(MessageKind::KeyDown, Key::LeftShift);
        if (ctrl) send(MessageKind::KeyDown, Key::LeftControl);
        send(MessageKind::KeyDown, key);
        send(MessageKind::KeyUp, key);
        if (ctrl) send(MessageKind::KeyUp, Key::LeftControl);
        if (shift) send(MessageKind::KeyUp, Key::LeftShift);
    }
    // The battle paused or running at its own pace, by the Pause key.
    void pause(bool on) {
        if ((gameSpeed == 0.0f) != on) press(plat::window::Key::Pause);
        ASSERT_EQ(gameSpeed, on ? 0.0f : 1.0f);
    }

    // The camera abeam of the ship at the distance and height, looking at its waterline; kept there
    // however far the ship goes.
    void lookAt(int ship, float distance, float height) {
        const cGameOneUnitData& u = gameUnits[ship];
        const float course = u.physics.heading;
        const dx::Vector3 across{std::cos(course), 0, -std::sin(course)};
        gameCamera.SetView(u.position + across * distance + dx::Vector3(0, height, 0), u.position, {0, 1, 0});
    }

    // One tick of the game: a tenth of a second, however long the last drawing took.
    void step() {
        clock.advance();
        app->FrameMove();
    }

    // One frame of the game (tick and render); the back buffer holds it until the next present.
    Picture frame(bool tick = true) {
        if (tick) step();
        app->RenderFrame();
        Picture p;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(app->device->ReadBackBuffer(p.px, w, h), plat::D3D_OK);
        p.width = int(w);
        p.height = int(h);
        return p;
    }

    // A render target of the texture library read back.
    Picture target(int handle, gfx::Format format = gfx::FMT_A8R8G8B8) {
        Picture p;
        gfx::Texture* texture = texLib.getTexture(handle);
        if (!texture) {
            ADD_FAILURE() << "no target " << handle;
            return p;
        }
        gfx::Surface *level = nullptr, *copy = nullptr;
        texture->GetSurfaceLevel(0, &level);
        gfx::SurfaceDesc desc;
        level->GetDesc(&desc);
        app->device->CreateOffscreenPlainSurface(desc.width, desc.height, format, &copy);
        EXPECT_EQ(app->device->GetRenderTargetData(level, copy), plat::D3D_OK);
        p.width = int(desc.width);
        p.height = int(desc.height);
        p.px.resize(std::size_t(p.width) * std::size_t(p.height));
        std::memcpy(p.px.data(), copy->memory().data(), std::min(copy->memory().size(), p.px.size() * 4));
        copy->Release();
        level->Release();
        return p;
    }

    // Where a world point lands in a picture of the given size through the view-projection.
    static bool project(const dx::Vector3& point, const dx::Matrix& viewProj, int width, int height, int& x,
                        int& y) {
        const dx::Vector4 c = dx::Vec3Transform(point, viewProj);
        if (c.w <= 0) return false;
        x = int((c.x / c.w * 0.5f + 0.5f) * float(width));
        y = int((0.5f - c.y / c.w * 0.5f) * float(height));
        return x >= 0 && y >= 0 && x < width && y < height;
    }

    void save(const Picture& p, const std::string& name, bool opaque = true) {
        std::vector<std::uint32_t> px = p.px;
        if (opaque)
            for (auto& v : px)
                v |= 0xff000000u;
        enginetest::saveScreenshotPixels(px, std::uint32_t(p.width), std::uint32_t(p.height), name);
    }

    std::string log() const { return testsupport::readWholeFile(sysFiles.logFilePath); }

    // The first active ship of the player's side, or -1.
    int ownShip() const {
        for (int i = 0; i < unitCount; ++i)
            if (gameUnits[i].active && gameUnits[i].side == playerSide) return i;
        return -1;
    }

    // Each tick a tenth of a second, however long it takes to draw.
    gametest::FixedStepClock clock{0.1};
    std::optional<gametest::ScratchMainFolder> mainFolder;
    std::unique_ptr<cAppGame> app;
};

} // namespace

TEST(FrameRateText, ColourFallsWithTheFrameRate) {
    const struct {
        float fps;
        std::uint32_t colour;
    } cases[] = {{60.0f, 0xff80ffffu}, {15.01f, 0xff80ffffu}, {15.0f, 0xffffffffu}, {10.5f, 0xffffffffu},
                 {10.0f, 0xffffff00u}, {8.0f, 0xffffff00u},   {5.0f, 0xffffd010u},  {2.5f, 0xffffd010u},
                 {2.0f, 0xff800000u},  {0.0f, 0xff800000u}};
    for (const auto& c : cases)
        EXPECT_EQ(frameRateColour(c.fps), c.colour) << c.fps << " frames a second";
}

TEST_F(ScenePasses, EachPassDrawsWhatBelongsToIt) {
    const int own = ownShip();
    ASSERT_GE(own, 0);
    const cGameOneUnitData& ship = gameUnits[own];
    // Some seconds under way: the bow wave and the wake build their foam. The tick lays it; a frame drawn
    // now and then keeps the drawing's own state in step, and the rest are not drawn, which under the
    // sanitizers is most of this case's time.
    pause(false);
    for (int i = 0; i < 60; ++i) {
        lookAt(own, 260.0f, 14.0f);
        if (i % 10 == 9) app->RenderFrame();
        step();
    }
    pause(true);
    lookAt(own, 260.0f, 14.0f);
    const Picture main = frame();
    save(main, "main");

    // The reflection holds the ship upside down: its upper works land where their mirror image below the
    // sea plane projects, and nothing is drawn where the real ones stand.
    {
        const Picture reflect = target(seaPlane.targets[cSeaPlane::targetReflect]);
        save(reflect, "reflection");
        const dx::Vector3 top = ship.position + dx::Vector3(0, 0.5f * ship.physics.height, 0);
        const dx::Vector3 mirrored{top.x, -top.y, top.z};
        int mx = 0, my = 0, ux = 0, uy = 0;
        ASSERT_TRUE(project(mirrored, gameCamera.viewProj, reflect.width, reflect.height, mx, my));
        ASSERT_TRUE(project(top, gameCamera.viewProj, reflect.width, reflect.height, ux, uy));
        EXPECT_LT(uy, my) << "the mirrored point lies lower on the picture";
        EXPECT_GT(reflect.count(mx, my, 3, drawnOn), 20)
            << "the mirrored ship at (" << mx << ", " << my << ")";
        EXPECT_EQ(reflect.count(ux, uy, 3, drawnOn), 0) << "nothing at the real upper works";
    }

    // The refraction holds only what is under water: the hull below the waterline, in colours darker
    // than the same hull above it.
    {
        const Picture refract = target(seaPlane.targets[cSeaPlane::targetRefract]);
        save(refract, "refraction");
        const dx::Vector3 below = ship.position - dx::Vector3(0, 1.5f, 0);
        const dx::Vector3 above = ship.position + dx::Vector3(0, 3.0f, 0);
        int bx = 0, by = 0, ax = 0, ay = 0;
        ASSERT_TRUE(project(below, gameCamera.viewProj, refract.width, refract.height, bx, by));
        ASSERT_TRUE(project(above, gameCamera.viewProj, refract.width, refract.height, ax, ay));
        EXPECT_GT(refract.count(bx, by, 2, drawnOn), 10) << "the hull under water";
        EXPECT_EQ(refract.count(ax, ay, 2, drawnOn), 0) << "nothing above the water";
        double under = 0, over = 0;
        int n = 0, m = 0;
        const int sx = main.width / refract.width;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::uint32_t p = refract.at(bx + dx, by + dy);
                if (drawnOn(p)) {
                    under += luma(p);
                    ++n;
                }
                over += luma(main.at((ax + dx) * sx, (ay + dy) * main.height / refract.height));
                ++m;
            }
        ASSERT_GT(n, 0);
        EXPECT_LT(under / n, over / m) << "under water the hull is darker";
    }

    // Foam lies on the water along the hull, not up in the sky: patches laid as a ship's bow and side
    // waves lay them, then drawn by the foam pass.
    {
        const float c = std::cos(ship.physics.heading), sn = std::sin(ship.physics.heading);
        for (float along = -0.4f; along <= 0.4f; along += 0.05f) {
            const float z = along * ship.physics.length;
            for (float side : {-1.0f, 1.0f}) {
                const float x = side * 0.6f * ship.physics.beam;
                const dx::Vector3 at{ship.position.x + x * c + z * sn, 0.0f,
                                     ship.position.z - x * sn + z * c};
                bbdFoam.Add(at, dx::Vector3(0, 0, 0), dx::Vector3(ship.physics.beam, 0.05f, 800.0f), 30,
                            0.0f);
            }
        }
        // One tick lets the billboards' update take them up.
        frame();
        const Picture foam = target(seaPlane.targets[cSeaPlane::targetFoam]);
        save(foam, "foam");
        int fx = 0, fy = 0;
        ASSERT_TRUE(project(ship.position, gameCamera.viewProj, foam.width, foam.height, fx, fy));
        auto white = [](std::uint32_t p) { return (p >> 24) > 8 || (p & 0xffffff) != 0; };
        const int along = int(foam.width * 0.08f);
        int atHull = 0;
        for (int x = fx - along; x <= fx + along; x += 4)
            atHull += foam.count(x, fy, 6, white);
        EXPECT_GT(atHull, 40) << "foam at the waterline";
        int inSky = 0;
        for (int x = 0; x < foam.width; x += 2)
            inSky += white(foam.at(x, 4)) ? 1 : 0;
        EXPECT_EQ(inSky, 0) << "no foam in the sky";
    }

    // A shell is drawn where it flies.
    {
        pause(true);
        lookAt(own, 200.0f, 10.0f);
        frame();
        // A 12-inch shell in flight 60 m in front of the camera, crossing the view.
        const dx::Vector3 eye = gameCamera.eye;
        dx::Vector3 ahead = gameCamera.target - eye;
        ahead = ahead * (1.0f / std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z));
        const dx::Vector3 at = eye + ahead * 60.0f;
        const dx::Vector3 velocity{ahead.z * 600.0f, 20.0f, -ahead.x * 600.0f};
        std::int32_t type = -1;
        for (const auto& [id, shell] : weaponLib.shells)
            if (type < 0 && id > 0 && shell.calibre >= 250.0f) type = std::int32_t(id);
        ASSERT_GT(type, 0) << "no heavy shell in the catalogue";
        const std::int32_t firer = own, weapon = 0, carrier = -1;
        const std::uint8_t mark = 0, torpedo = 0;
        const float depth = 0.0f;
        const double range = 5000.0;
        ShellSys.AddShell(&type, &at, &velocity, &velocity, &firer, &weapon, &mark, &torpedo, &depth, &range,
                          1.0f, &carrier);
        // The flight's first step takes the new shell into the array it is drawn from.
        ShellSys.allocateShl();
        const Picture with = frame(false);
        save(with, "shell");
        ShellSys.clear();
        const Picture without = frame(false);
        int x = 0, y = 0;
        ASSERT_TRUE(project(at, gameCamera.viewProj, with.width, with.height, x, y));
        int differ = 0, elsewhere = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                differ += std::abs(luma(with.at(x + dx, y + dy)) - luma(without.at(x + dx, y + dy))) > 10;
        for (int yy = 0; yy < with.height; yy += 3)
            for (int xx = 0; xx < with.width; xx += 3)
                if (std::abs(xx - x) > 80 || std::abs(yy - y) > 80)
                    elsewhere += std::abs(luma(with.at(xx, yy)) - luma(without.at(xx, yy))) > 10;
        EXPECT_GT(differ, 6) << "the shell at (" << x << ", " << y << ")";
        EXPECT_LT(elsewhere, 20) << "the rest of the frame is the same";
    }

    // An undetected enemy casts no shadow.
    {
        int enemy = -1;
        for (int i = 0; i < unitCount && enemy < 0; ++i)
            if (gameUnits[i].active && gameUnits[i].side != playerSide) enemy = i;
        ASSERT_GE(enemy, 0);
        pause(true);
        // Only the enemy in view, close by.
        lookAt(enemy, 400.0f, 30.0f);
        frame();
        ASSERT_TRUE(gameUnits[enemy].inView);
        // Texels nearer than the cleared far value are the casters'.
        auto casters = [&] {
            const Picture map = target(shadowMap.shadowTexture, gfx::FMT_R32F);
            int n = 0;
            for (std::uint32_t v : map.px) {
                float depth = 0;
                std::memcpy(&depth, &v, sizeof depth);
                n += depth < 0.999f;
            }
            return n;
        };
        gameUnits[enemy].detectionLevel = 1.0f;
        frame(false);
        const int detected = casters();
        gameUnits[enemy].detectionLevel = 0.0f;
        frame(false);
        const int hidden = casters();
        EXPECT_GT(detected, 100) << "a detected enemy casts its shadow";
        EXPECT_LT(hidden, detected / 10) << "an undetected one casts none";
    }

    // The unit-state view shows the ship on grey.
    {
        pause(true);
        // The ship chosen as a player does, by Tab; the sea hidden by Shift+Ctrl+W; F1, the rooms.
        for (int k = 0; k < unitCount && app->focusedUnit != own; ++k)
            press(plat::window::Key::Tab);
        ASSERT_EQ(app->focusedUnit, own);
        press(plat::window::Key::W, true, true);
        ASSERT_EQ(seaVisible, 0);
        // The camera framing her again (F8), then F1: the view comes in on her by itself.
        press(plat::window::Key::F8);
        ASSERT_EQ(gameCamera.lookAtFocused, 1);
        frame(true);
        press(plat::window::Key::F1);
        ASSERT_EQ(unitStateView, 1);
        ASSERT_EQ(stateViewModes[0], 1);
        for (int k = 0; k < 60 && dx::Vec3Length(gameCamera.eye - gameCamera.target) > 500.0f; ++k)
            step();
        const Picture view = frame(true);
        press(plat::window::Key::F1);
        press(plat::window::Key::W, true, true);
        press(plat::window::Key::F8);
        EXPECT_EQ(unitStateView, 0);
        EXPECT_EQ(seaVisible, 1);
        EXPECT_EQ(gameCamera.lookAtFocused, 0);
        save(view, "unit_state_view");
        int x = 0, y = 0;
        ASSERT_TRUE(project(gameUnits[own].position + dx::Vector3(0, 3, 0), gameCamera.viewProj, view.width,
                            view.height, x, y));
        auto grey = [](std::uint32_t p) { return (p & 0xffffff) == 0x808080u; };
        EXPECT_EQ(view.count(40, 40, 4, grey), 81) << "the background is grey";
        // The lower right corner holds the minimap; the right edge's middle is clear of the overlay.
        EXPECT_EQ(view.count(view.width - 40, view.height / 2, 4, grey), 81);
        EXPECT_GT(41 * 41 - view.count(x, y, 20, grey), 150) << "the ship's lines cover its place";
    }

    // Every screenshot request writes a new file.
    {
        pause(true);
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            press(plat::window::Key::P, true); // Ctrl+P
            frame();
            ASSERT_FALSE(app->lastScreenshot.empty());
            files.push_back(app->lastScreenshot);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "no shot overwrites another";
        for (const std::string& f : files) {
            plat::dx::Image shot;
            EXPECT_TRUE(plat::dx::loadImageFile(f, shot)) << f;
            EXPECT_EQ(shot.width, 1600u);
        }
    }
    // With reflection, particles, wakes and shadows off, only the sea's depth pass (its height target) and
    // normals, the sky's reflection and the refraction are drawn before the main pass: every other target
    // keeps the mark laid on it before the frame.
    {
        pause(true);
        lookAt(own, 260.0f, 14.0f);
        ShowReflection = ShowParticles = ShowSubheight = ShowShadow = 0;
        auto mark = [&](int handle) {
            gfx::Texture* texture = texLib.getTexture(handle);
            ASSERT_NE(texture, nullptr);
            gfx::Surface *level = nullptr, *kept = nullptr;
            texture->GetSurfaceLevel(0, &level);
            app->device->GetRenderTarget(0, &kept);
            app->device->SetRenderTarget(0, level);
            app->device->Clear(0, nullptr, gfx::CLEAR_TARGET, 0x5a3c1e7fu, 1.0f, 0);
            app->device->SetRenderTarget(0, kept);
            kept->Release();
            level->Release();
        };
        struct Watched {
            const char* name;
            int handle;
            gfx::Format format;
            bool drawn;
        };
        const Watched watched[] = {
            {"sea depth pass", seaPlane.targets[cSeaPlane::targetHeight], gfx::FMT_A8R8G8B8, true},
            {"sea normal", seaPlane.targets[cSeaPlane::targetNormal], gfx::FMT_A8R8G8B8, true},
            {"sky reflection", seaPlane.targets[cSeaPlane::targetSkyReflect], gfx::FMT_A8R8G8B8, true},
            {"refraction", seaPlane.targets[cSeaPlane::targetRefract], gfx::FMT_A8R8G8B8, true},
            {"reflection", seaPlane.targets[cSeaPlane::targetReflect], gfx::FMT_A8R8G8B8, false},
            {"foam", seaPlane.targets[cSeaPlane::targetFoam], gfx::FMT_A8R8G8B8, false},
            {"ship wakes", seaPlane.targets[cSeaPlane::targetDepth], gfx::FMT_A8R8G8B8, false},
            {"shadow", shadowMap.shadowTexture, gfx::FMT_R32F, false},
        };
        std::vector<Picture> marked;
        for (const Watched& w : watched) {
            mark(w.handle);
            marked.push_back(target(w.handle, w.format));
        }
        frame(false);
        for (std::size_t i = 0; i < std::size(watched); ++i) {
            const Picture now = target(watched[i].handle, watched[i].format);
            EXPECT_EQ(now.px != marked[i].px, watched[i].drawn) << watched[i].name;
        }
        ShowFog = ShowParticles = ShowReflection = ShowShadow = 1;
    }

    // A missing target turns its pass off with one log line (last: the target stays gone).
    {
        pause(true);
        lookAt(own, 300.0f, 15.0f);
        const Picture before = frame();
        // The reflection's target is gone, as when the device could not make it.
        texLib.Release(seaPlane.targets[cSeaPlane::targetReflect]);
        Picture after;
        for (int i = 0; i < 4; ++i)
            after = frame();
        save(after, "without_reflection");
        const std::string text = log();
        int lines = 0;
        for (std::size_t at = text.find("cAppGame::renderReflection"); at != std::string::npos;
             at = text.find("cAppGame::renderReflection", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1) << text;
        EXPECT_NE(text.find("ERROR: psRT == NULL"), std::string::npos);
        EXPECT_EQ(text.find("GL error"), std::string::npos) << text;
        // The sea is still drawn: the lower rows keep their brightness within a fifth.
        double was = 0, is = 0;
        for (int x = 0; x < before.width; x += 2) {
            was += luma(before.at(x, before.height - 10));
            is += luma(after.at(x, after.height - 10));
        }
        EXPECT_GT(is, 0.8 * was);
        EXPECT_LT(is, 1.25 * was);
    }
}

// A 12-inch shell fired at the player's ship from abeam, flown by the game's own tick: where it struck, the
// battle frame shows the hole on the hull, while the hull fore and aft of it looks as before.
TEST_F(ScenePasses, AShellHitShowsItsHoleOnTheShipInTheBattleFrame) {
    gunnerytest::Catalogue catalogue;
    // The player's setting that lets hits cut holes; smoke, splashes and fires would hide the hull.
    struct Settings {
        Settings() { UseDecals = 1, ShowParticles = 0; }
        ~Settings() { UseDecals = 0, ShowParticles = 1; }
    } settings;
    ShellSys.clear();
    const int own = ownShip();
    ASSERT_GE(own, 0);
    cGameOneUnitData& ship = gameUnits[own];

    // Points on the starboard side 2.5 m up, where a ray from abeam meets the hull (ship space).
    auto sidePoint = [&](float z) {
        const dx::Vector3 start = dx::Vec3TransformCoord({60, 2.5f, z}, ship.worldMatrix);
        const dx::Vector3 along = dx::Vec3TransformNormal({-1, 0, 0}, ship.worldMatrix);
        const float length = 100;
        const bool sort = true, local = true;
        cHitList out;
        EXPECT_TRUE(ship.intersectRay(&length, &along, &start, &out, &sort, &local)) << "z " << z;
        return out.count > 0 ? out[0].point : dx::Vector3(0.5f * ship.physics.beam, 2.5f, z);
    };
    const float aimZ = -0.1f * ship.physics.length, controlZ = 10.0f;
    const dx::Vector3 aim = sidePoint(aimZ), fore = sidePoint(aimZ + controlZ),
                      aft = sidePoint(aimZ - controlZ);
    // The camera 30 m abeam of the aimed point, moved with the ship each frame.
    auto view = [&] {
        const dx::Vector3 at = dx::Vec3TransformCoord(aim, ship.worldMatrix);
        const dx::Vector3 across = dx::Vec3TransformNormal({1, 0, 0}, ship.worldMatrix);
        gameCamera.SetView(at + across * 30.0f + dx::Vector3(0, 3, 0), at, {0, 1, 0});
    };
    // Ticks of a hundredth of a second: the ship barely moves while the shell flies.
    auto tick = [&] {
        view();
        clock.advance(0.01);
        app->FrameMove();
        view();
    };
    auto shortFrame = [&] {
        tick();
        return frame(false);
    };
    pause(false);
    // The smoothed step, long from the loading's frames, comes down to the short ticks' own.
    for (int i = 0; i < 40; ++i)
        tick();
    const Picture before = shortFrame();
    save(before, "before_hit");
    ASSERT_TRUE(ship.physics.hitMarks.empty());

    const dx::Vector3 from = dx::Vec3TransformCoord(aim + dx::Vector3(40, 0, 0), ship.worldMatrix);
    const dx::Vector3 v = dx::Vec3Normalize(dx::Vec3TransformCoord(aim, ship.worldMatrix) - from) * 780.0f;
    const std::int32_t shell = gunnerytest::kAP305, none = -1;
    const std::uint8_t notRanging = 0, notTorpedo = 0;
    const float barrel = 6.0f;
    const double range = 1.0e6;
    ShellSys.AddShell(&shell, &from, &v, &v, &none, &none, &notRanging, &notTorpedo, &barrel, &range, 1.0f,
                      &none);
    // The round's flight to its end; its fragments may fly on.
    for (int i = 0; i < 100 && gunnerytest::roundsInFlight() > 0; ++i)
        tick();
    // Its fragments would be drawn about the hole.
    ShellSys.clear();
    pause(true);
    frame(false);
    const Picture after = shortFrame();
    save(after, "after_hit");

    ASSERT_FALSE(ship.physics.hitMarks.empty()) << "the shell struck the ship";
    const cUnitHitMark& mark = ship.physics.hitMarks.front();
    EXPECT_EQ(mark.shellType, shell);
    EXPECT_NEAR(mark.point[2], aim.z, 1.0f) << "where it was aimed";

    // Pixels whose brightness changed within 40 pixels of a point on the hull.
    auto changedAround = [&](const dx::Vector3& local) {
        int x = 0, y = 0;
        EXPECT_TRUE(project(dx::Vec3TransformCoord(local, ship.worldMatrix), gameCamera.viewProj, after.width,
                            after.height, x, y));
        int n = 0;
        for (int dy = -40; dy <= 40; ++dy)
            for (int dx = -40; dx <= 40; ++dx)
                n += std::abs(luma(before.at(x + dx, y + dy)) - luma(after.at(x + dx, y + dy))) > 24;
        return n;
    };
    const int atHit = changedAround({mark.point[0], mark.point[1], mark.point[2]});
    const int atFore = changedAround(fore), atAft = changedAround(aft);
    EXPECT_GT(atHit, 150) << "the hole in the hull";
    EXPECT_GT(atHit, 4 * std::max(atFore, atAft)) << "fore " << atFore << ", aft " << atAft;
}

// The shadow map covers at most 500 m of the view: a ship far beyond that slice is in view, yet no part of
// it can fall inside the sun's box, and the frame does not draw it there; the near ship still casts.
TEST_F(ScenePasses, ShipsWhollyOutsideTheSunsBoxAreNotDrawnIntoTheShadowMap) {
    pause(true);
    // Every ship shown to the player, so the count does not hang on what has been detected.
    for (int i = 0; i < unitCount; ++i)
        if (gameUnits[i].active) gameUnits[i].detectionLevel = 1.0f;
    // The pair of ships farthest apart: the eye 300 m behind the first, looking past it at the second.
    int near = -1, far = -1;
    float widest = 0;
    for (int i = 0; i < unitCount; ++i)
        for (int j = 0; j < unitCount; ++j)
            if (gameUnits[i].active && gameUnits[j].active &&
                dx::Vec3Length(gameUnits[i].position - gameUnits[j].position) > widest) {
                widest = dx::Vec3Length(gameUnits[i].position - gameUnits[j].position);
                near = i;
                far = j;
            }
    ASSERT_GE(near, 0);
    ASSERT_GT(widest, 2000.0f) << "the battle's ships stand too close together for the case";
    const dx::Vector3 a = gameUnits[near].position, b = gameUnits[far].position;
    const dx::Vector3 back = dx::Vec3Normalize(a - b);
    gameCamera.SetView(a + back * 300.0f + dx::Vector3(0, 30, 0), b, {0, 1, 0});
    frame();
    ASSERT_TRUE(gameUnits[near].inView);
    ASSERT_TRUE(gameUnits[far].inView);

    // A ship lies wholly outside when every corner of a cube of its hull's length round it falls beyond one
    // face of the sun's box.
    const dx::Matrix& light = shadowMap.frustum.lightViewProj;
    auto whollyOutside = [&](const cGameOneUnitData& u) {
        const float l = u.physics.hullLength;
        bool beyond[6] = {true, true, true, true, true, true};
        for (int k = 0; k < 8; ++k) {
            const dx::Vector3 corner =
                u.position + dx::Vector3(k & 1 ? l : -l, k & 2 ? l : -l, k & 4 ? l : -l);
            const dx::Vector3 c = dx::Vec3TransformCoord(corner, light);
            const bool faces[6] = {c.x<-1, c.x> 1, c.y<-1, c.y> 1, c.z<0, c.z> 1};
            for (int f = 0; f < 6; ++f)
                beyond[f] = beyond[f] && faces[f];
        }
        return std::any_of(std::begin(beyond), std::end(beyond), [](bool x) { return x; });
    };
    int inView = 0, outside = 0;
    for (int i = 0; i < unitCount; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || !u.inView) continue;
        ++inView;
        outside += whollyOutside(u) ? 1 : 0;
    }
    ASSERT_TRUE(whollyOutside(gameUnits[far])) << "the far ship lies beyond the map's slice";
    EXPECT_FALSE(whollyOutside(gameUnits[near]));
    EXPECT_GE(app->shadowCastersDrawn, 1) << "the near ship casts";
    EXPECT_LE(app->shadowCastersDrawn, inView - outside)
        << inView << " ships in view, " << outside << " of them wholly outside the sun's box";

    // The near ship's shadow is in the map.
    const Picture map = target(shadowMap.shadowTexture, gfx::FMT_R32F);
    int casters = 0;
    for (std::uint32_t v : map.px) {
        float depth = 0;
        std::memcpy(&depth, &v, sizeof depth);
        casters += depth < 0.999f;
    }
    EXPECT_GT(casters, 100);
}
