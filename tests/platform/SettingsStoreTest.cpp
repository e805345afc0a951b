// The settings store: typed values, damaged files, atomic saves.
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/base/Log.h"

using plat::settings::SettingsStore;

namespace {
std::string freshStorePath(const char* name) {
    return testsupport::makeScratchSubfolder(name) + "settings.cfg";
}
} // namespace

TEST(SettingsStore, TypedValuesRoundTripThroughTheFile) {
    std::string path = freshStorePath("roundtrip");
    {
        SettingsStore s(path);
        ASSERT_TRUE(s.Open());
        const char bin[] = {0, 1, '\n', char(0xFF)};
        EXPECT_TRUE(s.SetDword("Software\\Quillmere\\Tessarin_1", "UI language", 1));
        EXPECT_TRUE(s.SetString("Software\\Quillmere\\Tessarin_1", "mainPath", "/home/\xCF\"q\"\n/"));
        EXPECT_TRUE(s.SetBinary("Software\\Quillmere\\Tessarin_1\\VideoMode", "fullscreen", bin, sizeof bin));
        EXPECT_TRUE(s.SetDword("Software/Quillmere/Tessarin_1", "zero", 0));
    }
    SettingsStore s(path);
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.GetDword("Software/Quillmere/Tessarin_1", "UI language"), 1u);
    EXPECT_EQ(s.GetString("Software\\Quillmere\\Tessarin_1", "mainPath"), std::string("/home/\xCF\"q\"\n/"));
    EXPECT_EQ(s.GetBinary("Software\\Quillmere\\Tessarin_1\\VideoMode", "fullscreen"),
              std::string("\0\1\n\xFF", 4));
    // A stored zero is a value; a missing value is not.
    EXPECT_EQ(s.GetDword("Software\\Quillmere\\Tessarin_1", "zero"), 0u);
    EXPECT_FALSE(s.GetDword("Software\\Quillmere\\Tessarin_1", "missing").has_value());
    EXPECT_FALSE(s.GetString("Software\\Quillmere\\Tessarin_1", "UI language").has_value()); // wrong type
}

TEST(SettingsStore, DamagedLinesAreSkippedAndTheRestKept) {
    // Each text holds one damaged line among good ones: "good" = 1 under [k] must survive, "bad" must not.
    struct Case {
        const char* what;
        const char* text;
        int damagedLine; // 0: none
    };
    const Case cases[] = {
        {"letters for a number", "[k]\n\"bad\" = dword:x\n\"good\" = dword:1\n", 2},
        {"number past 32 bits", "[k]\n\"bad\" = dword:99999999999\n\"good\" = dword:1\n", 2},
        {"string not closed", "[k]\n\"bad\" = string:\"open\n\"good\" = dword:1\n", 2},
        {"junk after a string", "[k]\n\"bad\" = string:\"x\" junk\n\"good\" = dword:1\n", 2},
        {"odd binary digits", "[k]\n\"bad\" = binary:abc\n\"good\" = dword:1\n", 2},
        {"value before any key", "\"bad\" = dword:1\n[k]\n\"good\" = dword:1\n", 1},
        {"junk after a key", "[k]\n\"good\" = dword:1\n[x] junk\n\"bad\" = dword:2\n", 3},
        {"repeated carriage returns", "[k]\r\r\n\"good\" = dword:1\r\r\r\n", 0},
        {"byte-order mark", "\xEF\xBB\xBF[k]\n\"good\" = dword:1\n", 0},
        {"blanks after a number", "[k]\n\"good\" = dword:1  \t\n", 0},
    };
    for (const Case& c : cases) {
        SettingsStore::KeyMap keys;
        int errorLine = -1;
        EXPECT_EQ(SettingsStore::Parse(c.text, keys, errorLine), c.damagedLine == 0) << c.what;
        EXPECT_EQ(errorLine, c.damagedLine) << c.what;
        ASSERT_TRUE(keys.count("k")) << c.what;
        EXPECT_EQ(keys["k"].count("good"), 1u) << c.what;
        EXPECT_EQ(keys["k"].count("bad"), 0u) << c.what;
        EXPECT_EQ(keys.count("x"), 0u) << c.what;
    }
}

TEST(SettingsStore, DamagedFileKeepsItsValuesThroughTheNextSave) {
    // A stored window and video choice, one damaged line, then the save every start makes.
    std::string path = freshStorePath("damagedsave");
    const std::string text = "[Software/Quillmere/Tessarin_1/VideoMode]\n"
                             "\"Width\" = dword:1800\n"
                             "\"Height\" = dword:1000\n"
                             "\"fullscreen\" = dword:0x1\n"
                             "\"Adapter\" = dword:1\n";
    testsupport::writeWholeFile(path, text);
    std::vector<std::string> log;
    plat::setLogSink([&log](const std::string& line) { log.push_back(line); });
    {
        SettingsStore s(path);
        ASSERT_TRUE(s.Open());
        EXPECT_EQ(s.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Width"), 1800u);
        ASSERT_TRUE(s.SetString("Software/Quillmere/Tessarin_1", "mainPath", "/games/tessarin/"));
    }
    plat::setLogSink({});
    SettingsStore again(path);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Width"), 1800u);
    EXPECT_EQ(again.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Height"), 1000u);
    EXPECT_EQ(again.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Adapter"), 1u);
    EXPECT_EQ(again.GetString("Software/Quillmere/Tessarin_1", "mainPath"), "/games/tessarin/");
    // The damaged file was copied aside before it was replaced, and the log says both.
    EXPECT_EQ(testsupport::readWholeFile(path + ".damaged"), text);
    std::string all;
    for (const auto& line : log)
        all += line + "\n";
    EXPECT_NE(all.find("is damaged: 1 line(s) skipped (line 4)"), std::string::npos) << all;
    EXPECT_NE(all.find("is kept as " + path + ".damaged"), std::string::npos) << all;
    // A clean file is not copied again.
    ASSERT_TRUE(again.SetDword("k", "v", 1));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged1"));
}

TEST(SettingsStore, CrashBetweenWriteAndRenameKeepsTheOldFile) {
    std::string path = freshStorePath("crash");
    SettingsStore s(path);
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.SetDword("k", "v", 1));
    std::string before = testsupport::readWholeFile(path);
    s.SimulateCrashBeforeRename(true);
    EXPECT_FALSE(s.SetDword("k", "v", 2));
    EXPECT_EQ(testsupport::readWholeFile(path), before);
    SettingsStore again(path);
    again.Open();
    EXPECT_EQ(again.GetDword("k", "v"), 1u);
}

TEST(SettingsStore, BatchSavesOnceAndKeepsOtherWritersValues) {
    std::string path = freshStorePath("merge");
    SettingsStore a(path), b(path);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    a.BeginBatch();
    a.SetDword("k", "a1", 1);
    a.SetDword("k", "a2", 2);
    EXPECT_TRUE(b.SetDword("k", "b", 3)); // saved by another program meanwhile
    EXPECT_TRUE(a.EndBatch());
    SettingsStore c(path);
    c.Open();
    EXPECT_EQ(c.GetDword("k", "a1"), 1u);
    EXPECT_EQ(c.GetDword("k", "a2"), 2u);
    EXPECT_EQ(c.GetDword("k", "b"), 3u);
}

TEST(SettingsStore, UnwritableFolderIsReportedNotFatal) {
    SettingsStore s("/proc/no-such/folder/settings.cfg");
    EXPECT_FALSE(s.Open());
    EXPECT_FALSE(s.SetDword("k", "v", 1));
    EXPECT_EQ(s.GetDword("k", "v"), 1u); // kept in memory for this run
}
