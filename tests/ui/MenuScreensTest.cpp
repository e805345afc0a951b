// The menu screens driven as a player drives them, by mouse and key messages: the option windows change a
// setting, save it and show it again after the settings are read anew; the video window steps through a
// made-up display enumeration with wrap and keeps every index inside its list; the scenario list lists and
// starts the generated scenarios; the battle set-up writes its scenario; the library lists the data set.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "common/core/CD3DDeviceList.h"
#include "common/core/nameTables.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "game/ui/gameScreenChooseSet.h"
#include "game/ui/gameScreenLibView.h"
#include "game/ui/gameScreenLoading.h"
#include "game/ui/gameScreenMainMenu.h"
#include "game/ui/gameScreenScenList.h"
#include "game/ui/screenText.h"
#include "platform/base/CodePage.h"
#include "platform/settings/SettingsStore.h"
#include "tests/ui/UiTestFixture.h"

namespace {

using namespace uitest;
using plat::window::Key;

Message key(Key k) {
    Message m;
    m.kind = MessageKind::KeyDown;
    m.key = k;
    return m;
}

std::pair<int, int> centreOf(const cGameUIbutton& b) {
    return {int((b.hitRect.left + b.hitRect.right) / 2), int((b.hitRect.top + b.hitRect.bottom) / 2)};
}

// The screens are laid out for the game's smallest window.
constexpr int kScreenW = 1600, kScreenH = 900;

// A control's rectangle lies wholly on a screen of w x h pixels.
::testing::AssertionResult onScreen(const uiRect& r, int w, int h, const char* what) {
    if (r.left >= 0.0f && r.top >= 0.0f && r.right <= float(w) && r.bottom <= float(h) && r.left < r.right &&
        r.top < r.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " at " << r.left << ".." << r.right << " x " << r.top
                                         << ".." << r.bottom << " leaves a screen of " << w << " x " << h;
}
// The yellow of a text, anti-aliased over a dark picture.
bool yellowish(std::uint32_t p) {
    return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) < 90;
}
// A list's whole frame.
uiRect frameOf(const cGameUIlist& list) {
    return {list.pieceRects[0].left, list.pieceRects[8].right, list.pieceRects[0].top, list.pieceRects[8].bottom};
}

class MenuScreens : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!dev) return;
        folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<plat::settings::SettingsStore>(folder + "settings.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
        saved = {sysFiles.scensFolder, sysFiles.unitModelsFolder, sysFiles.commonModelsFolder,
                 sysFiles.weaponModelsFolder};
        const std::string main = TESSARIN_MAIN_DIR;
        sysFiles.scensFolder = main + "scens/";
        sysFiles.unitModelsFolder = main + "models/units/models/";
        sysFiles.commonModelsFolder = main + "models/common/models/";
        sysFiles.weaponModelsFolder = main + "models/weapons/models/";
        savedVideo = videoModeSettings;
        savedDefault = defaultScenario;
        ShowFog = 1;
        soundOff = 1;
        videoRestart = 0;
        defaultScenario = 0;
    }
    void TearDown() override {
        if (dev) {
            setSettingsStoreForTests(nullptr);
            sysFiles.scensFolder = saved[0];
            sysFiles.unitModelsFolder = saved[1];
            sysFiles.commonModelsFolder = saved[2];
            sysFiles.weaponModelsFolder = saved[3];
            videoModeSettings = savedVideo;
            defaultScenario = savedDefault;
            uiLanguage = 1;
            loadTextTable();
        }
        UiTest::TearDown();
    }
    // What a player's click on a point gives a screen: a move there, a press and a release.
    bool click(gameScreenTemplate& screen, int x, int y, int* command = nullptr) {
        int none = screenCommandNone;
        int* c = command ? command : &none;
        std::uint8_t over = 0, dragging = 0;
        bool used = screen.HandleInput(move(x, y), c, x, y, 0, &over, &dragging);
        used = screen.HandleInput(press(x, y), c, x, y, 0, &over, &dragging) || used;
        return screen.HandleInput(release(x, y), c, x, y, 0, &over, &dragging) || used;
    }
    bool click(gameScreenTemplate& screen, const cGameUIbutton& b, int* command = nullptr) {
        const auto [x, y] = centreOf(b);
        return click(screen, x, y, command);
    }
    bool pressKey(gameScreenTemplate& screen, Key k, int x = 0, int y = 0, int* command = nullptr) {
        int none = screenCommandNone;
        std::uint8_t over = 0, dragging = 0;
        return screen.HandleInput(key(k), command ? command : &none, x, y, 0, &over, &dragging);
    }
    void create(gameScreenTemplate& screen) {
        screen.Create(dev, sprite.get(), font(true), font(true), font(false), 0xFF808080u, kScreenW, kScreenH,
                      "back_menus.tga");
    }
    // The settings as the next start of the program finds them.
    static void restart() { loadSettings(kSettingsAll); }

    std::string folder;
    std::unique_ptr<plat::settings::SettingsStore> store;
    std::array<std::string, 4> saved;
    cVideoModeSettings savedVideo;
    std::int32_t savedDefault = 0;
};

// --- The option windows through the main menu ---

TEST_F(MenuScreens, EachOptionWindowChangesASettingSavesItAndShowsItAfterARestart) {
    gameScreenMainMenu menu;
    create(menu);
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::Options]));
    ASSERT_TRUE(menu.optionAreaOpen);
    ASSERT_TRUE(menu.optionVideo.shown) << "the video tab opens first";

    // Effects: fog off, then closed by the window's own cross, which saves the effects group.
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::EffectsTab]));
    ASSERT_TRUE(menu.optionEffects.shown);
    ASSERT_TRUE(click(menu, menu.optionEffects.toggles[cGameUIoptionEffects::Fog]));
    EXPECT_EQ(ShowFog, 0) << "a switch changes its setting at once";
    ASSERT_TRUE(click(menu, menu.optionEffects.close));
    EXPECT_FALSE(menu.optionAreaOpen) << "closing a window closes the option area";

    // Sound: switched on through its tab, the area closed by the options button, which saves every group.
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::Options]));
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::SoundTab]));
    ASSERT_TRUE(click(menu, menu.optionSound.soundOnOff));
    EXPECT_EQ(soundOff, 0);
    EXPECT_TRUE(menu.optionSound.effectsVolume.enabled) << "the sliders follow the switch";
    // The effects knob dragged to the left stop: the volume follows at once.
    {
        cGameUIslide& knob = menu.optionSound.effectsVolume;
        const int kx = knob.knobX, ky = int((knob.knobRect.top + knob.knobRect.bottom) / 2);
        int command = screenCommandNone;
        std::uint8_t over = 0, dragging = 0;
        menu.HandleInput(press(kx, ky), &command, kx, ky, 0, &over, &dragging);
        menu.HandleInput(move(knob.leftStop - 20, ky, plat::window::kButtonLeft), &command,
                         knob.leftStop - 20, ky, 0, &over, &dragging);
        menu.HandleInput(release(knob.leftStop - 20, ky), &command, knob.leftStop - 20, ky, 0, &over,
                         &dragging);
        EXPECT_NEAR(sfxVolume, 0.0f, 0.001f);
    }
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::Options]));

    ShowFog = 1;
    soundOff = 1;
    sfxVolume = 1.0f;
    restart();
    EXPECT_EQ(ShowFog, 0);
    EXPECT_EQ(soundOff, 0);
    EXPECT_NEAR(sfxVolume, 0.0f, 0.001f);
    gameScreenMainMenu again;
    create(again);
    again.optionEffects.UpdateControls();
    again.optionSound.UpdateControls();
    EXPECT_FALSE(again.optionEffects.toggles[cGameUIoptionEffects::Fog].checked);
    EXPECT_TRUE(again.optionEffects.toggles[cGameUIoptionEffects::Shadow].checked == (ShowShadow != 0));
    EXPECT_TRUE(again.optionSound.soundOnOff.checked);
}

// A change is saved when it is made, however the game is left afterwards (Exit, the window's close, a
// crash): no window is closed here before the settings are read as the next start reads them.
TEST_F(MenuScreens, EveryChangeIsSavedWhenMadeAndAKnobLetGoAnywhereIsLetGo) {
    gameScreenMainMenu menu;
    create(menu);
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::Options]));
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::EffectsTab]));
    const std::uint8_t markers = ShowMarkers;
    ASSERT_TRUE(click(menu, menu.optionEffects.toggles[cGameUIoptionEffects::Markers]));
    EXPECT_NE(ShowMarkers, markers);
    EXPECT_EQ(menu.optionEffects.toggles[cGameUIoptionEffects::Markers].checked, ShowMarkers);
    // The fires of a burning ship are always drawn: their switch is greyed out and a click changes nothing.
    const cGameUIbutton& fires = menu.optionEffects.toggles[cGameUIoptionEffects::Fires];
    const std::uint8_t firesSetting = ShowFires;
    EXPECT_EQ(fires.cellIndex(), buttonCellDisabled);
    EXPECT_FALSE(click(menu, fires));
    EXPECT_EQ(ShowFires, firesSetting);
    EXPECT_EQ(fires.cellIndex(), buttonCellDisabled);

    // Sound switched on, then the effects knob dragged out of the window to the left and let go there.
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::SoundTab]));
    ASSERT_EQ(soundOff, 1);
    ASSERT_TRUE(click(menu, menu.optionSound.soundOnOff));
    ASSERT_EQ(soundOff, 0);
    cGameUIslide& knob = menu.optionSound.effectsVolume;
    const int kx = knob.knobX, ky = int((knob.knobRect.top + knob.knobRect.bottom) / 2);
    const int outside = int(menu.optionSound.left) - 40;
    int command = screenCommandNone;
    std::uint8_t over = 0, dragging = 0;
    menu.HandleInput(press(kx, ky), &command, kx, ky, 0, &over, &dragging);
    menu.HandleInput(move(outside, ky, plat::window::kButtonLeft), &command, outside, ky, 0, &over, &dragging);
    menu.HandleInput(release(outside, ky), &command, outside, ky, 0, &over, &dragging);
    EXPECT_FALSE(knob.dragging) << "the knob is let go outside the window";
    EXPECT_NEAR(sfxVolume, 0.0f, 0.001f);
    // The pointer moved back over the slider with no button held moves nothing.
    menu.HandleInput(move(kx, ky), &command, kx, ky, 0, &over, &dragging);
    EXPECT_NEAR(sfxVolume, 0.0f, 0.001f);

    ShowMarkers = markers;
    soundOff = 1;
    sfxVolume = 1.0f;
    restart();
    EXPECT_NE(ShowMarkers, markers);
    EXPECT_EQ(soundOff, 0);
    EXPECT_NEAR(sfxVolume, 0.0f, 0.001f);
}

TEST_F(MenuScreens, TheMainMenuReportsItsCommandsAndSwitchesTheLanguage) {
    gameScreenMainMenu menu;
    create(menu);
    struct Case {
        int entry;
        int command;
    } cases[] = {{gameScreenMainMenu::ScenarioList, screenCommandScenarioList},
                 {gameScreenMainMenu::BattleSetup, screenCommandBattleSetup},
                 {gameScreenMainMenu::Library, screenCommandLibrary},
                 {gameScreenMainMenu::Exit, screenCommandExit},
                 {gameScreenMainMenu::Disabled1, screenCommandNone},
                 {gameScreenMainMenu::Disabled3, screenCommandNone}};
    for (const Case& c : cases) {
        int command = screenCommandNone;
        click(menu, menu.entries[c.entry], &command);
        EXPECT_EQ(command, c.command) << "entry " << c.entry;
    }
    // Enter opens the scenario list even while the option area is open.
    ASSERT_TRUE(click(menu, menu.entries[gameScreenMainMenu::Options]));
    int command = screenCommandNone;
    EXPECT_TRUE(pressKey(menu, Key::Return, 0, 0, &command));
    EXPECT_EQ(command, screenCommandScenarioList);

    // Russian: the captions follow at once, the choice survives a restart, the windows reload their frames.
    const std::string english = menu.entries[gameScreenMainMenu::ScenarioList].caption;
    ASSERT_TRUE(click(menu, menu.russian));
    EXPECT_EQ(uiLanguage, 0);
    EXPECT_TRUE(menu.russian.checked);
    EXPECT_FALSE(menu.english.checked);
    EXPECT_NE(menu.entries[gameScreenMainMenu::ScenarioList].caption, english);
    EXPECT_EQ(menu.entries[gameScreenMainMenu::ScenarioList].caption, getUIText(239));
    EXPECT_TRUE(menu.optionSound.textsChanged);
    // The language already chosen only re-checks its button.
    menu.optionSound.textsChanged = 0;
    ASSERT_TRUE(click(menu, menu.russian));
    EXPECT_TRUE(menu.russian.checked) << "a click on the checked language keeps it checked";
    EXPECT_FALSE(menu.optionSound.textsChanged);
    uiLanguage = 1;
    restart();
    EXPECT_EQ(uiLanguage, 0);
}

// The main menu drawn whole, on a device as large as the screen it lays out.
class MainMenuDrawn : public MenuScreens {
  protected:
    MainMenuDrawn() {
        deviceWidth = kScreenW;
        deviceHeight = kScreenH;
    }
    // The horizontal middle of the tooltip drawn under an entry while the pointer is over it.
    double tooltipMiddle(gameScreenMainMenu& menu, int entry, const std::string& shot) {
        const auto [x, y] = centreOf(menu.entries[entry]);
        int command = screenCommandNone;
        std::uint8_t over = 0, dragging = 0;
        menu.HandleInput(move(x, y), &command, x, y, 0, &over, &dragging);
        menu.Render(dev);
        const auto s = this->shoot(shot);
        const auto ink = inkBox(s, 0, y + 16, kScreenW, y + 34, yellowish);
        EXPECT_FALSE(ink.empty()) << "no tooltip under entry " << entry;
        return (ink.left + ink.right) / 2.0;
    }
};

// After a language switch and after a new size the tooltips stand centred under their buttons in the
// texts of the language.
TEST_F(MainMenuDrawn, TooltipsStayCentredUnderTheirButtonsInEitherLanguageAndSize) {
    gameScreenMainMenu menu;
    create(menu);
    const int entries[] = {gameScreenMainMenu::ScenarioList, gameScreenMainMenu::Exit};
    for (int e : entries)
        EXPECT_NEAR(tooltipMiddle(menu, e, "tooltip_english_" + std::to_string(e)), centreOf(menu.entries[e]).first,
                    3.0);
    ASSERT_TRUE(click(menu, menu.russian));
    ASSERT_EQ(uiLanguage, 0);
    for (int e : entries)
        EXPECT_NEAR(tooltipMiddle(menu, e, "tooltip_russian_" + std::to_string(e)), centreOf(menu.entries[e]).first,
                    3.0);
    // A window narrowed to 1400 pixels: the buttons move, their tooltips with them.
    menu.Resize(1400, kScreenH);
    for (int e : entries)
        EXPECT_NEAR(tooltipMiddle(menu, e, "tooltip_narrow_" + std::to_string(e)), centreOf(menu.entries[e]).first,
                    3.0);
}

// --- The video window over a made-up display enumeration ---

CD3DDeviceList madeUpDisplays() {
    using namespace plat::gfx;
    CD3DDeviceList list;
    for (int a = 0; a < 2; ++a) {
        CD3DAdapterEntry adapter;
        adapter.adapterOrdinal = std::uint32_t(a);
        adapter.identifier.description = "made-up adapter " + std::to_string(a);
        // Sorted by format, width, height, refresh: two formats, two sizes, three rates of one size.
        adapter.displayModes = {{1600, 900, 60, FMT_R5G6B5},
                                {1600, 900, 60, FMT_X8R8G8B8},
                                {1600, 900, 75, FMT_X8R8G8B8},
                                {1600, 900, 85, FMT_X8R8G8B8},
                                {1920, 1080, 60, FMT_X8R8G8B8}};
        const int devices = a == 0 ? 2 : 1;
        for (int d = 0; d < devices; ++d) {
            CD3DDeviceEntry device;
            device.deviceType = d == 0 ? DEVTYPE_HAL : DEVTYPE_REF;
            for (int c = 0; c < 3; ++c) {
                CD3DComboEntry combo;
                combo.adapterFormat = c == 1 ? FMT_R5G6B5 : FMT_X8R8G8B8;
                combo.backBufferFormat = combo.adapterFormat;
                combo.windowed = c == 1 ? 0 : std::uint8_t(c == 0 ? 1 : 0);
                combo.depthStencilFormats = {FMT_D24S8};
                combo.multisampleTypes = {0, 2, 4};
                combo.multisampleQualities = {1, 2, 3};
                combo.vertexProcessingTypes = {kVPHardware};
                combo.presentIntervals = {PRESENT_INTERVAL_ONE, PRESENT_INTERVAL_IMMEDIATE};
                device.combos.push_back(combo);
            }
            adapter.devices.push_back(device);
        }
        list.adapters.push_back(adapter);
    }
    return list;
}

class VideoWindow : public MenuScreens {
  protected:
    void SetUp() override {
        MenuScreens::SetUp();
        if (!dev) return;
        displays = madeUpDisplays();
        video.deviceList = &displays;
    }
    void open() {
        const float x = 320.0f, y = 260.0f;
        video.Create(dev, font(true), &x, &y);
    }
    void clickWindow(const cGameUIbutton& b) {
        const auto [x, y] = centreOf(b);
        std::uint8_t over = 0, dragging = 0;
        ASSERT_TRUE(video.OnClick(release(x, y), x, y, &over, &dragging));
        EXPECT_EQ(over, 1);
    }
    CD3DDeviceList displays;
    cGameUIoptionVideo video;
};

TEST_F(VideoWindow, RowsStepWithWrapAndStayAmongTheirKind) {
    videoModeSettings.isWindowed = 0;
    videoModeSettings.fsAdapter = 0;
    videoModeSettings.fsDevChar = 2;
    videoModeSettings.fsDisplayMode = 1;
    open();
    using V = cGameUIoptionVideo;
    // Adapters wrap both ways.
    clickWindow(video.minus[0]);
    EXPECT_EQ(video.working[V::Adapter], 1);
    clickWindow(video.plus[0]);
    EXPECT_EQ(video.working[V::Adapter], 0);
    // Full screen: the combination steps over the windowed one (index 0) in both directions.
    for (int i = 0; i < 4; ++i) {
        clickWindow(video.plus[2]);
        EXPECT_NE(video.working[V::DevChar], 0);
    }
    clickWindow(video.minus[2]);
    EXPECT_NE(video.working[V::DevChar], 0);
    // The refresh row steps among the modes of 1600 x 900 in 32 bits only: 60, 75, 85 and round.
    const CD3DComboEntry* combo = video.currentCombo();
    ASSERT_NE(combo, nullptr);
    if (combo->adapterFormat != plat::gfx::FMT_X8R8G8B8) clickWindow(video.plus[2]);
    video.working[V::DisplayMode] = 1;
    std::vector<std::string> rates;
    for (int i = 0; i < 4; ++i) {
        clickWindow(video.plus[5]);
        rates.push_back(video.texts[5]);
    }
    EXPECT_EQ(rates, (std::vector<std::string>{"75", "85", "60", "75"}));
    // The mode row stays on the combination's format: never the 16-bit mode at index 0.
    for (int i = 0; i < 5; ++i) {
        clickWindow(video.minus[4]);
        EXPECT_NE(video.working[V::DisplayMode], 0);
        EXPECT_NE(video.texts[4].find("32bpp"), std::string::npos) << video.texts[4];
    }
    // In windowed mode the mode and refresh rows are disabled; the quality row always is.
    clickWindow(video.windowed);
    EXPECT_FALSE(video.plus[4].enabled);
    EXPECT_FALSE(video.minus[5].enabled);
    EXPECT_FALSE(video.plus[8].enabled);
    EXPECT_TRUE(video.windowed.checked);
    EXPECT_FALSE(video.fullScreen.checked);
}

TEST_F(VideoWindow, StoredIndicesOutsideTheEnumerationAreBroughtIntoItsLists) {
    // Values from another machine: every index past its list.
    videoModeSettings.isWindowed = 1;
    videoModeSettings.wAdapter = 7;
    videoModeSettings.wDevice = 5;
    videoModeSettings.wDevChar = 9;
    videoModeSettings.wDisplayMode = 99;
    videoModeSettings.wPresentInt = 9;
    videoModeSettings.wMType = 9;
    videoModeSettings.wMQuality = 9;
    videoModeSettings.wVProcType = 4;
    videoModeSettings.wDSBFormat = 3;
    open();
    using V = cGameUIoptionVideo;
    auto expectInside = [&](const char* when) {
        ASSERT_NE(video.currentAdapter(), nullptr) << when;
        ASSERT_NE(video.currentDevice(), nullptr) << when;
        const CD3DComboEntry* c = video.currentCombo();
        ASSERT_NE(c, nullptr) << when;
        EXPECT_EQ(c->windowed, video.workingWindowed) << when;
        EXPECT_LT(video.working[V::DisplayMode], int(video.currentAdapter()->displayModes.size())) << when;
        EXPECT_LT(video.working[V::PresentInt], int(c->presentIntervals.size())) << when;
        EXPECT_LT(video.working[V::MType], int(c->multisampleTypes.size())) << when;
        EXPECT_LT(video.working[V::MQuality],
                  int(c->multisampleQualities[std::size_t(video.working[V::MType])]))
            << when;
        EXPECT_LT(video.working[V::VProcType], int(c->vertexProcessingTypes.size())) << when;
        EXPECT_LT(video.working[V::DSBFormat], int(c->depthStencilFormats.size())) << when;
        for (int r : {0, 1, 2, 6, 7})
            EXPECT_FALSE(video.texts[r].empty()) << when << ": row " << r;
    };
    expectInside("after the stored values were taken");
    EXPECT_EQ(video.working[V::MType], 2) << "a multisample type past the list takes the last";
    // Adapter 0 has two devices, adapter 1 one: the device index follows the adapter.
    video.working[V::Adapter] = 0;
    video.working[V::Device] = 1;
    video.UpdateControls();
    clickWindow(video.plus[0]);
    expectInside("after the adapter changed");
    EXPECT_EQ(video.working[V::Device], 0);
    // OK stores the corrected values and asks for a restart; OK again without a change clears the ask.
    clickWindow(video.ok);
    EXPECT_EQ(videoModeSettings.wAdapter, 1);
    EXPECT_EQ(videoRestart, 1);
    restart();
    EXPECT_EQ(videoModeSettings.wAdapter, 1);
    EXPECT_EQ(videoModeSettings.wMType, 2);
    open();
    clickWindow(video.ok);
    EXPECT_EQ(videoRestart, 0);
}

TEST_F(VideoWindow, TheWindowModeTogglesLoadTheirStoredSetAndResetFollowsTheStoredMode) {
    videoModeSettings.isWindowed = 1;
    videoModeSettings.wAdapter = 0;
    videoModeSettings.wWindowWidth = 1700;
    videoModeSettings.wWindowHeight = 950;
    videoModeSettings.fsAdapter = 1;
    videoModeSettings.fsDevChar = 2;
    open();
    using V = cGameUIoptionVideo;
    clickWindow(video.fullScreen);
    EXPECT_EQ(video.workingWindowed, 0);
    EXPECT_EQ(video.working[V::Adapter], 1);
    EXPECT_EQ(video.working[V::WindowWidth], 1700) << "full screen keeps the working window size";
    clickWindow(video.plus[6]);
    clickWindow(video.reset);
    EXPECT_EQ(video.workingWindowed, 1) << "reset follows the stored mode";
    EXPECT_EQ(video.working[V::Adapter], 0);
    EXPECT_EQ(video.working[V::WindowHeight], 950);
    // Closing stores nothing.
    clickWindow(video.fullScreen);
    clickWindow(video.close);
    EXPECT_TRUE(video.done);
    EXPECT_FALSE(video.shown);
    EXPECT_EQ(videoModeSettings.isWindowed, 1);
}

TEST_F(VideoWindow, TheAdapterLineIsFittedWithTheFontTheWindowIsDrawnWith) {
    displays.adapters[0].identifier.description = std::string(300, 'W') + " adapter";
    videoModeSettings.isWindowed = 1;
    videoModeSettings.wAdapter = 0;
    open();
    EXPECT_LE(font(true)->GetTextWidth(video.texts[0].c_str()), 180.0f);
    EXPECT_LT(video.texts[0].size(), 259u);
    // The fonts are made anew after a device reset: the window measures with the one it is drawn with.
    clear();
    video.Render(dev, font(false), font(false), sprite.get());
    EXPECT_EQ(video.textFont, font(false));
    EXPECT_LE(font(false)->GetTextWidth(video.texts[0].c_str()), 180.0f);
    EXPECT_GT(font(false)->GetTextWidth(video.texts[0].c_str()), 150.0f) << "fitted, not emptied";
}

// --- The scenario list ---

TEST_F(MenuScreens, TheScenarioListListsTheFourScenariosAndStartsTheChosenOne) {
    gameScreenScenList list;
    defaultScenario = 9; // past the end: the first is chosen, and no line is marked
    create(list);
    ASSERT_EQ(list.fileNames.size(), 4u);
    ASSERT_EQ(list.scenarioList.lineCount, 4);
    // Each battle by its own name, the first sentence of its description, in the language shown (and the
    // header flag's mark where its file sets it).
    const std::map<std::string, std::pair<std::string, std::string>> names = {
        {"1904_08_10_YellowSea.scn", {"Желтое море, 10 августа 1904 года", "The Yellow Sea, 10 August 1904"}},
        {"1904_08_14_Ulsan.scn", {"У Ульсана, 14 августа 1904 года", "Off Ulsan, 14 August 1904"}},
        {"1904_08_20_Korsakov.scn", {"Залив Анива, 20 августа 1904 года", "Aniva Bay, 20 August 1904"}},
        {"1905_05_27_Tsushima.scn",
         {"Цусимский пролив, 27 мая 1905 года", "The Tsushima Strait, 27 May 1905"}}};
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = language;
        loadTextTable();
        for (int i = 0; i < 4; ++i) {
            const auto name = names.find(list.fileNames[std::size_t(i)]);
            ASSERT_NE(name, names.end()) << list.fileNames[std::size_t(i)];
            const std::string want =
                "  " + (language ? name->second.second : plat::utf8ToCp1251(name->second.first));
            EXPECT_EQ(list.scenarioLabel(i),
                      want + (list.scenarioRecords[std::size_t(i)].scenarioFlag0 ? " #" : ""));
        }
        // The list as the player sees it, its lines made in the language shown.
        create(list);
        EXPECT_EQ(list.scenarioList.lines[1], list.scenarioLabel(1));
        clear();
        list.Render(dev);
        shoot(language ? "scenario_list_en" : "scenario_list_ru");
    }
    uiLanguage = 1;
    loadTextTable();
    create(list);
    EXPECT_EQ(list.chosenScenario, 0);
    EXPECT_GT(list.descriptionList.lineCount, 3) << "the description of the first is shown";
    // Up on the first line changes nothing; Down moves the choice and the description.
    EXPECT_FALSE(pressKey(list, Key::Up));
    EXPECT_EQ(list.chosenScenario, 0);
    const std::vector<std::string> first = list.descriptionList.lines;
    EXPECT_FALSE(pressKey(list, Key::Down));
    EXPECT_EQ(list.chosenScenario, 1);
    EXPECT_NE(list.descriptionList.lines, first);
    // Make it the default: the mark moves to its line, the setting is saved.
    EXPECT_TRUE(list.defaultButton.enabled);
    EXPECT_FALSE(click(list, list.defaultButton));
    EXPECT_EQ(defaultScenario, 1);
    EXPECT_EQ(list.scenarioList.lines[1].rfind("(*)", 0), 0u);
    EXPECT_FALSE(list.defaultButton.enabled);
    defaultScenario = 0;
    restart();
    EXPECT_EQ(defaultScenario, 1);
    // The Ulsan battle, started with Enter.
    const auto ulsan = std::find(list.fileNames.begin(), list.fileNames.end(), "1904_08_14_Ulsan.scn");
    ASSERT_NE(ulsan, list.fileNames.end());
    while (list.chosenScenario < int(ulsan - list.fileNames.begin()))
        pressKey(list, Key::Down);
    EXPECT_TRUE(pressKey(list, Key::Return));
    EXPECT_EQ(gameScenario.fileName, sysFiles.scensFolder + "1904_08_14_Ulsan.scn");
    EXPECT_GT(gameScenario.unitCount, 0);
    // Back leaves no chosen scenario behind.
    create(list);
    EXPECT_TRUE(click(list, list.backButton));
    EXPECT_TRUE(gameScenario.fileName.empty());
}

// A new size lays the lists and the buttons out again around the new middle, inside the screen, with the
// chosen scenario and its description kept; the back button takes its click where it now stands.
TEST_F(MenuScreens, TheScenarioListFollowsTheWindowKeepingTheChoice) {
    gameScreenScenList list;
    create(list);
    ASSERT_FALSE(pressKey(list, Key::Down));
    ASSERT_EQ(list.chosenScenario, 1);
    const std::vector<std::string> description = list.descriptionList.lines;
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        list.Resize(w, h);
        EXPECT_TRUE(onScreen(frameOf(list.scenarioList), w, h, "the scenarios"));
        EXPECT_TRUE(onScreen(frameOf(list.descriptionList), w, h, "the description"));
        EXPECT_NEAR(frameOf(list.scenarioList).left, w / 2.0f - 350.0f, 0.5f);
        for (const cGameUIbutton* b : {&list.backButton, &list.startButton, &list.defaultButton})
            EXPECT_TRUE(onScreen(b->hitRect, w, h, "a button"));
        EXPECT_EQ(list.chosenScenario, 1);
        EXPECT_EQ(list.scenarioList.selected, 1);
        EXPECT_EQ(list.descriptionList.lines, description);
        EXPECT_LE(list.scenarioList.lastVisible - list.scenarioList.firstVisible + 1, list.scenarioList.visibleRows);
    }
    EXPECT_TRUE(click(list, list.backButton)) << "back, where it stands on the new size";
}

TEST_F(MenuScreens, ScenarioLabelsMarkTheDefaultAndTheHeaderFlagBesideTheBattlesName) {
    gameScreenScenList list;
    struct Case {
        const char* ru;
        const char* en;
        std::uint8_t flag;
        int index;
        const char* want;
    } cases[] = {
        {"Мыс, 1 мая 1904 года. Дальше.", "A cape, 1 May 1904. On.", 0, 0, "(*)A cape, 1 May 1904"},
        {"Бухта.", "A bay.", 1, 1, "  A bay #"},
        {"Рейд\rпервая строка", "A roadstead\rand a second line", 0, 2, "  A roadstead"},
        {nullptr, nullptr, 0, 3, "  scn003"},
    };
    defaultScenario = 0;
    for (const Case& c : cases) {
        cGameScenario s;
        if (c.ru) s.descriptionLines = {plat::utf8ToCp1251(c.ru), c.en};
        s.scenarioFlag0 = c.flag;
        list.scenarioRecords.push_back(s);
    }
    for (const Case& c : cases)
        EXPECT_EQ(list.scenarioLabel(c.index), c.want);
    uiLanguage = 0;
    EXPECT_EQ(list.scenarioLabel(0), "(*)" + plat::utf8ToCp1251("Мыс, 1 мая 1904 года"));
    uiLanguage = 1;
}

// --- The loading screen ---

// The loading screen drawn whole: its device is as large as the screen it lays out.
class LoadingScreen : public MenuScreens {
  protected:
    LoadingScreen() {
        deviceWidth = kScreenW;
        deviceHeight = kScreenH;
    }
};

// The description wraps within the dark band above the picture's rule, the progress line under it: a
// scenario's whole description where it fits, else the rows that fit with an ellipsis at the end.
TEST_F(LoadingScreen, WrapsTheWholeDescriptionWithinItsBand) {
    for (std::uint8_t language : {std::uint8_t(0), std::uint8_t(1)}) {
        uiLanguage = language;
        loadTextTable();
        // The Ulsan battle's description, Tsushima's (the longest), and one longer than any band holds.
        for (int k = 0; k < 3; ++k) {
            const char* file = k == 0 ? "1904_08_14_Ulsan" : "1905_05_27_Tsushima";
            SCOPED_TRACE(std::string(file) + (k == 2 ? " thrice" : "") +
                         (language ? " English" : " Russian"));
            cGameScenario scenario;
            ASSERT_TRUE(scenario.scnLoadInfo(sysFiles.scensFolder + file + ".scn"));
            std::string description = scenario.description();
            ASSERT_GT(description.size(), 200u);
            if (k == 2) description = description + " " + description + " " + description;
            gameScreenLoading screen;
            create(screen);
            screen.setTitleLine(description);
            screen.setProgressLine(getUIText(73));
            const std::vector<std::string> lines = screen.titleLines();
            ASSERT_FALSE(lines.empty());
            const float rowH = fontRowHeight(font(true));
            EXPECT_LE(gameScreenLoading::kTop + rowH * float(lines.size() + 1), screen.bandBottom())
                << "the rows and the progress line stay above the rule";
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(font(true)->GetTextWidth(line.c_str()), float(kScreenW) - 100.0f) << line;
                joined += (joined.empty() ? "" : " ") + line;
            }
            if (k < 2) {
                EXPECT_GE(lines.size(), 2u);
                EXPECT_EQ(joined, description) << "the whole description";
            } else {
                ASSERT_GT(joined.size(), 3u);
                ASSERT_EQ(joined.substr(joined.size() - 3), "...")
                    << "the last row that fits ends in an ellipsis";
                const std::string shown = joined.substr(0, joined.size() - 3);
                EXPECT_EQ(description.rfind(shown, 0), 0u) << shown;
                EXPECT_GT(gameScreenLoading::kTop + rowH * float(lines.size() + 2),
                          screen.bandBottom() - 4.0f)
                    << "the band is filled before the text is cut";
            }
            clear();
            screen.Render(dev);
            const auto shot = shoot(std::string(file) + (k == 2 ? "_thrice" : "") +
                                    (language ? "_loading_en" : "_loading_ru"));
            ASSERT_EQ(int(shot.width), kScreenW);
            ASSERT_EQ(int(shot.height), kScreenH);
            // Yellow ink on every row drawn, the progress row too; a row the wrap filled reaches into the
            // screen's right half and stops at the margin.
            const float margin = gameScreenLoading::kMargin;
            for (std::size_t row = 0; row <= lines.size(); ++row) {
                const int top = int(gameScreenLoading::kTop + rowH * float(row));
                int ink = 0, right = -1;
                for (int y = top; y < top + int(rowH); ++y)
                    for (int x = 0; x < kScreenW; ++x) {
                        const std::uint32_t p = shot.at(x, y);
                        if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) < 80) {
                            ++ink;
                            right = std::max(right, x);
                        }
                    }
                EXPECT_GT(ink, 40) << "row " << row;
                if (row + 1 < lines.size()) {
                    EXPECT_GT(right, kScreenW / 2) << "row " << row;
                    EXPECT_LE(right, kScreenW - int(margin) + 2) << "row " << row;
                }
            }
        }
    }
}

// --- The battle set-up ---

class BattleSetup : public MenuScreens {
  protected:
    // The pointer over the offered classes: Down to a class, then Left (player) or Right (enemy).
    void add(gameScreenChooseSet& setup, int classLine, bool player) {
        const int x = int(setup.availableList.listArea.left + 40),
                  y = int(setup.availableList.listArea.top + 20);
        while (setup.availableSel < classLine)
            pressKey(setup, Key::Down, x, y);
        while (setup.availableSel > classLine)
            pressKey(setup, Key::Up, x, y);
        pressKey(setup, player ? Key::Left : Key::Right, x, y);
    }
    // A fresh screen with columns of so many ships of one offered class.
    void fill(gameScreenChooseSet& setup, int classLine, int players, int enemies) {
        create(setup);
        for (int i = 0; i < players; ++i)
            add(setup, classLine, true);
        for (int i = 0; i < enemies; ++i)
            add(setup, classLine, false);
    }
    // The first offered line of a class with ship names and guns.
    static int namedArmedLine(const gameScreenChooseSet& setup) {
        for (std::size_t i = 0; i < setup.availableShips.size(); ++i) {
            const unitTechData& t = unitTechLib.get(setup.availableShips[i]);
            if (t.hasShipNames && t.shipNameCount > 0 && t.mountCount > 0) return int(i);
        }
        return -1;
    }
};

TEST_F(BattleSetup, OffersEveryClassOfTheDataSetSortedByType) {
    gameScreenChooseSet setup;
    create(setup);
    std::vector<std::string> files;
    listSubfolders(sysFiles.dataFolder, "*.dtx", files);
    EXPECT_EQ(setup.availableShips.size(), files.size());
    for (std::size_t i = 1; i < setup.availableShips.size(); ++i)
        EXPECT_LE(unitTechLib.get(setup.availableShips[i - 1]).shipType,
                  unitTechLib.get(setup.availableShips[i]).shipType);
    EXPECT_EQ(setup.availableList.lineCount, int(setup.availableShips.size()));
    EXPECT_EQ(gameScenario.enemyCountry, 2);
    EXPECT_TRUE(setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton + 2].checked)
        << "the enemy nation shown is the one the scenario holds";
    EXPECT_FALSE(setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton].checked);
}

TEST_F(BattleSetup, BuildsColumnsInLineAheadWithSquadronsNamesAndWeather) {
    gameScreenChooseSet setup;
    create(setup);
    const int line = namedArmedLine(setup);
    ASSERT_GE(line, 0) << "the data set has a class with ship names";
    const unitTechData& named = unitTechLib.get(setup.availableShips[std::size_t(line)]);
    const int m = named.shipNameCount;
    const float k = 0.70710677f;
    struct Case {
        int players, enemies;
        float distance;
    } cases[] = {{1, 1, 35.0f}, {2, 1, 35.0f}, {m + 2, 2, 10.0f}, {3, 1, 65.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " against " << c.enemies);
        fill(setup, line, c.players, c.enemies);
        ASSERT_EQ(int(setup.playerShips.size()), c.players);
        ASSERT_EQ(int(setup.enemyShips.size()), c.enemies);
        setup.enemyDistance = c.distance;
        ASSERT_TRUE(click(setup, setup.startButton));
        const cGameScenario& s = gameScenario;
        EXPECT_EQ(s.scenarioFlag0, 1);
        ASSERT_EQ(s.unitCount, c.players + c.enemies);
        const float h = named.halfLength, d = c.distance * 130.95618f;
        for (int i = 0; i < s.unitCount; ++i) {
            const cGameScenarioUnit& u = s.units[std::size_t(i)];
            const bool player = i < c.players;
            const int n = player ? i : i - c.players, count = player ? c.players : c.enemies;
            const float along = -(h + float(n) * (2.0f * h + 185.2f)) * k;
            EXPECT_NEAR(u.x, player ? along : -d + along, 0.05f) << "ship " << i;
            EXPECT_NEAR(u.z, player ? along : d + along, 0.05f) << "ship " << i;
            EXPECT_FLOAT_EQ(u.course, 0.7853982f);
            EXPECT_FLOAT_EQ(u.speed, 5.1444445f);
            EXPECT_EQ(u.side, player ? 0 : 1);
            EXPECT_EQ(u.squad, count >= 2 ? (player ? 0 : 1) : (player ? -1 : 0));
            EXPECT_EQ(u.squadFlag, count >= 2 && n == 0 ? 1 : 0);
            // Ships of one class on a side: the first keeps the class name, then the m names, then again.
            const int want = n == 0 ? -1 : (n - 1) % (m + 1) == m ? -1 : (n - 1) % (m + 1);
            EXPECT_EQ(u.nameId, want) << "ship " << i;
            EXPECT_EQ(unitTechLib.getOrLoad(u.shipFileName), setup.availableShips[std::size_t(line)]);
        }
        EXPECT_NEAR(gameEnvironment.fogEnd, setup.visibilityMiles * 1852.0f, 0.01f);
        EXPECT_NEAR(gameEnvironment.visibilityDistance, setup.visibilityMiles * 1852.0f, 0.01f);
        EXPECT_GE(gameEnvironment.windSpeed, setup.windStrength);
        EXPECT_LT(gameEnvironment.windSpeed, setup.windStrength + 0.5f);
        EXPECT_FLOAT_EQ(gameEnvironment.wavePower, 0.75f * gameEnvironment.windSpeed);
    }
}

TEST_F(BattleSetup, ChecksNationsAndGunsAndTheMessageBoxHoldsTheInputUntilClosed) {
    gameScreenChooseSet setup;
    create(setup);
    const int line = namedArmedLine(setup);
    ASSERT_GE(line, 0);
    fill(setup, line, 1, 1);
    // The enemy flies the player's flag: nation 1 on both sides.
    ASSERT_FALSE(click(setup, setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton + 1]));
    EXPECT_EQ(gameScenario.enemyCountry, 1);
    EXPECT_FALSE(click(setup, setup.startButton));
    EXPECT_TRUE(setup.messageBox.open);
    EXPECT_EQ(setup.messageBox.text, getUIText(166));
    EXPECT_FALSE(pressKey(setup, Key::Escape)) << "no key passes the open box";
    EXPECT_TRUE(setup.messageBox.open);
    click(setup, setup.messageBox.button252);
    EXPECT_FALSE(setup.messageBox.open);
    // The checked enemy nation clicked again goes back to nation 0.
    click(setup, setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton + 1]);
    EXPECT_EQ(gameScenario.enemyCountry, 0);
    EXPECT_TRUE(setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton].checked);
    // Removing the only enemy ship leaves its column empty with its buttons off; Esc resets the scenario.
    click(setup, int(setup.enemyList.listArea.left) + 40, int(setup.enemyList.listArea.top) + 20);
    EXPECT_EQ(setup.enemySel, 0);
    click(setup, setup.removeFromEnemyButton);
    EXPECT_TRUE(setup.enemyShips.empty());
    EXPECT_EQ(setup.enemySel, -1);
    EXPECT_FALSE(setup.clearEnemyButton.enabled);
    EXPECT_TRUE(pressKey(setup, Key::Escape));
    EXPECT_EQ(gameScenario.unitCount, 0);
    EXPECT_EQ(gameScenario.scenarioFlag0, 0);
}

// A column left empty would start a sea with no enemy (or no ship at all), won or lost at once: the start
// is refused with the message box, as one flag on both sides is.
TEST_F(BattleSetup, AnEmptyColumnIsRefusedWithAQuestionAndNoScenario) {
    gameScreenChooseSet setup;
    create(setup);
    const int line = namedArmedLine(setup);
    ASSERT_GE(line, 0);
    struct Case {
        int players, enemies;
    } cases[] = {{0, 0}, {3, 0}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " against " << c.enemies);
        fill(setup, line, c.players, c.enemies);
        EXPECT_FALSE(click(setup, setup.startButton));
        EXPECT_TRUE(setup.messageBox.open);
        EXPECT_EQ(setup.messageBox.text, getUIText(gameScreenChooseSet::kEmptyColumnText));
        EXPECT_FALSE(getUIText(gameScreenChooseSet::kEmptyColumnText).empty());
        EXPECT_EQ(gameScenario.scenarioFlag0, 0);
        EXPECT_EQ(gameScenario.unitCount, 0);
        click(setup, setup.messageBox.button252);
        EXPECT_FALSE(setup.messageBox.open);
    }
}

// The line a column shows chosen is the one its remove button takes out: after an add it is the ship just
// added, after a removal the one that took its place, after a click the one clicked.
TEST_F(BattleSetup, RemoveTakesOutTheShipTheColumnShowsChosen) {
    gameScreenChooseSet setup;
    create(setup);
    ASSERT_GE(setup.availableShips.size(), 3u);
    // Three classes into the player's column by a click on each line and one on the add button.
    auto offered = [&](int line) {
        const int x = int(setup.availableList.listArea.left) + 40;
        const int y = int(setup.availableList.listArea.top + (float(line) + 0.5f) * setup.availableList.rowHeight);
        click(setup, x, y);
        ASSERT_EQ(setup.availableSel, line);
        click(setup, setup.addToPlayerButton);
    };
    for (int line : {0, 1, 2})
        ASSERT_NO_FATAL_FAILURE(offered(line));
    const std::vector<std::string> added = setup.playerList.lines;
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(setup.playerList.selected, 2) << "the ship just added is shown chosen";
    // The remove button at once, with no line clicked: the third ship goes.
    click(setup, setup.removeFromPlayerButton);
    EXPECT_EQ(setup.playerList.lines, (std::vector<std::string>{added[0], added[1]}));
    EXPECT_EQ(setup.playerList.selected, 1);
    // The first line clicked, then removed by the key over the column.
    click(setup, int(setup.playerList.listArea.left) + 40, int(setup.playerList.listArea.top) + 4);
    EXPECT_EQ(setup.playerList.selected, 0);
    pressKey(setup, Key::Right, int(setup.playerList.listArea.left) + 40, int(setup.playerList.listArea.top) + 4);
    EXPECT_EQ(setup.playerList.lines, (std::vector<std::string>{added[1]}));
    EXPECT_EQ(setup.playerList.selected, 0);
    // The battle built from what the column shows.
    add(setup, 0, false);
    ASSERT_TRUE(click(setup, setup.startButton));
    ASSERT_EQ(gameScenario.unitCount, 2);
    EXPECT_EQ(unitTechLib.getOrLoad(gameScenario.units[0].shipFileName), setup.availableShips[1]);
    // The last ship removed: the column is empty and its buttons are off.
    create(setup);
    ASSERT_NO_FATAL_FAILURE(offered(0));
    click(setup, setup.removeFromPlayerButton);
    EXPECT_TRUE(setup.playerList.lines.empty());
    EXPECT_FALSE(setup.removeFromPlayerButton.enabled);
    EXPECT_FALSE(setup.clearPlayerButton.enabled);
}

// A new size lays every control out again, inside the screen, the captions over their sliders, with the
// columns, the choices and the values the player made; a narrow screen closes the columns up.
TEST_F(BattleSetup, TheLayoutFollowsTheWindowKeepingTheColumnsAndValues) {
    gameScreenChooseSet setup;
    create(setup);
    const int line = namedArmedLine(setup);
    ASSERT_GE(line, 0);
    fill(setup, line, 1, 1);
    click(setup, setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton + 3]);
    ASSERT_EQ(gameScenario.enemyCountry, 3);
    const std::vector<std::string> players = setup.playerList.lines;
    const std::uint8_t enemyCountry = gameScenario.enemyCountry;
    const float distance = setup.enemyDistance;
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1024, 768}, std::pair{1600, 900}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        setup.Resize(w, h);
        for (const cGameUIlist* list : {&setup.playerList, &setup.enemyList, &setup.availableList})
            EXPECT_TRUE(onScreen(frameOf(*list), w, h, "a list"));
        EXPECT_LT(frameOf(setup.playerList).right, frameOf(setup.availableList).left);
        EXPECT_LT(frameOf(setup.availableList).right, frameOf(setup.enemyList).left);
        for (const cGameUIbutton* b : {&setup.addToPlayerButton, &setup.addToEnemyButton,
                                       &setup.removeFromPlayerButton, &setup.removeFromEnemyButton,
                                       &setup.clearPlayerButton, &setup.clearEnemyButton, &setup.startButton,
                                       &setup.backButton})
            EXPECT_TRUE(onScreen(b->hitRect, w, h, "a button"));
        for (const cGameUIbutton& b : setup.nationButtons)
            EXPECT_TRUE(onScreen(b.hitRect, w, h, "a nation"));
        for (const cGameUIslide* slider : {&setup.distanceSlider, &setup.visibilitySlider, &setup.windSlider}) {
            EXPECT_TRUE(onScreen(slider->sliderRect, w, h, "a slider"));
            // Its caption is drawn centred on the screen, just above it.
            EXPECT_NEAR((slider->sliderRect.left + slider->sliderRect.right) / 2.0f, w / 2.0f, 0.5f);
        }
        EXPECT_EQ(setup.playerList.lines, players);
        EXPECT_EQ(setup.enemyList.lineCount, 1);
        EXPECT_TRUE(setup.removeFromPlayerButton.enabled);
        EXPECT_TRUE(setup.nationButtons[gameScreenChooseSet::kFirstEnemyButton + enemyCountry].checked);
        EXPECT_FLOAT_EQ(setup.distanceSlider.value, distance);
        // A line of the offered list and the add button, where they now stand, take their clicks.
        click(setup, int(setup.availableList.listArea.left) + 40, int(setup.availableList.listArea.top) + 4);
        click(setup, setup.addToPlayerButton);
        EXPECT_EQ(setup.playerList.lineCount, int(players.size()) + 1);
        click(setup, setup.removeFromPlayerButton);
    }
}

// --- The library ---

TEST_F(MenuScreens, TheLibraryListsEveryTypeOfTheDataSetByNation) {
    weaponLib.LoadData();
    gameScreenLibView library;
    create(library);
    std::vector<std::string> files;
    listSubfolders(sysFiles.dataFolder, "*.dtx", files);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(library.shipEntries.size(), files.size()) << "every generated type has its model";
    EXPECT_EQ(library.list.lineCount, int(files.size()));
    std::set<std::uint8_t> nations;
    for (std::size_t i = 0; i < library.shipEntries.size(); ++i) {
        const auto& e = library.shipEntries[i];
        nations.insert(e.nationId);
        EXPECT_NE(e.nationId, 0) << e.fileName;
        EXPECT_NE(e.shipTypeId, 0) << e.fileName;
        if (i == 0) continue;
        const auto& p = library.shipEntries[i - 1];
        EXPECT_TRUE(
            p.nationId < e.nationId ||
            (p.nationId == e.nationId && (p.shipTypeId < e.shipTypeId ||
                                          (p.shipTypeId == e.shipTypeId && p.displayName <= e.displayName))))
            << p.displayName << " before " << e.displayName;
    }
    EXPECT_GE(nations.size(), 2u);
    // One nation: only its types; filled again, nothing repeats.
    const std::uint8_t one = *nations.begin();
    const int lines = library.FillList(0, one);
    EXPECT_EQ(library.list.lineCount, lines);
    for (const auto& e : library.shipEntries)
        EXPECT_EQ(e.nationId, one);
    EXPECT_EQ(library.FillList(0, 0), int(files.size()));
    EXPECT_EQ(library.list.lineCount, int(files.size()));
    // The weapons with models are listed by nation too.
    EXPECT_FALSE(library.weaponEntries.empty()) << "no weapon of the catalogue has a model";
    EXPECT_EQ(library.FillList(1, 0), int(library.weaponEntries.size()));
    EXPECT_EQ(library.list.lineCount, int(library.weaponEntries.size()));
}

// The library's list answers the mouse: it opens at its top with its first entry chosen, the wheel and the
// scroll bar's arrow scroll it, a click chooses the line under the pointer, Up and Down step; and it
// follows the window's height.
TEST_F(MenuScreens, TheLibraryListScrollsAndChoosesByMouseAndKeys) {
    weaponLib.LoadData();
    gameScreenLibView library;
    // A short window, so the types of the data set need more than one page.
    library.Create(dev, sprite.get(), font(true), font(true), font(false), 0xFF808080u, kScreenW, 300,
                   "back_menus.tga");
    cGameUIlist& list = library.list;
    ASSERT_GT(list.lineCount, list.visibleRows) << "the list needs scrolling";
    EXPECT_EQ(list.firstVisible, 0);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(library.selectedEntry, 0);
    int command = screenCommandNone;
    std::uint8_t over = 0, dragging = 0;
    const int x = 60, y = int(list.listArea.top) + 4;
    // Two wheel notches towards the user: two lines further down.
    library.HandleInput(wheel(x, y, -2), &command, x, y, -2, &over, &dragging);
    EXPECT_EQ(list.firstVisible, 2);
    EXPECT_EQ(list.selected, 0) << "scrolling chooses nothing";
    // The scroll bar's down arrow, a line further.
    const int ax = int(list.scroll.downArrow.left + list.scroll.downArrow.right) / 2,
              ay = int(list.scroll.downArrow.top + list.scroll.downArrow.bottom) / 2;
    EXPECT_FALSE(click(library, ax, ay));
    EXPECT_EQ(list.firstVisible, 3);
    // A click on the second row shown chooses that line.
    const int row = int(list.listArea.top + 1.5f * list.rowHeight);
    click(library, x, row);
    EXPECT_EQ(list.selected, 4);
    EXPECT_EQ(library.selectedEntry, 4);
    pressKey(library, Key::Down);
    EXPECT_EQ(library.selectedEntry, 5);
    // A taller window: more rows, the same lines and choice.
    const int rows = list.visibleRows;
    library.Resize(kScreenW, kScreenH);
    EXPECT_GT(list.visibleRows, rows);
    EXPECT_NEAR(frameOf(list).bottom, float(kScreenH), 0.5f);
    EXPECT_EQ(list.selected, 5);
    EXPECT_LE(list.lastVisible, list.lineCount - 1);
}

} // namespace
