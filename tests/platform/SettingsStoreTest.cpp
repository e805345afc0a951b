// The settings store: typed values, damaged files, atomic saves.
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using plat::settings::SettingsStore;

namespace {
std::string freshStorePath(const char* name) { return testsupport::makeScratchSubfolder(name) + "settings.cfg"; }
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

TEST(SettingsStore, DamagedFileReadsAsEmpty) {
    const char* damaged[] = {"[k]\n\"v\" = dword:x\n", "\"v\" = dword:1\n", "[k]\n\"v\" = string:\"open\n",
                             "[k]\n\"v\" = binary:abc\n", "[k]\n\"v\" = dword:99999999999\n"};
    for (const char* text : damaged) {
        std::string path = freshStorePath("damaged");
        testsupport::writeWholeFile(path, text);
        SettingsStore s(path);
        EXPECT_TRUE(s.Open());
        EXPECT_FALSE(s.KeyExists("k")) << text;
    }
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
