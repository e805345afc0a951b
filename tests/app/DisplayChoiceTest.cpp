// The display enumeration and the choice of video modes over made-up adapters: filters and order of
// the lists, the best-mode searches, stored positions out of range and the read-only video report.
#include "FakeDirect3D.h"

#include "common/core/CD3DApplication.h"
#include "common/core/CD3DDeviceList.h"
#include "common/core/userSettings.h"
#include "game/app/WinMain.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace plat::gfx;

namespace {

// Builds a display mode from width, height and refresh in that order. The format defaults to
// FMT_X8R8G8B8, the one the made-up desktops and most listed modes use, so only the odd formats
// need naming.
DisplayMode mode(std::uint32_t w, std::uint32_t h, std::uint32_t hz, Format f = FMT_X8R8G8B8) {
    return {w, h, hz, f};
}

// Adds nothing. It only gives the tests an application object on which to call the best-mode
// searches and ApplyStoredVideoSettings, which fill the global videoModeSettings and d3dSettings
// the tests then read.
class ChoiceApp : public CD3DApplication {};

// Puts the stored video fields in one vector: the full-screen ones, then the windowed ones, then
// the window size. A single EXPECT_EQ then compares two settings and prints all values side by
// side on failure; the report test uses it to show describeVideoSettings changed nothing.
std::vector<std::int32_t> fieldsOf(const cVideoModeSettings& v) {
    return {v.isWindowed,  v.fsAdapter,    v.fsDevice,     v.fsDevChar,    v.fsDisplayMode, v.fsDSBFormat,
            v.fsMType,     v.fsMQuality,   v.fsVProcType,  v.fsPresentInt, v.wAdapter,      v.wDevice,
            v.wDevChar,    v.wDisplayMode, v.wDSBFormat,   v.wMType,       v.wMQuality,     v.wVProcType,
            v.wPresentInt, v.wWindowWidth, v.wWindowHeight};
}

// Each test gets its own settings store in a scratch folder, installed as the store that
// saveSettings and the stored-settings reads go to. It also starts from default video settings, no
// d3d choice and the video switch off, so no test sees another's choice.
class DisplayChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<plat::settings::SettingsStore>(testsupport::makeScratchSubfolder("choice") +
                                                                "s.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
        videoModeSettings = cVideoModeSettings();
        d3dSettings.clear();
        chooseBestModes = 0;
        // Set before any enumeration, so the combinations are built with a depth buffer asked for;
        // the first test expects each of them to list depth-stencil formats.
        d3dDeviceList.usesDepthBuffer = 1;
    }
    // Clears the chosen settings first and then the device list, takes the store out of use before
    // the fixture's unique_ptr destroys it, and releases the fake last.
    void TearDown() override {
        d3dSettings.clear();
        d3dDeviceList.clear();
        setSettingsStoreForTests(nullptr);
        plat::gfx::safeRelease(fake);
    }
    // Releases the previous fake so a test may enumerate again, as the best-mode cases do, without
    // piling up objects, then reruns the device list's enumeration over the new adapters. A
    // failing ASSERT here ends only this helper, not the test that called it.
    void enumerate(std::vector<FakeAdapter> adapters) {
        plat::gfx::safeRelease(fake);
        fake = new FakeDirect3D(std::move(adapters));
        ASSERT_EQ(d3dDeviceList.Enumerate(fake), plat::S_OK);
    }

    std::unique_ptr<plat::settings::SettingsStore> store;
    // Owned by the fixture: made in enumerate and released there or in TearDown.
    Direct3D* fake = nullptr;
};

// A 1920 x 1080 desktop at 60 Hz and six modes in no order: one too small (1280 x 720), the
// desktop mode, a faster twin of it, a 1600 x 900, and two modes of other formats, so the filter
// and the sort both have work to do.
FakeAdapter desktopAdapter() {
    FakeAdapter a;
    a.desktop = mode(1920, 1080, 60);
    a.modes = {mode(1920, 1080, 75),
               mode(1280, 720, 60),
               mode(1600, 900, 60),
               mode(1920, 1080, 60),
               mode(1600, 1200, 60, FMT_R5G6B5),
               mode(1600, 900, 60, FMT_A2R10G10B10)};
    return a;
}

} // namespace

// Adapter b differs from a in two ways. It has no hardware transform, so its combinations offer
// software vertex processing alone. It also accepts X8B8G8R8 as an extra back buffer, so only its
// combinations may carry that format.
TEST_F(DisplayChoice, EnumerationFiltersSortsAndBuildsCombinations) {
    FakeAdapter a = desktopAdapter();
    FakeAdapter b = desktopAdapter();
    b.hardwareTransform = false;
    b.extraBackBuffers = {FMT_X8B8G8R8};
    enumerate({a, b});
    ASSERT_EQ(d3dDeviceList.adapters.size(), 2u);
    const auto& modes = d3dDeviceList.adapters[0].displayModes;
    // Below 1600 x 900 is dropped; the rest in format, width, height, refresh order.
    const std::vector<DisplayMode> expected = {mode(1600, 900, 60), mode(1920, 1080, 60),
                                               mode(1920, 1080, 75), mode(1600, 1200, 60, FMT_R5G6B5),
                                               mode(1600, 900, 60, FMT_A2R10G10B10)};
    EXPECT_EQ(modes, expected);
    // Each neighbouring pair must satisfy displayModeLess, so the stored order is the one that
    // comparator gives.
    for (std::size_t i = 1; i < modes.size(); ++i)
        EXPECT_TRUE(displayModeLess(modes[i - 1], modes[i]));

    for (std::size_t ai = 0; ai < 2; ++ai) {
        SCOPED_TRACE(ai);
        bool sawX8B8G8R8 = false, sawWindowed = false, sawFullscreen = false;
        for (const auto& dev : d3dDeviceList.adapters[ai].devices) {
            for (const auto& c : dev.combos) {
                EXPECT_FALSE(c.depthStencilFormats.empty());
                // The fake accepts multisample types 0 and 4 only, reporting 1 and 3 quality
                // levels, so each combination lists exactly these, type by type.
                EXPECT_EQ(c.multisampleTypes, (std::vector<std::uint32_t>{0, 4}));
                EXPECT_EQ(c.multisampleQualities, (std::vector<std::uint32_t>{1, 3}));
                if (c.backBufferFormat == FMT_X8B8G8R8) sawX8B8G8R8 = true;
                (c.windowed ? sawWindowed : sawFullscreen) = true;
                // Windowed combinations may offer only immediate, default or one; full-screen ones
                // must keep PRESENT_INTERVAL_FOUR, which the fake's caps report.
                for (std::uint32_t pi : c.presentIntervals) {
                    if (c.windowed) {
                        EXPECT_TRUE(pi == PRESENT_INTERVAL_IMMEDIATE || pi == PRESENT_INTERVAL_DEFAULT ||
                                    pi == PRESENT_INTERVAL_ONE);
                    }
                }
                if (!c.windowed) {
                    EXPECT_NE(std::find(c.presentIntervals.begin(), c.presentIntervals.end(),
                                        PRESENT_INTERVAL_FOUR),
                              c.presentIntervals.end());
                }
                // The fake reports hardware transform for adapter a only, so a lists hardware then
                // software vertex processing and b lists software alone.
                const std::vector<std::uint32_t> vp =
                    ai == 0 ? std::vector<std::uint32_t>{kVPHardware, kVPSoftware}
                            : std::vector<std::uint32_t>{kVPSoftware};
                EXPECT_EQ(c.vertexProcessingTypes, vp);
            }
        }
        // X8B8G8R8 shows up only where the fake accepts it, on the second adapter, and both
        // adapters must give windowed and full-screen combinations.
        EXPECT_EQ(sawX8B8G8R8, ai == 1);
        EXPECT_TRUE(sawWindowed);
        EXPECT_TRUE(sawFullscreen);
    }
}

// Both listed modes fall under the 1600 x 900 floor, so no display mode survives and only windowed
// combinations remain, since the fake lets a windowed device use the desktop's format. The
// full-screen search then fails while the windowed one still picks adapter 0.
TEST_F(DisplayChoice, SmallScreenKeepsAWindowedModeOnly) {
    FakeAdapter small;
    small.desktop = mode(1366, 768, 60);
    small.modes = {mode(1366, 768, 60), mode(1024, 768, 60)};
    enumerate({small});
    ASSERT_EQ(d3dDeviceList.adapters.size(), 1u);
    EXPECT_TRUE(d3dDeviceList.adapters[0].displayModes.empty());
    for (const auto& c : d3dDeviceList.adapters[0].devices[0].combos)
        EXPECT_TRUE(c.windowed);
    ChoiceApp app;
    EXPECT_FALSE(app.FindBestFullscreenMode(true, false));
    EXPECT_TRUE(app.FindBestWindowedMode(true, false));
    EXPECT_EQ(videoModeSettings.wAdapter, 0);
}

TEST_F(DisplayChoice, BestModeSearchesOverMadeUpDisplays) {
    // One made-up machine per case, with what each search must return and the positions it must
    // store; -1 as an adapter goes with a search that found nothing.
    struct Case {
        const char* what;
        std::vector<FakeAdapter> adapters;
        bool fullscreenFound;
        DisplayMode fullscreenMode;
        std::int32_t fsAdapter, fsDisplayMode;
        bool windowedFound;
        std::int32_t wAdapter;
    };
    // Sorted, exact's modes are 1600 x 900, 1920 x 1080 at 60, 1920 x 1080 at 75, then the R5G6B5
    // and A2R10G10B10 ones, so the desktop mode sits at position 1, the fsDisplayMode expected for
    // it.
    FakeAdapter exact = desktopAdapter();
    // The desktop's 59 Hz is in no mode. Sorted, the modes are 1920 x 1080, 1920 x 1200 and 2560 x
    // 1440; the last of width 1920 is 1920 x 1200, at position 1.
    FakeAdapter oddRefresh;
    oddRefresh.desktop = mode(1920, 1080, 59);
    oddRefresh.modes = {mode(2560, 1440, 60), mode(1920, 1200, 60), mode(1920, 1080, 60)};
    // No mode is 1700 wide. The sorted list is 1600 x 900 then 1920 x 1080, and the case expects
    // the first, at position 0.
    FakeAdapter noSameWidth;
    noSameWidth.desktop = mode(1700, 1000, 60);
    noSameWidth.modes = {mode(1920, 1080, 60), mode(1600, 900, 60)};
    // Only a reference device. Alone it gives no adapter to either search; placed before exact it
    // moves the choice to adapter 1.
    FakeAdapter refOnly = desktopAdapter();
    refOnly.deviceTypes = {DEVTYPE_REF};
    // A 16-bit desktop with a 32-bit and a 16-bit mode of its size. The sort puts X8R8G8B8 first,
    // so the chosen R5G6B5 mode is at position 1, and its combination's adapter and back-buffer
    // formats are both R5G6B5.
    FakeAdapter sixteenBit;
    sixteenBit.desktop = mode(1920, 1080, 60, FMT_R5G6B5);
    sixteenBit.modes = {mode(1920, 1080, 60), mode(1920, 1080, 60, FMT_R5G6B5)};
    const Case cases[] = {
        {"desktop mode listed", {exact}, true, mode(1920, 1080, 60), 0, 1, true, 0},
        // The last mode of the desktop's width wins, and its position is stored all the same.
        {"desktop refresh not listed", {oddRefresh}, true, mode(1920, 1200, 60), 0, 1, true, 0},
        {"no mode of the desktop's width", {noSameWidth}, true, mode(1600, 900, 60), 0, 0, true, 0},
        {"hardware on the second adapter", {refOnly, exact}, true, mode(1920, 1080, 60), 1, 1, true, 1},
        {"reference devices only", {refOnly}, false, {}, -1, 0, false, -1},
        {"16-bit desktop", {sixteenBit}, true, mode(1920, 1080, 60, FMT_R5G6B5), 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so the choice of the case before is not taken for a stored one.
        videoModeSettings = cVideoModeSettings();
        d3dSettings.clear();
        enumerate(c.adapters);
        ChoiceApp app;
        ASSERT_EQ(app.FindBestFullscreenMode(true, false), c.fullscreenFound);
        ASSERT_EQ(app.FindBestWindowedMode(true, false), c.windowedFound);
        EXPECT_EQ(videoModeSettings.fsAdapter, c.fsAdapter);
        EXPECT_EQ(videoModeSettings.wAdapter, c.wAdapter);
        if (c.fullscreenFound) {
            EXPECT_EQ(d3dSettings.fullscreen.displayMode, c.fullscreenMode);
            EXPECT_EQ(videoModeSettings.fsDisplayMode, c.fsDisplayMode);
            EXPECT_EQ(d3dSettings.fullscreen.combo->adapterFormat, c.fullscreenMode.format);
            EXPECT_EQ(d3dSettings.fullscreen.combo->backBufferFormat, c.fullscreenMode.format);
            EXPECT_FALSE(d3dSettings.fullscreen.combo->windowed);
        }
        if (c.windowedFound) {
            EXPECT_TRUE(d3dSettings.windowed.combo->windowed);
            // The windowed mode is the chosen adapter's desktop, as the fake's
            // GetAdapterDisplayMode gives it.
            EXPECT_EQ(d3dSettings.windowed.displayMode, c.adapters[std::size_t(c.wAdapter)].desktop);
        }
    }
}

TEST_F(DisplayChoice, StoredPositionsOutOfRangeFallBackToTheBestModes) {
    enumerate({desktopAdapter()});
    struct Case {
        const char* what;
        void (*spoil)(cVideoModeSettings&);
    };
    // Each case breaks one stored position of an otherwise good set. It may leave the adapter
    // missing or past the list, put a combination or display mode past its list, make the interval
    // negative, or point full screen at a windowed combination.
    const Case cases[] = {
        {"no adapter stored", [](cVideoModeSettings& v) { v.wAdapter = -1; }},
        {"adapter beyond the list", [](cVideoModeSettings& v) { v.fsAdapter = 3; }},
        {"combination beyond the list", [](cVideoModeSettings& v) { v.wDevChar = 99; }},
        {"display mode beyond the list", [](cVideoModeSettings& v) { v.fsDisplayMode = 40; }},
        {"negative present interval", [](cVideoModeSettings& v) { v.wPresentInt = -2; }},
        {"windowed combination for full screen", [](cVideoModeSettings& v) { v.fsDevChar = v.wDevChar; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good stored set first, with the second present interval chosen by the player.
        videoModeSettings = cVideoModeSettings();
        ChoiceApp app;
        ASSERT_TRUE(app.FindBestFullscreenMode(true, false));
        ASSERT_TRUE(app.FindBestWindowedMode(true, false));
        videoModeSettings.wPresentInt = 1;
        c.spoil(videoModeSettings);
        ASSERT_TRUE(saveSettings(kSettingsVideo));
        // The choice in memory is dropped, so only what the store holds is applied.
        d3dSettings.clear();
        ASSERT_EQ(app.ApplyStoredVideoSettings(), plat::S_OK);
        ASSERT_NE(d3dSettings.windowed.combo, nullptr);
        ASSERT_NE(d3dSettings.fullscreen.combo, nullptr);
        EXPECT_EQ(d3dSettings.modeWindowed, 1);
        EXPECT_EQ(d3dSettings.fullscreen.displayMode, mode(1920, 1080, 60));
        // The best modes were stored in place of the spoilt set.
        EXPECT_EQ(store->GetDword(kVideoSettingsKey, "wAdapter").value_or(99), 0u);
        EXPECT_EQ(store->GetDword(kVideoSettingsKey, "fsAdapter").value_or(99), 0u);
        EXPECT_EQ(store->GetDword(kVideoSettingsKey, "fsDisplayMode").value_or(99), 1u);
        // The player's interval at position 1 is not kept: the fallback takes position 0 of the
        // windowed combination.
        EXPECT_EQ(d3dSettings.windowed.presentInterval, d3dSettings.windowed.combo->presentIntervals[0]);
    }
}

// With the switch off, stored positions are applied as they are: interval position 1, and fsMType
// as a position in the combination's list 0, 4.
TEST_F(DisplayChoice, StoredChoiceIsKeptUnlessTheVideoSwitchAsks) {
    enumerate({desktopAdapter()});
    ChoiceApp app;
    ASSERT_TRUE(app.FindBestFullscreenMode(true, false));
    ASSERT_TRUE(app.FindBestWindowedMode(true, false));
    videoModeSettings.wPresentInt = 1;
    videoModeSettings.fsMType = 1; // four samples
    ASSERT_TRUE(saveSettings(kSettingsVideo));
    ASSERT_EQ(app.ApplyStoredVideoSettings(), plat::S_OK);
    EXPECT_EQ(d3dSettings.windowed.presentInterval, d3dSettings.windowed.combo->presentIntervals[1]);
    EXPECT_EQ(d3dSettings.fullscreen.multisampleType, 4u);
    EXPECT_EQ(d3dSettings.fullscreen.multisampleQuality, 0u); // position 0 of the counts: 1 level, quality 0

    // Turning the switch on replaces the stored set with the best modes (interval position 0, no
    // multisampling), saves them, and sets the switch back to 0.
    chooseBestModes = 1;
    ASSERT_EQ(app.ApplyStoredVideoSettings(), plat::S_OK);
    EXPECT_EQ(d3dSettings.windowed.presentInterval, d3dSettings.windowed.combo->presentIntervals[0]);
    EXPECT_EQ(d3dSettings.fullscreen.multisampleType, 0u);
    EXPECT_EQ(chooseBestModes, 0); // used once
    EXPECT_EQ(store->GetDword(kVideoSettingsKey, "wPresentInt").value_or(99), 0u);
}

// The first report is full screen with 512 given, which shows as the adapter's memory. The second
// is windowed with -1, which leaves the memory and the refresh line out. With nullptr as the last
// argument, the shader versions are reported as not reached.
TEST_F(DisplayChoice, VideoReportOnlyReadsAndSaysWhatItCannotShow) {
    enumerate({desktopAdapter()});
    ChoiceApp app;
    ASSERT_TRUE(app.FindBestFullscreenMode(true, false));
    ASSERT_TRUE(app.FindBestWindowedMode(true, false));
    const cVideoModeSettings good = videoModeSettings;

    // One string serves each call, and each check at position 0 holds only when a call replaces
    // the string rather than adding to it.
    std::string report;
    videoModeSettings.isWindowed = 0;
    describeVideoSettings(report, 512, nullptr);
    EXPECT_EQ(report.rfind(" fullscreen\n", 0), 0u);
    EXPECT_NE(report.find("\tadapter: made-up adapter 0(512 MB)\n"), std::string::npos);
    EXPECT_NE(report.find("\tresolution (fullscreen): 1920x1080 32bpp\n"), std::string::npos);
    EXPECT_NE(report.find("\trefresh fq: 60\n"), std::string::npos);
    EXPECT_NE(report.find("vs and ps versions info was not reached"), std::string::npos);

    videoModeSettings.isWindowed = 1;
    describeVideoSettings(report, -1, nullptr);
    EXPECT_EQ(report.find("refresh fq"), std::string::npos);
    EXPECT_NE(report.find("\tadapter: made-up adapter 0\n"), std::string::npos);

    struct Case {
        const char* what;
        void (*spoil)(cVideoModeSettings&);
    };
    // Positions outside their lists, one field at a time. The report must still begin as windowed
    // and leave the settings as they were.
    const Case cases[] = {
        {"adapter -1", [](cVideoModeSettings& v) { v.wAdapter = -1; }},
        {"adapter 99", [](cVideoModeSettings& v) { v.wAdapter = 99; }},
        {"device 5", [](cVideoModeSettings& v) { v.wDevice = 5; }},
        {"combination -7", [](cVideoModeSettings& v) { v.wDevChar = -7; }},
        {"display mode 999", [](cVideoModeSettings& v) { v.wDisplayMode = 999; }},
        {"interval 40 and multisample 9", [](cVideoModeSettings& v) { v.wPresentInt = 40, v.wMType = 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        videoModeSettings = good;
        c.spoil(videoModeSettings);
        const cVideoModeSettings before = videoModeSettings;
        describeVideoSettings(report, -1, nullptr);
        EXPECT_EQ(report.rfind(" windowed\n", 0), 0u);
        EXPECT_EQ(fieldsOf(before), fieldsOf(videoModeSettings)); // nothing stored by a report
    }
}

TEST(CommandLine, VideoSwitchAnyCaseAnyToken) {
    struct Case {
        std::vector<const char*> args;
        bool video;
    };
    // The cases show the switch is found in any argument, ignoring case, and also inside a token
    // after marks such as '-' or '/', but not when letters follow, as in videos.
    const Case cases[] = {{{"tessarin"}, false},
                          {{"tessarin", "video"}, true},
                          {{"tessarin", "-x", "VIDEO"}, true},
                          {{"tessarin", "/Video"}, true},
                          {{"tessarin", "a/video/b"}, true},
                          {{"tessarin", "videos"}, false},
                          {{"tessarin", "--video"}, true}};
    for (const Case& c : cases) {
        // Builds the char* array the function takes from the literals, which the cases keep as
        // const.
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(commandLineAsksForVideo(int(argv.size()), argv.data()), c.video) << c.args.back();
    }
}
