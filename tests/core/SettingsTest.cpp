// The player's settings on the settings store: first start, round trip, group codes, language, volumes.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

// Resets every global the settings code reads or writes to fixed values, mostly zero, so each test
// starts the same whatever an earlier one left behind.
void builtInSettings() {
    uiLanguage = 1;
    soundOff = 0;
    sfxVolume = musicVolume = 0.0f;
    defaultScenario = 0;
    for (std::uint8_t* flag :
         {&ShowFog, &ShowShadow, &ShowSubheight, &ShowParticles, &ShowShockWave, &ShowReflection,
          &ShowMarkers, &ShowFires, &UseDecals, &UseContrflood, &UseLowLOD, &ArcadeMode})
        *flag = 0;
    handWeaponType = 1;
    handWeaponShellType = 0;
    uiTextScale = 1.0f;
    videoModeSettings = cVideoModeSettings{};
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder named after the running test keeps each test's store file and log apart.
        folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        storePath = folder + "config/settings.cfg";
        store = std::make_unique<plat::settings::SettingsStore>(storePath);
        store->Open();
        // Points the settings code at this store. TearDown clears the pointer again before the
        // store owned by the fixture is destroyed.
        setSettingsStoreForTests(store.get());
        // sysFiles gets the same store and opens the log that logLines reads.
        sysFiles.initFolders(folder, store.get());
        std::filesystem::create_directories(sysFiles.dataFolder);
        // Two minimal text tables, one per language, so a language load can be checked through
        // getUIText(1).
        testsupport::writeWholeFile(sysFiles.dataFolder + "uidata_EN.dtt", "ver\t0\n1\tEnglish\n");
        testsupport::writeWholeFile(sysFiles.dataFolder + "uidata_RU.dtt",
                                    "ver\t0\n1\t\xD0\xF3\xF1\xF1\xEA\xE8\xE9\n");
        builtInSettings();
    }
    void TearDown() override {
        // The dpi and video report hooks are globals too; clearing them keeps one test's lambdas
        // out of the next.
        setSettingsStoreForTests(nullptr);
        setScreenDpiSource({});
        setVideoSettingsReport({});
        sysFiles.reset();
    }

    // The log after its system line, with the time stamps that open the settings lines taken off.
    std::vector<std::string> logLines() const {
        std::istringstream in(testsupport::readWholeFile(sysFiles.logFilePath));
        std::vector<std::string> lines;
        std::string line;
        // The first line is the system line and is skipped.
        std::getline(in, line);
        while (std::getline(in, line)) {
            // A settings line starts with a 12-character time stamp and a tab, and those 13
            // characters are cut off. For example, "07:05:59.123\tfog is ON" becomes "fog is ON";
            // other lines are kept whole.
            if (line.size() > 13 && line[2] == ':' && line[8] == '.' && line[12] == '\t')
                line = line.substr(13);
            lines.push_back(line);
        }
        return lines;
    }
    // Reads a DWORD from the live store; the optional is empty when no such value is held, which
    // the "nothing outside the group" checks rely on.
    std::optional<std::uint32_t> stored(const char* name, const char* key = kSettingsKey) const {
        return store->GetDword(key, name);
    }
    // A second store on the same file: what a later start would read.
    std::unique_ptr<plat::settings::SettingsStore> reopened() const {
        // A separate object on the same path, so it sees only what was written to the file.
        auto s = std::make_unique<plat::settings::SettingsStore>(storePath);
        s->Open();
        return s;
    }

    std::string folder, storePath;
    std::unique_ptr<plat::settings::SettingsStore> store;
};

} // namespace

TEST_F(Settings, FirstStartTakesDefaultsWindowedAndComputesTextScale) {
    // A 144 dpi screen gives a text scale of 144 / 72 = 2.
    setScreenDpiSource([] { return 144.0f; });
    ArcadeMode = 0;
    // With an empty store every value falls back to its first-start default, including soundOff 1
    // and a 1600 x 900 window. Arcade mode comes back on even though it was cleared just before.
    loadSettings(kSettingsAll);
    EXPECT_EQ(uiLanguage, 1);
    EXPECT_EQ(getUIText(1), "English");
    EXPECT_EQ(soundOff, 1);
    EXPECT_FLOAT_EQ(sfxVolume, 1.0f);
    EXPECT_FLOAT_EQ(musicVolume, 0.8f);
    const std::uint8_t on[] = {ShowFog, ShowParticles, ShowShockWave, ShowReflection, ArcadeMode};
    const std::uint8_t off[] = {ShowShadow, ShowSubheight, ShowMarkers, ShowFires,
                                UseDecals,  UseContrflood, UseLowLOD};
    for (std::uint8_t flag : on)
        EXPECT_EQ(flag, 1);
    for (std::uint8_t flag : off)
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(handWeaponType, 1);
    EXPECT_EQ(handWeaponShellType, 0);
    EXPECT_EQ(videoModeSettings.isWindowed, 1);
    EXPECT_EQ(videoModeSettings.fsAdapter, -1);
    EXPECT_EQ(videoModeSettings.wAdapter, -1);
    EXPECT_EQ(videoModeSettings.wWindowWidth, 1600);
    EXPECT_EQ(videoModeSettings.wWindowHeight, 900);
    EXPECT_FLOAT_EQ(uiTextScale, 2.0f);
    // No video settings stored yet is a first start, not a fault: nothing is logged.
    EXPECT_EQ(logLines(), std::vector<std::string>{});

    // Without a screen to ask, the standard 96 dots per inch.
    setScreenDpiSource({});
    // 96 / 72 gives a scale of about 1.333.
    loadSettings(kSettingsVideo);
    EXPECT_FLOAT_EQ(uiTextScale, 96.0f / 72.0f);
}

TEST_F(Settings, RoundTripThroughTheFile) {
    // These values differ from the built-in resets and from the first-start defaults, so a value
    // that survives the round trip cannot be a fallback.
    uiLanguage = 0;
    soundOff = 0;
    sfxVolume = 0.29f;
    musicVolume = 0.57f;
    defaultScenario = 5;
    ShowShadow = UseDecals = UseLowLOD = 1;
    ShowFog = ShowParticles = 0;
    ArcadeMode = 1;
    handWeaponType = 305;
    handWeaponShellType = 2;
    videoModeSettings.isWindowed = 0;
    videoModeSettings.fsAdapter = 0;
    videoModeSettings.fsDisplayMode = 11;
    videoModeSettings.wMQuality = 3;
    videoModeSettings.wWindowWidth = 1920;
    ASSERT_TRUE(saveSettings(kSettingsAll));

    auto later = reopened();
    // The language is stored as text and the volumes as whole percent.
    EXPECT_EQ(later->GetString(kSettingsKey, "UI language"), "RU");
    EXPECT_EQ(later->GetDword(kSettingsKey, "SoundVolumeSFX"), 29u);
    EXPECT_EQ(later->GetDword(kSettingsKey, "SoundVolumeMus"), 57u);

    setSettingsStoreForTests(later.get());
    // The globals are reset and then reloaded from the reopened store only, so the file alone has
    // to supply every value checked below.
    builtInSettings();
    loadSettings(kSettingsAll);
    EXPECT_EQ(uiLanguage, 0);
    EXPECT_EQ(soundOff, 0);
    EXPECT_FLOAT_EQ(sfxVolume, 0.29f);
    EXPECT_FLOAT_EQ(musicVolume, 0.57f);
    EXPECT_EQ(defaultScenario, 5);
    EXPECT_EQ(ShowShadow + UseDecals + UseLowLOD, 3);
    EXPECT_EQ(ShowFog + ShowParticles + ShowSubheight, 0);
    EXPECT_EQ(ArcadeMode, 1);
    EXPECT_EQ(handWeaponType, 305);
    EXPECT_EQ(handWeaponShellType, 2);
    EXPECT_EQ(videoModeSettings.isWindowed, 0);
    EXPECT_EQ(videoModeSettings.fsAdapter, 0);
    EXPECT_EQ(videoModeSettings.fsDisplayMode, 11);
    EXPECT_EQ(videoModeSettings.wMQuality, 3);
    EXPECT_EQ(videoModeSettings.wWindowWidth, 1920);
    setSettingsStoreForTests(store.get());
}

TEST_F(Settings, VolumesAreCutAndClamped) {
    struct Saved {
        float volume;
        std::uint32_t stored;
    };
    // Cut to an integer, with a tolerance only for the float's own error (0.29f x 100 is 28.99999...).
    for (const Saved& c : {Saved{0.29f, 29}, Saved{0.57f, 57}, Saved{0.999f, 99}, Saved{0.994f, 99},
                           Saved{0.005f, 0}, Saved{1.0f, 100}, Saved{1.5f, 100}, Saved{-0.2f, 0}}) {
        // Values above 1 store 100 and negative values store 0; 0.994 and 0.999 both give 99,
        // which shows the value is cut, not rounded.
        sfxVolume = c.volume;
        ASSERT_TRUE(saveSettings(kSettingsSound));
        EXPECT_EQ(stored("SoundVolumeSFX"), c.stored) << c.volume;
    }
    struct Loaded {
        std::int32_t stored;
        float volume;
    };
    // The stored value is read as signed: 250 clamps to 1.0, -5 (written as its unsigned bits) to
    // 0.0, and 37 gives 0.37.
    for (const Loaded& c : {Loaded{250, 1.0f}, Loaded{-5, 0.0f}, Loaded{37, 0.37f}}) {
        store->SetDword(kSettingsKey, "SoundVolumeMus", std::uint32_t(c.stored));
        loadSettings(kSettingsSound);
        EXPECT_FLOAT_EQ(musicVolume, c.volume) << c.stored;
    }
}

TEST_F(Settings, LanguageIsJudgedByItsFirstCapital) {
    struct Case {
        const char* stored; // null: missing
        std::uint8_t language;
    };
    // Only a leading capital 'R' selects Russian (0). Lower-case "ru", an empty string, other
    // codes and a missing value all give English (1).
    const Case cases[] = {{"RU", 0}, {"Rx", 0}, {"ru", 1}, {"EN", 1}, {"", 1}, {"DE", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        store->DeleteValue(kSettingsKey, "UI language");
        if (c.stored) store->SetString(kSettingsKey, "UI language", c.stored);
        // Set to 7, a value no case expects, so a load that left the language untouched fails
        // every case.
        uiLanguage = 7;
        loadSettings(kSettingsLanguage);
        EXPECT_EQ(uiLanguage, c.language) << (c.stored ? c.stored : "(missing)");
    }
    // A value of another type counts as missing.
    store->SetDword(kSettingsKey, "UI language", 0);
    // Starting from 0 shows that a DWORD under the language name is replaced by English, not
    // simply skipped.
    uiLanguage = 0;
    loadSettings(kSettingsLanguage);
    EXPECT_EQ(uiLanguage, 1);
}

TEST_F(Settings, LanguageSwitchReloadsTheTexts) {
    loadSettings(kSettingsLanguage);
    // Copies the text into a std::string of its own before the language switch.
    const std::string english = getUIText(1);
    EXPECT_EQ(english, "English");
    uiLanguage = 0;
    // Saving the language group also reloads the text table, so getUIText answers in the new
    // language straight away.
    ASSERT_TRUE(saveSettings(kSettingsLanguage));
    EXPECT_EQ(store->GetString(kSettingsKey, "UI language"), "RU");
    EXPECT_EQ(getUIText(1), "\xD0\xF3\xF1\xF1\xEA\xE8\xE9");
    EXPECT_EQ(english, "English"); // a text taken before the switch is the caller's own

    store->SetString(kSettingsKey, "UI language", "EN");
    // Loading the language group reloads the texts as well.
    loadSettings(kSettingsLanguage);
    EXPECT_EQ(uiLanguage, 1);
    EXPECT_EQ(getUIText(1), "English");
}

TEST_F(Settings, LoadReadsOnlyItsGroup) {
    for (const char* name :
         {"ShowFog", "ShowShadow", "ShowSubheight", "ShowParticles", "ShowShockWave", "ShowReflection",
          "ShowMarkers", "ShowFires", "UseDecals", "UseContrflood", "UseLowLOD", "ArcadeMode", "SoundON"})
        store->SetDword(kSettingsKey, name, 1);
    store->SetDword(kSettingsKey, "handWeaponType", 44);
    store->SetDword(kSettingsKey, "default single mode scenario", 3);

    loadSettings(kSettingsEffects); // saving only: loads nothing
    EXPECT_EQ(ShowFog + ShowShadow + UseLowLOD + ArcadeMode, 0);
    // The arcade group reads the arcade switch and the hand weapon type, but none of the effect
    // switches, sound or scenario stored beside them.
    loadSettings(kSettingsArcade);
    EXPECT_EQ(ArcadeMode, 1);
    EXPECT_EQ(handWeaponType, 44);
    EXPECT_EQ(ShowFog + ShowShadow + UseLowLOD + soundOff + defaultScenario, 0);
    // The shadow group reads only its own switch.
    loadSettings(kSettingsShadow);
    EXPECT_EQ(ShowShadow, 1);
    EXPECT_EQ(ShowFog + ShowSubheight, 0);
}

TEST_F(Settings, MissingVideoValuesKeepWhatIsHeldExceptTheAdapters) {
    // Only two video values are stored. The others keep the values held before the load, except
    // both adapters, which become -1 instead of keeping 3 and 1.
    store->CreateKey(kVideoSettingsKey);
    store->SetDword(kVideoSettingsKey, "isWindowed", 0);
    store->SetDword(kVideoSettingsKey, "wDevice", 2);
    videoModeSettings.fsAdapter = 3;
    videoModeSettings.fsDevice = 7;
    videoModeSettings.wAdapter = 1;
    loadSettings(kSettingsVideo);
    EXPECT_EQ(videoModeSettings.isWindowed, 0);
    EXPECT_EQ(videoModeSettings.fsAdapter, -1);
    EXPECT_EQ(videoModeSettings.fsDevice, 7);
    EXPECT_EQ(videoModeSettings.wAdapter, -1);
    EXPECT_EQ(videoModeSettings.wDevice, 2);
    // Missing video values are not logged here either.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(Settings, SaveWritesAndLogsItsGroup) {
    struct Case {
        int group;
        std::vector<const char*> written;
        std::vector<std::string> log;
    };
    // The effects group logs every switch in this fixed order. The values follow what each case
    // sets: fog, subheight and shockwave on, the rest off from the built-in resets.
    const std::vector<std::string> allSwitches = {"fog is ON",         "shadow is OFF",     "subheight is ON",
                                                  "particles is OFF",  "reflection is OFF", "shockwave is ON",
                                                  "markers is OFF",    "fires is OFF",      "decals is OFF",
                                                  "contrflood is OFF", "lowLOD is OFF"};
    const Case cases[] = {
        {kSettingsFog, {"ShowFog"}, {"fog is ON"}},
        {kSettingsShockWave, {"ShowShockWave"}, {"shockwave is ON"}},
        {kSettingsEffects, {"ShowFog", "UseLowLOD", "UseContrflood"}, allSwitches},
        {kSettingsSound, {"SoundON", "SoundVolumeSFX", "SoundVolumeMus"}, {"sound is OFF"}},
        {kSettingsDefaultScenario, {"default single mode scenario"}, {"defscen is 5"}},
        {kSettingsArcade, {"ArcadeMode", "handWeaponType", "handWeaponShellType"}, {"arcade is ON"}},
    };
    for (const auto& c : cases) {
        // Each case on a fresh store and log.
        TearDown();
        // TearDown then SetUp gives each case a new store file and log, since the checks below
        // look at everything written.
        SetUp();
        ShowFog = ShowSubheight = ShowShockWave = ArcadeMode = 1;
        soundOff = 1;
        defaultScenario = 5;
        ASSERT_TRUE(saveSettings(c.group));
        for (const char* name : c.written)
            EXPECT_TRUE(stored(name)) << c.group << " " << name;
        // Nothing outside the group is written.
        const char* outside = c.group == kSettingsSound ? "ShowFog" : "SoundON";
        EXPECT_FALSE(stored(outside)) << c.group;
        // Each group logs only its own lines. With soundOff set to 1 the sound line reads OFF, and
        // the scenario line gives the number.
        EXPECT_EQ(logLines(), c.log) << c.group;
    }
}

TEST_F(Settings, VideoSaveLogsTheReport) {
    // The hook's text becomes the log line after "video settings changed"; its trailing line feed
    // adds no empty line.
    setVideoSettingsReport([] { return std::string("adapter 0: 1920 x 1080\n"); });
    videoModeSettings.wWindowWidth = 1280;
    ASSERT_TRUE(saveSettings(kSettingsVideo));
    EXPECT_EQ(store->GetDword(kVideoSettingsKey, "wWindowWidth"), 1280u);
    // isWindowed is written as held, which is 1 from the default-constructed cVideoModeSettings.
    EXPECT_EQ(store->GetDword(kVideoSettingsKey, "isWindowed"), 1u);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"video settings changed", "adapter 0: 1920 x 1080"}));
}

TEST_F(Settings, CurrentSettingsLine) {
    ArcadeMode = ShowFog = UseDecals = ShowSubheight = UseContrflood = ShowShockWave = 1;
    // Only switches that are on are listed, in a fixed order and each followed by ';'. Subheight
    // and contrflood are on here but are not listed.
    logCurrentSettings();
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"current settings: arcade mode; fog; decals; shockwaves;"});
}

TEST_F(Settings, FailedSavesAreReportedAndKeepTheOldFile) {
    sfxVolume = 0.5f;
    ASSERT_TRUE(saveSettings(kSettingsSound));
    // The process dies between writing the new file and renaming it over the old one.
    store->SimulateCrashBeforeRename(true);
    sfxVolume = 0.9f;
    // The save fails after the new file is written, and the reopened store must still read the
    // earlier 50.
    EXPECT_FALSE(saveSettings(kSettingsSound));
    EXPECT_EQ(logLines().back(), "ERROR, unable write to reestr");
    EXPECT_EQ(reopened()->GetDword(kSettingsKey, "SoundVolumeSFX"), 50u);

    // A store that cannot be opened at all: nothing is saved, nothing loaded, both said in the log.
    plat::settings::SettingsStore blocked(folder + "settings.cfg/inside/settings.cfg");
    // Making settings.cfg a plain file means the store's path would need a folder inside that
    // file, so Open cannot succeed.
    testsupport::writeWholeFile(folder + "settings.cfg", "a plain file");
    blocked.Open();
    setSettingsStoreForTests(&blocked);
    ShowFog = 0;
    EXPECT_FALSE(saveSettings(kSettingsFog));
    // With no usable store, loading leaves ShowFog at 0 instead of applying the first-start
    // default of 1.
    loadSettings(kSettingsAll);
    EXPECT_EQ(ShowFog, 0);
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    // The save's error line comes before the load's.
    EXPECT_EQ(lines[lines.size() - 2], "ERROR, unable write to reestr");
    EXPECT_EQ(lines.back(), "CRITICAL ERROR, unable create reestr key");
}
