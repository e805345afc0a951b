// The model viewer's dialog in a real window on the virtual display, with a recording drawer in place
// of the model renderer: hover texts from the model's hit tests in each view, the passes each view asks
// for, files that cannot be opened, and the settings kept across two starts.
#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/gameModelLod.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/sea/cGameEnvironment.h"
#include "editors/marvoline/CMarvolineDlg.h"
#include "editors/marvoline/marvolineDraw.h"
#include "editors/view/viewerSettings.h"
#include "platform/base/CodePage.h"
#include "platform/dx/Image.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"
#include "platform/settings/SettingsStore.h"
#include "tests/editors/ViewerDialogTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace dx = plat::dx;

struct DrawCall {
    int level;
    bool noFallback, opaque;
    std::uint8_t stateView, wireframe;
    std::uint8_t rooms, devices, armour;
};

std::string lowerAscii(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const std::string kUnitModels = std::string(TESSARIN_MAIN_DIR) + "models/units/models/";

class MarvolineDialog : public ViewerDialogTest<CMarvolineDlg> {
  protected:
    void SetUp() override {
        ViewerDialogTest::SetUp();
        start();
    }
    void start() {
        dialog = std::make_unique<CMarvolineDlg>();
        dialog->startFolder = TESSARIN_MAIN_DIR;
        dialog->drawModel = [this](gameModelLod&, plat::gfx::Device*, int level, bool noFallback,
                                   bool opaque) {
            // What the model renderer would read.
            calls.push_back({level, noFallback, opaque, modelScene.unitStateView, modelScene.wireframe,
                             modelScene.showCompartments, modelScene.showDevices, modelScene.showArmour});
        };
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_NE(dialog->view.device, nullptr);
        ASSERT_TRUE(dialog->host.IsAttached());
        // Frames as fast as the test can run them.
        dialog->framePeriod = 0;
    }
    // Moves the mouse over a point of the model (model and world space are one here).
    void hover(const dx::Vector3& point) {
        steps(2); // the real pointer's pending input goes first
        postMouseOver(point);
        steps(2);
    }
    std::vector<DrawCall> calls;
};

} // namespace

TEST_F(MarvolineDialog, HoverTextsNameTheRoomThePlateAndTheObject) {
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    ASSERT_NE(dialog->model.roots[0], nullptr);
    steps(2);
    const std::string no = getUIText(203), mm = getUIText(188);
    ASSERT_FALSE(no.empty());
    struct Case {
        int command;
        dx::Vector3 point;
        std::string expected; // empty: no text
        const char* shot;
    };
    const Case cases[] = {
        // room12 (kind 5, number 12) lies behind the starboard belt: the room is named, not the plate.
        {kCmdRooms,
         {0, 1.5f, 1},
         std::string(getCompartmentKindName(5)) + " " + no + " 13",
         "testhull_rooms"},
        // The belt: armour kind 3, 204 mm.
        {kCmdArmor, {5.1f, 2, 3}, "(", "testhull_armor"},
        // The rangefinder post's box (device kind 16, number 1) is a working device, named in the objects
        // view.
        {kCmdObjects, {0, 5, 8.5f}, std::string(getDeviceKindName(16)) + " " + no + " 2", "testhull_objects"},
        {kCmdVisual, {0, 1.5f, 1}, "", "testhull_visual"},
    };
    for (const Case& c : cases) {
        command(c.command);
        hover(c.point);
        const std::string text = dialog->view.infoText;
        SCOPED_TRACE(c.shot);
        if (c.expected.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        }
        std::vector<std::uint32_t> px;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(dialog->view.device->ReadBackBuffer(px, w, h), plat::D3D_OK);
        // The hover text is drawn in yellow beside the mouse; only there when there is a text.
        const int mx = int(dialog->view.lastMouseX), my = int(dialog->view.lastMouseY);
        int yellow = 0;
        for (int y = std::max(my - 20, 0); y < std::min(my + 20, int(h)); ++y)
            for (int x = std::max(mx - 300, 0); x < std::min(mx + 300, int(w)); ++x) {
                const std::uint32_t p = px[std::size_t(y) * w + std::size_t(x)];
                yellow += ((p >> 16) & 0xff) > 160 && ((p >> 8) & 0xff) > 160 && (p & 0xff) < 100;
            }
        if (c.expected.empty()) {
            EXPECT_EQ(yellow, 0);
        } else {
            EXPECT_GT(yellow, 20);
        }
        saveView(c.shot);
    }
    // The armour text names the make and the thickness.
    command(kCmdArmor);
    hover({5.1f, 2, 3});
    const std::string plate = dialog->view.infoText;
    EXPECT_NE(plate.find(getArmorMakeName(3)), std::string::npos) << plate;
    EXPECT_NE(plate.find("204 " + mm + ")"), std::string::npos) << plate;
    // Off the model, or with the model reset, the text goes.
    hover({0, 1, 30});
    EXPECT_STREQ(dialog->view.infoText, "");
    hover({5.1f, 2, 3});
    command(kCmdReset);
    EXPECT_STREQ(dialog->view.infoText, "");
    hover({5.1f, 2, 3});
    EXPECT_STREQ(dialog->view.infoText, "");
}

TEST_F(MarvolineDialog, EachViewAsksForItsPasses) {
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    calls.clear();
    steps(1);
    // The model as it looks: opaque then transparent, the level by distance, fallback allowed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].opaque);
    EXPECT_FALSE(calls[1].opaque);
    EXPECT_FALSE(calls[0].noFallback);
    EXPECT_EQ(calls[0].stateView, 0);
    const float d = dx::Vec3LengthSq(gameCamera.eye);
    EXPECT_EQ(calls[0].level, chooseViewerLevel(d, dialog->lodDistance[0], dialog->lodDistance[1]));

    struct Case {
        int command;
        bool visual, rooms, armor, objects;
        std::uint8_t mode; // index into stateViewModes, 255 none
    };
    const Case cases[] = {{kCmdRooms, false, true, false, false, kStateRooms},
                          {kCmdArmor, false, false, true, false, kStateArmour},
                          {kCmdObjects, false, false, false, true, kStateDevices},
                          {kCmdVisual, true, false, false, false, 255}};
    for (const Case& c : cases) {
        command(c.command);
        calls.clear();
        steps(1);
        SCOPED_TRACE(c.command);
        EXPECT_EQ(dialog->checkVisual, c.visual);
        EXPECT_EQ(dialog->checkRooms, c.rooms);
        EXPECT_EQ(dialog->checkArmor, c.armor);
        EXPECT_EQ(dialog->checkObjects, c.objects);
        int modesOn = 0;
        for (std::uint8_t m : stateViewModes)
            modesOn += m;
        EXPECT_EQ(modesOn, c.visual ? 0 : 1);
        if (!c.visual) {
            EXPECT_EQ(stateViewModes[c.mode], 1);
            // The marked views draw level 1 alone, once, without falling back to another tree.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].level, 1);
            EXPECT_TRUE(calls[0].noFallback);
            EXPECT_EQ(calls[0].stateView, 1);
            EXPECT_EQ(calls[0].rooms, c.rooms);
            EXPECT_EQ(calls[0].devices, c.objects);
            EXPECT_EQ(calls[0].armour, c.armor);
        } else {
            EXPECT_EQ(calls.size(), 2u);
        }
    }
    // Wireframe on and off reaches the drawing switch; a new model starts solid.
    command(kCmdWireframe);
    calls.clear();
    steps(1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].wireframe, 1);
    command(kCmdWireframe);
    calls.clear();
    steps(1);
    EXPECT_EQ(calls[0].wireframe, 0);
    command(kCmdWireframe);
    dialog->onModelFileChosen(kUnitModels + "fullhull_l1.x");
    EXPECT_EQ(dialog->wireframe, 0);
}

// A generated ship as it looks, with the engine's model renderer: its paint textures are found beside its
// model (the folder "textures" next to "models"), and the sun's shadow map darkens the hull where its
// superstructure stands between it and the sun, and nowhere else.
TEST_F(MarvolineDialog, ShipModelsShowTheirTexturesAndCastTheirShadows) {
    dialog->drawModel = marvolineDrawModel;
    dialog->onModelFileChosen(kUnitModels + "asama_l1.x");
    ASSERT_NE(dialog->model.roots[0], nullptr);
    EXPECT_EQ(texLib.getModelFolder(), kUnitModels);
    int textured = 0;
    for (std::uint32_t n = 0; n < dialog->model.drawListLengths[0]; ++n) {
        const gameMeshFrame* f = dialog->model.drawLists[0][n];
        if (!f || !f->mesh || f->mesh->meshKind != kMeshVisible) continue;
        for (std::int32_t h : f->mesh->materialHandles) {
            if (h < 0) continue;
            const gameMeshMaterial& m = meshMaterialLib.getItem(h);
            ASSERT_NE(texLib.getTexture(m.diffuseTexture), nullptr) << m.name;
            EXPECT_NE(texLib.getItem(m.diffuseTexture)->name, "magenta.tga") << m.name;
            ++textured;
        }
    }
    EXPECT_GT(textured, 10);

    // Shadows on (as the viewer starts): the map holds the casters' depths, nearer than its clear value.
    ASSERT_EQ(viewerShadowsOn, 1);
    steps(3);
    plat::gfx::Texture* map = texLib.getTexture(shadowMap.shadowTexture);
    ASSERT_NE(map, nullptr);
    plat::gfx::Surface *level = nullptr, *copy = nullptr;
    ASSERT_EQ(map->GetSurfaceLevel(0, &level), plat::D3D_OK);
    const std::uint32_t side = std::uint32_t(shadowMap.mapSize);
    ASSERT_EQ(dialog->view.device->CreateOffscreenPlainSurface(side, side, plat::gfx::FMT_R32F, &copy),
              plat::D3D_OK);
    ASSERT_EQ(dialog->view.device->GetRenderTargetData(level, copy), plat::D3D_OK);
    plat::gfx::LockedRect lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, 0), plat::D3D_OK);
    std::size_t casters = 0;
    for (std::uint32_t y = 0; y < side; y += 4) {
        const float* row =
            reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (std::uint32_t x = 0; x < side; x += 4)
            casters += row[x] < 0.999f ? 1 : 0;
    }
    copy->UnlockRect();
    copy->Release();
    level->Release();
    EXPECT_GT(casters, 1000u);

    std::vector<std::uint32_t> shadowed, lit;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(dialog->view.device->ReadBackBuffer(shadowed, w, h), plat::D3D_OK);
    std::system(
        ("import -window root '" + viewerScreenshotFolder() + "asama_shadows.png' 2>/dev/null").c_str());
    // Shadows off: the same picture, lit everywhere.
    viewerShadowsOn = 0;
    steps(2);
    ASSERT_EQ(dialog->view.device->ReadBackBuffer(lit, w, h), plat::D3D_OK);
    std::system(("import -window root '" + viewerScreenshotFolder() + "asama_lit.png' 2>/dev/null").c_str());
    viewerShadowsOn = 1;
    ASSERT_EQ(shadowed.size(), lit.size());
    auto sum = [](std::uint32_t c) { return int((c >> 16) & 0xff) + int((c >> 8) & 0xff) + int(c & 0xff); };
    int darker = 0, brighter = 0;
    for (std::size_t i = 0; i < lit.size(); ++i) {
        const int d = sum(lit[i]) - sum(shadowed[i]);
        darker += d > 45 ? 1 : 0;
        brighter += d < -45 ? 1 : 0;
    }
    EXPECT_GT(darker, 2000) << "no shadow on the ship";
    EXPECT_LE(brighter, darker / 100) << "shadows only ever darken";
}

TEST_F(MarvolineDialog, FileNamesOpenTheirViewAndTheLoadedFileIsNotReloaded) {
    const std::string scratch = folder + "Models/";
    std::filesystem::create_directories(scratch + "ship_arm_parts/");
    for (int level = 1; level <= 3; ++level) {
        const std::string l = "_l" + std::to_string(level) + ".x";
        std::filesystem::copy_file(kUnitModels + "testhull" + l, scratch + "Hull_ARM" + l);
        std::filesystem::copy_file(kUnitModels + "testhull" + l, scratch + "hull_bbx" + l);
        std::filesystem::copy_file(kUnitModels + "testhull" + l, scratch + "ship_arm_parts/plain" + l);
    }
    struct Case {
        const char* file;
        bool armour, rooms;
    };
    // The file name decides in any letter case; a folder's name does not.
    const Case cases[] = {{"Hull_ARM_l1.x", true, false},
                          {"hull_bbx_l1.x", false, true},
                          {"ship_arm_parts/plain_l1.x", false, false},
                          {"Hull_ARM_l1.x", true, false}};
    for (const Case& c : cases) {
        dialog->onModelFileChosen(scratch + c.file);
        SCOPED_TRACE(c.file);
        ASSERT_NE(dialog->model.roots[0], nullptr);
        EXPECT_EQ(unitStateView, c.armour || c.rooms);
        EXPECT_EQ(stateViewModes[kStateArmour], c.armour);
        EXPECT_EQ(stateViewModes[kStateRooms], c.rooms);
    }
    // The loaded file chosen again in other letters changes nothing: the view chosen since stays.
    command(kCmdVisual);
    const gameMeshFrame* root = dialog->model.roots[0];
    dialog->onModelFileChosen(scratch + "HULL_arm_L1.X");
    EXPECT_EQ(dialog->model.roots[0], root);
    EXPECT_EQ(unitStateView, 0);
    EXPECT_EQ(dialog->modelPath, scratch + "Hull_ARM_l1.x");
}

TEST_F(MarvolineDialog, FilesThatCannotBeOpenedGiveAMessageWithTheReasonAndTheToolStaysOpen) {
    testsupport::writeWholeFile(folder + "broken_l1.x",
                                "xof 0303txt 0032\nFrame HULL {\n Mesh { 99999999;\n 1.0; 2.0;");
    testsupport::writeWholeFile(folder + "binary_l1.x", std::string("xof 0303bin 0032\x01\x00\x02", 19));
    testsupport::writeWholeFile(folder + "empty_l1.x", "");
    struct Case {
        std::string file, reason;
    };
    // What the reader found, as the log has it: the box names it too.
    const Case cases[] = {{"missing_l1.x", "no such file"},
                          {"broken_l1.x", "line 4: file ends inside Mesh"},
                          {"binary_l1.x", "binary .x files are not supported"},
                          {"empty_l1.x", "not an .x file"}};
    for (const Case& c : cases) {
        const std::string path = folder + c.file;
        dialog->onModelFileChosen(path);
        SCOPED_TRACE(path);
        EXPECT_TRUE(dialog->messageDialog.IsOpen());
        EXPECT_NE(dialog->messageDialog.Text().find(c.reason), std::string::npos)
            << dialog->messageDialog.Text();
        EXPECT_EQ(dialog->model.roots[0], nullptr);
        EXPECT_TRUE(dialog->modelPath.empty());
        steps(3);
        // Dismissed as a user would: the next message replaces it.
        dialog->messageDialog = plat::dialog::MessageDialog();
    }
    std::system(("import -window root '" + viewerScreenshotFolder() + "message.png' 2>/dev/null").c_str());
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    EXPECT_NE(dialog->model.roots[0], nullptr);
    EXPECT_FALSE(dialog->messageDialog.IsOpen());
}

TEST_F(MarvolineDialog, SettingsAreKeptAcrossTwoStarts) {
    EXPECT_EQ(dialog->view.backColor, 0xff808080u);
    EXPECT_EQ(dialog->fileDialogFolder, sysFiles.unitModelsFolder);
    command(kCmdRussian);
    EXPECT_EQ(dialog->menu.file, plat::utf8ToCp1251("Файл"));
    dialog->onBackColorChosen(0xff204060u);
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    steps(2);
    std::system(
        ("import -window root '" + viewerScreenshotFolder() + "russian_menu.png' 2>/dev/null").c_str());
    plat::window::Message exit;
    exit.kind = plat::window::MessageKind::Command;
    exit.command = kCmdExit;
    plat::window::postMessage(exit);
    EXPECT_FALSE(dialog->step());

    // The values a tool holds before it reads.
    uiLanguage = 1;
    viewerBackColor = 0;
    viewerLastDir[0] = 0;
    dialog.reset();
    sysFiles.reset();
    start();
    EXPECT_EQ(uiLanguage, 0);
    EXPECT_TRUE(dialog->checkRussian);
    EXPECT_EQ(dialog->menu.view, plat::utf8ToCp1251("Вид"));
    EXPECT_EQ(dialog->view.backColor, 0xff204060u);
    EXPECT_EQ(dialog->fileDialogFolder, kUnitModels);
    // The background shows the stored colour, scaled by the sun's light.
    steps(2);
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(dialog->view.device->ReadBackBuffer(px, w, h), plat::D3D_OK);
    const std::uint32_t corner = px[std::size_t(h / 2) * w + 2];
    EXPECT_LT((corner >> 16) & 0xff, (corner >> 8) & 0xff);
    EXPECT_LT((corner >> 8) & 0xff, corner & 0xff);
    command(kCmdEnglish);
    EXPECT_EQ(store->GetString(kModelViewerTool.key, "UI language"), "EN");
}

TEST_F(MarvolineDialog, MouseDragsTurnTheSunAndAMiddleClickResetsTheCamera) {
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    steps(1);
    const plat::window::Rect a = dialog->viewArea;
    auto post = [&](plat::window::MessageKind kind, int x, int y, std::uint32_t button,
                    std::uint32_t buttons) {
        plat::window::Message m;
        m.kind = kind;
        m.x = a.left + x;
        m.y = a.top + y;
        m.button = button;
        m.buttons = buttons;
        plat::window::postMessage(m);
    };
    // Each gesture is queued whole and handled in one pass, before any input of the real pointer.
    using K = plat::window::MessageKind;
    const int cx = a.width() / 2, cy = a.height() / 2;
    const float elevation = gameEnvironment.sunAltitude;
    post(K::ButtonDown, cx, cy, plat::window::kButtonLeft, plat::window::kButtonLeft);
    post(K::MouseMove, cx, cy - a.height() / 4, 0, plat::window::kButtonLeft);
    post(K::ButtonUp, cx, cy - a.height() / 4, plat::window::kButtonLeft, 0);
    steps(1);
    // A quarter of the view height up raises the sun by 0.5 rad.
    EXPECT_NEAR(gameEnvironment.sunAltitude, std::min(elevation + 28.6479f, 90.0f), 0.5f);

    // A middle click that moved does nothing; one that did not puts the camera back.
    const dx::Vector3 before = gameCamera.eye;
    post(K::ButtonDown, cx, cy, plat::window::kButtonMiddle, plat::window::kButtonMiddle);
    post(K::MouseMove, cx + 20, cy, 0, plat::window::kButtonMiddle);
    post(K::ButtonUp, cx + 20, cy, plat::window::kButtonMiddle, 0);
    steps(1);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.eye - before), 0.0f, 1e-3f);
    post(K::ButtonDown, cx, cy, plat::window::kButtonMiddle, plat::window::kButtonMiddle);
    post(K::ButtonUp, cx, cy, plat::window::kButtonMiddle, 0);
    steps(1);
    EXPECT_NEAR(dx::Vec3Length(gameCamera.eye - dx::Vector3(15, 4, -15)), 0.0f, 0.5f);
}

TEST_F(MarvolineDialog, TheLoopIsHeldToItsFrameRate) {
    // Each frame lasts at least its period: a busy machine only makes the frames longer.
    dialog->framePeriod = 1.0 / 60.0;
    constexpr int kFrames = 12;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(dialog->step());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, kFrames * dialog->framePeriod - 1e-3) << kFrames << " frames";
}

TEST_F(MarvolineDialog, TheViewFollowsTheWindowsSize) {
    dialog->window->SetWindowRect({0, 0, 1000, 700});
    for (int i = 0; i < 50 && dialog->viewArea.width() > 1000; ++i)
        steps(1);
    steps(2);
    const plat::window::Rect client = dialog->window->GetClientRect();
    EXPECT_EQ(dialog->viewArea.width(), client.width() & ~1);
    EXPECT_EQ(dialog->viewArea.bottom,
              dialog->viewArea.top + ((client.height() - dialog->viewArea.top) & ~1));
    plat::gfx::SurfaceDesc desc;
    ASSERT_EQ(dialog->view.device->GetBackBufferDesc(desc), plat::D3D_OK);
    EXPECT_EQ(int(desc.width), dialog->viewArea.width());
    EXPECT_EQ(int(desc.height), dialog->viewArea.height());
    // The hover texts still find the model through the new projection.
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    command(kCmdRooms);
    hover({0, 1.5f, 1});
    EXPECT_NE(std::string(dialog->view.infoText).find(getCompartmentKindName(5)), std::string::npos);
}

TEST_F(MarvolineDialog, FileAndColourDialogsOpenOverTheView) {
    command(kCmdLoad);
    steps(2);
    ASSERT_TRUE(dialog->fileDialog.IsOpen());
    EXPECT_EQ(dialog->fileDialog.Folder(), sysFiles.unitModelsFolder);
    // Up first, then the model files, sorted without regard to case; nothing but .x files.
    const std::vector<std::string>& entries = dialog->fileDialog.Entries();
    ASSERT_GT(entries.size(), 6u);
    EXPECT_EQ(entries[0], "../");
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].substr(entries[i].size() - 2), ".x") << entries[i];
        if (i > 1) {
            EXPECT_LT(lowerAscii(entries[i - 1]), lowerAscii(entries[i]));
        }
    }
    EXPECT_NE(std::find(entries.begin(), entries.end(), "testhull_l1.x"), entries.end());
    EXPECT_TRUE(dialog->host.WantsMouse());
    std::system(
        ("import -window root '" + viewerScreenshotFolder() + "file_dialog.png' 2>/dev/null").c_str());
    dialog->fileDialog.Enter("../");
    EXPECT_EQ(dialog->fileDialog.Folder(), std::string(TESSARIN_MAIN_DIR) + "models/units/");
    EXPECT_EQ(dialog->fileDialog.Entries(), (std::vector<std::string>{"../", "models/", "textures/"}));
    dialog->fileDialog = plat::dialog::FileOpenDialog();
    steps(2);

    command(kCmdBackColor);
    steps(2);
    EXPECT_TRUE(dialog->colorDialog.IsOpen());
    std::system(
        ("import -window root '" + viewerScreenshotFolder() + "colour_dialog.png' 2>/dev/null").c_str());
}

TEST_F(MarvolineDialog, EscapeEndsTheDialogThroughTheCloseSteps) {
    dialog->onModelFileChosen(kUnitModels + "testhull_l1.x");
    steps(1);
    plat::window::Message key;
    key.kind = plat::window::MessageKind::KeyDown;
    key.key = plat::window::Key::Escape;
    plat::window::postMessage(key);
    EXPECT_FALSE(dialog->step());
    EXPECT_EQ(dialog->view.device, nullptr);
    EXPECT_EQ(dialog->model.roots[0], nullptr);
    EXPECT_FALSE(dialog->host.IsAttached());
    EXPECT_EQ(dialog->exitCode, 0);
}

// A texture the model names but the viewer cannot find: the log says which, and the stand-in shows it.
TEST_F(MarvolineDialog, AMissingTextureIsLoggedAndDrawnInTheStandIn) {
    std::string x = testsupport::readWholeFile(kUnitModels + "testhull_l1.x");
    for (std::size_t at; (at = x.find("testhull.tga")) != std::string::npos;)
        x.replace(at, 12, "nosuchtexture.tga");
    testsupport::writeWholeFile(folder + "untextured_l1.x", x);
    const std::size_t before = testsupport::readWholeFile(sysFiles.logFilePath).size();
    dialog->onModelFileChosen(folder + "untextured_l1.x");
    ASSERT_NE(dialog->model.roots[0], nullptr);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath).substr(before);
    EXPECT_NE(log.find("texture 'nosuchtexture.tga' of mesh"), std::string::npos) << log;
    int standIns = 0;
    for (std::uint32_t n = 0; n < dialog->model.drawListLengths[0]; ++n) {
        const gameMeshFrame* f = dialog->model.drawLists[0][n];
        if (!f || !f->mesh || f->mesh->meshKind != kMeshVisible) continue;
        for (std::int32_t h : f->mesh->materialHandles) {
            ASSERT_GE(h, 0);
            const gameMeshMaterial& m = meshMaterialLib.getItem(h);
            ASSERT_NE(texLib.getTexture(m.diffuseTexture), nullptr) << m.name;
            standIns += texLib.getItem(m.diffuseTexture)->name == "magenta.tga" ? 1 : 0;
        }
    }
    EXPECT_GT(standIns, 0);
    steps(2);
}

// The file dialog: a full path typed into its name field opens with Enter; folders typed are entered,
// relative paths are taken from the current folder, and every path shown is normalised.
TEST_F(MarvolineDialog, TheFileDialogTakesTypedPathsAndEnterOpens) {
    // The click and the keys go to whatever window is under the display's one pointer: its entry has a
    // display of its own.
    if (!getenv("TESSARIN_REAL_POINTER"))
        GTEST_SKIP() << "drives the real pointer and keyboard: run by its own entry";
    command(kCmdLoad);
    steps(2);
    ASSERT_TRUE(dialog->fileDialog.IsOpen());
    const plat::window::Rect field = dialog->fileDialog.NameFieldRect();
    // The name has the dialog's whole width to itself.
    EXPECT_GT(field.width(), 400);
    // Typed as a user types: into the field, then Enter.
    const std::string id = [] {
        std::string out;
        if (FILE* p =
                popen(("xdotool search --pid " + std::to_string(getpid()) + " 2>/dev/null").c_str(), "r")) {
            char b[64];
            while (std::fgets(b, sizeof b, p))
                out = b;
            pclose(p);
        }
        return out.substr(0, out.find('\n'));
    }();
    ASSERT_FALSE(id.empty());
    const plat::window::Rect w = dialog->window->GetWindowRect();
    const std::string target = kUnitModels + "testhull_l1.x";
    std::system(("xdotool mousemove " + std::to_string(w.left + field.left + 20) + " " +
                 std::to_string(w.top + field.top + field.height() / 2) + " click 1")
                    .c_str());
    steps(3);
    std::system(("xdotool type --delay 5 '" + target + "'").c_str());
    steps(3);
    std::system(("import -window root '" + viewerScreenshotFolder() + "typed_path.png' 2>/dev/null").c_str());
    std::system("xdotool key Return");
    for (int i = 0; i < 200 && dialog->modelPath.empty(); ++i)
        steps(1);
    EXPECT_EQ(dialog->modelPath, target);
    EXPECT_FALSE(dialog->fileDialog.IsOpen());

    // What else the field takes.
    command(kCmdLoad);
    steps(1);
    plat::dialog::FileOpenDialog& d = dialog->fileDialog;
    std::string chosen;
    const std::string units = std::string(TESSARIN_MAIN_DIR) + "models/units/";
    EXPECT_FALSE(d.Submit(units + "textures/", chosen)); // a full folder path is entered, not appended
    EXPECT_EQ(d.Folder(), units + "textures/");
    EXPECT_TRUE(d.Submit("../models/./testhull_l2.x", chosen));
    EXPECT_EQ(chosen, units + "models/testhull_l2.x");
    EXPECT_FALSE(d.Submit("nothing_l1.x", chosen));
    EXPECT_NE(d.Problem().find("no such file"), std::string::npos);
    EXPECT_EQ(d.Folder(), units + "textures/");
    d.Enter("../../");
    EXPECT_EQ(d.Folder(), std::string(TESSARIN_MAIN_DIR) + "models/");
}
