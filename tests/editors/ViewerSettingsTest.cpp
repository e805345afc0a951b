// The viewer tools' folders, log and settings: the log under logs/editors/, a first start storing the
// defaults it runs with, the language judged by its first letter, writes by selector, long texts.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "editors/view/viewerSettings.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Tests how a viewer tool sets up its folders and log and how it loads and saves its settings,
// using a settings store that each test owns. The fixture opens a store in a scratch folder and
// hands it to the settings code. It then selects the model viewer tool, sets up that tool's
// folders and writes two one-entry UI text tables. Last, it resets the shared globals to their
// pre-read values. Each test then runs loadViewerSettings or saveViewerSettings with a selector
// and checks the globals, the values under kKey, getUIText or the log. Tear-down detaches the
// store and resets the folder state.
const char* const kKey = "Software\\Quillmere\\Tessarin_1\\editors\\Marvoline";

class ViewerSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::makeScratchSubfolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<plat::settings::SettingsStore>(folder + "config/settings.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
        setViewerTool(kModelViewerTool);
        // initViewerFolders gets the store and the scratch folder; the data folder it picks has to
        // exist before the text tables below are written into it.
        sysFiles.initViewerFolders(kModelViewerTool.key, kModelViewerTool.logPrefix, folder, store.get());
        std::filesystem::create_directories(sysFiles.dataFolder);
        // Both tables hold entry 188 with different texts, so after a load getUIText(188) shows
        // which language's table was read.
        testsupport::writeWholeFile(sysFiles.dataFolder + "uidata_EN.dtt", "ver\t0\n188\tmm\n");
        testsupport::writeWholeFile(sysFiles.dataFolder + "uidata_RU.dtt", "ver\t0\n188\t\xEC\xEC\n");
        // The settings live in globals shared by every test, so each test starts from the same
        // values whatever an earlier test left.
        preRead();
    }
    void TearDown() override {
        // The global is cleared before the fixture's store member is destroyed, so it never points
        // at a freed store.
        setSettingsStoreForTests(nullptr);
        sysFiles.reset();
    }
    // The values a tool holds before its first read.
    static void preRead() {
        // These differ from the defaults a first start uses (background 0 against 0xff808080,
        // selection 0 against -1), so a load that leaves a value untouched fails the checks.
        uiLanguage = 1;
        viewerBackColor = 0;
        viewerLastSelect = 0;
        viewerLastDir[0] = 0;
    }
    std::string folder;
    std::unique_ptr<plat::settings::SettingsStore> store;
};

} // namespace

TEST_F(ViewerSettings, LogLivesUnderEditorsWithTheToolPrefix) {
    const std::filesystem::path log(sysFiles.logFilePath);
    EXPECT_EQ(log.parent_path().string() + "/", folder + "logs/editors/");
    EXPECT_EQ(log.filename().string().rfind("Mvol", 0), 0u) << log;
    EXPECT_EQ(log.extension(), ".log");
    // The system line opens it, as the game's log does.
    EXPECT_FALSE(testsupport::readWholeFile(sysFiles.logFilePath).empty());
    // The stored main path is the folder without its trailing slash: "…/Name/" is stored as
    // "…/Name".
    EXPECT_EQ(store->GetString(kKey, "mainPath"), folder.substr(0, folder.size() - 1));
    EXPECT_EQ(sysFiles.unitModelsFolder, folder + "models/units/models/");
}

TEST_F(ViewerSettings, UnwritableStoreStopsNeitherFoldersNorLog) {
    // Undoes the fixture's set-up so initViewerFolders runs again, here with a store whose file
    // lies under /proc, where no folder can be made.
    sysFiles.reset();
    plat::settings::SettingsStore broken("/proc/no-such-folder/settings.cfg");
    EXPECT_FALSE(broken.Open());
    sysFiles.initViewerFolders(kModelViewerTool.key, kModelViewerTool.logPrefix, folder, &broken);
    EXPECT_EQ(sysFiles.dataFolder, folder + "data/");
    ASSERT_TRUE(sysFiles.isLogOpen());
    EXPECT_NE(testsupport::readWholeFile(sysFiles.logFilePath).find("settings could not be stored"),
              std::string::npos);

    // A store that opens but cannot save: the "mainPath" write fails and the set-up still goes on.
    sysFiles.reset();
    plat::settings::SettingsStore unsaved(folder + "config2/settings.cfg");
    ASSERT_TRUE(unsaved.Open());
    unsaved.SimulateCrashBeforeRename(true);
    sysFiles.initViewerFolders(kModelViewerTool.key, kModelViewerTool.logPrefix, folder, &unsaved);
    EXPECT_EQ(sysFiles.unitModelsFolder, folder + "models/units/models/");
    ASSERT_TRUE(sysFiles.isLogOpen());
    EXPECT_NE(testsupport::readWholeFile(sysFiles.logFilePath).find("settings could not be stored"),
              std::string::npos);
}

TEST_F(ViewerSettings, FirstStartStoresTheDefaultsItRunsWith) {
    loadViewerSettings(kViewerAll);
    EXPECT_EQ(uiLanguage, 1);
    EXPECT_EQ(viewerBackColor, 0xff808080u);
    EXPECT_EQ(viewerLastSelect, -1);
    EXPECT_STREQ(viewerLastDir, "");
    EXPECT_EQ(store->GetString(kKey, "UI language"), "EN");
    EXPECT_EQ(store->GetDword(kKey, "backcolor"), 0xff808080u);
    // The selection -1 is kept as the DWORD 0xffffffff, its 32-bit two's-complement form.
    EXPECT_EQ(store->GetDword(kKey, "last select"), 0xffffffffu);
    EXPECT_EQ(store->GetString(kKey, "last dir"), "");
    EXPECT_EQ(getUIText(188), "mm");

    // The second start reads back what the first one used, not a black background.
    preRead();
    loadViewerSettings(kViewerAll);
    EXPECT_EQ(viewerBackColor, 0xff808080u);
    EXPECT_EQ(viewerLastSelect, -1);
}

TEST_F(ViewerSettings, LanguageIsItsFirstLetter) {
    struct Case {
        const char* stored;
        int language;
    };
    // Only an uppercase 'R' as the first letter gives Russian (0); lowercase "ru", an empty text
    // and other codes all give English (1).
    const Case cases[] = {{"RU", 0}, {"RUS", 0}, {"R", 0}, {"EN", 1}, {"ru", 1}, {"", 1}, {"DE", 1}};
    store->CreateKey(kKey);
    for (const Case& c : cases) {
        store->SetString(kKey, "UI language", c.stored);
        // Starts each case at the opposite language, so a load that changed nothing fails the
        // check.
        uiLanguage = std::uint8_t(1 - c.language);
        loadViewerSettings(kViewerLanguageModelViewer);
        EXPECT_EQ(uiLanguage, c.language) << '"' << c.stored << '"';
        // The text check shows that a load also switches the UI text table to the language it
        // read.
        EXPECT_EQ(getUIText(188), c.language ? "mm" : "\xEC\xEC");
    }
    // A value of the wrong type reads as missing: English.
    store->SetDword(kKey, "UI language", 0);
    uiLanguage = 0;
    loadViewerSettings(kViewerLanguageModelViewer);
    EXPECT_EQ(uiLanguage, 1);
}

TEST_F(ViewerSettings, SaveWritesOnlyTheSelectedValue) {
    store->CreateKey(kKey);
    uiLanguage = 0;
    viewerBackColor = 0xff102030u;
    viewerLastSelect = 7;
    std::snprintf(viewerLastDir, sizeof viewerLastDir, "%s", "/models/ships/");

    // Each save writes only the values its selector names; the absent ones are proved by GetValue
    // returning false.
    saveViewerSettings(kViewerLastDir);
    EXPECT_EQ(store->GetString(kKey, "last dir"), "/models/ships/");
    EXPECT_FALSE(store->GetValue(kKey, "UI language"));
    EXPECT_FALSE(store->GetValue(kKey, "backcolor"));
    EXPECT_FALSE(store->GetValue(kKey, "last select"));

    saveViewerSettings(kViewerBackColor);
    EXPECT_EQ(store->GetDword(kKey, "backcolor"), 0xff102030u);
    EXPECT_FALSE(store->GetValue(kKey, "UI language"));

    saveViewerSettings(kViewerLanguageModelViewer);
    // uiLanguage 0 is stored as "RU".
    EXPECT_EQ(store->GetString(kKey, "UI language"), "RU");
    EXPECT_FALSE(store->GetValue(kKey, "last select"));

    saveViewerSettings(kViewerAll);
    EXPECT_EQ(store->GetDword(kKey, "last select"), 7u);

    // The unit viewer keeps no folder: selector 19 is its language there.
    setViewerTool(kUnitViewerTool);
    uiLanguage = 1;
    // Read back under the unit viewer's own key, not kKey.
    saveViewerSettings(kViewerLanguageUnitViewer);
    EXPECT_EQ(store->GetString(kUnitViewerTool.key, "UI language"), "EN");
    EXPECT_FALSE(store->GetValue(kUnitViewerTool.key, "last dir"));
}

TEST_F(ViewerSettings, StoredTextsAreBoundedAndTerminated) {
    store->CreateKey(kKey);
    // The 259-character text is read back whole; the 300-character one does not fit the buffer.
    const std::string fits(259, 'a'), tooLong(300, 'b');
    store->SetString(kKey, "last dir", fits);
    loadViewerSettings(kViewerLastDir);
    EXPECT_EQ(std::string(viewerLastDir), fits);
    store->SetString(kKey, "last dir", tooLong);
    loadViewerSettings(kViewerLastDir);
    EXPECT_STREQ(viewerLastDir, ""); // a text that does not fit counts as missing, never cut unterminated
}

TEST_F(ViewerSettings, UnopenedStoreKeepsTheValues) {
    plat::settings::SettingsStore broken("/proc/no-such-folder/settings.cfg");
    // Open fails here, so the load and save below run against a store that never opened.
    broken.Open();
    setSettingsStoreForTests(&broken);
    viewerBackColor = 0x12345678u;
    loadViewerSettings(kViewerAll);
    // The load leaves the value as it was, rather than putting in a default.
    EXPECT_EQ(viewerBackColor, 0x12345678u);
    saveViewerSettings(kViewerAll);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    // The save logs one error for the key it could not create and one for a value it could not
    // write.
    EXPECT_NE(log.find("CRITICAL ERROR, unable create reestr key"), std::string::npos);
    EXPECT_NE(log.find("ERROR, unable write to reestr"), std::string::npos);
}
