// The settings store: typed values, damaged files, atomic saves.
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/Log.h"

using plat::settings::SettingsStore;

namespace {
// Joins the file name straight onto the folder string that makeScratchSubfolder returns, so each
// test gets its own store file in its own named subfolder.
std::string freshStorePath(const char* name) {
    return testsupport::makeScratchSubfolder(name) + "settings.cfg";
}
} // namespace

// The first store is destroyed at the end of the inner block, so the second store can only see
// these values if they went through the file.
TEST(SettingsStore, TypedValuesRoundTripThroughTheFile) {
    std::string path = freshStorePath("roundtrip");
    {
        SettingsStore s(path);
        ASSERT_TRUE(s.Open());
        // The four bytes are a zero, a line end and 0xFF, so the binary encoding must survive a
        // NUL byte and a newline; sizeof bin is 4.
        const char bin[] = {0, 1, '\n', char(0xFF)};
        EXPECT_TRUE(s.SetDword("Software\\Quillmere\\Tessarin_1", "UI language", 1));
        // The string holds a non-ASCII byte, double quotes and a newline, which the file format
        // has to escape and then restore exactly.
        EXPECT_TRUE(s.SetString("Software\\Quillmere\\Tessarin_1", "mainPath", "/home/\xCF\"q\"\n/"));
        EXPECT_TRUE(s.SetBinary("Software\\Quillmere\\Tessarin_1\\VideoMode", "fullscreen", bin, sizeof bin));
        // This key is written with '/' and read back below with '\\', while the one above is
        // written with '\\' and read with '/'; both lookups expect the two separators to name the
        // same key.
        EXPECT_TRUE(s.SetDword("Software/Quillmere/Tessarin_1", "zero", 0));
    }
    SettingsStore s(path);
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.GetDword("Software/Quillmere/Tessarin_1", "UI language"), 1u);
    EXPECT_EQ(s.GetString("Software\\Quillmere\\Tessarin_1", "mainPath"), std::string("/home/\xCF\"q\"\n/"));
    // The expected value is built with an explicit length of 4 so that its leading zero byte is
    // not taken as the end of the string.
    EXPECT_EQ(s.GetBinary("Software\\Quillmere\\Tessarin_1\\VideoMode", "fullscreen"),
              std::string("\0\1\n\xFF", 4));
    // A stored zero is a value; a missing value is not.
    EXPECT_EQ(s.GetDword("Software\\Quillmere\\Tessarin_1", "zero"), 0u);
    // A missing value gives an empty optional, not 0, so it cannot be mistaken for the stored zero
    // above.
    EXPECT_FALSE(s.GetDword("Software\\Quillmere\\Tessarin_1", "missing").has_value());
    // Lookups are typed: a dword value asked for as a string gives nothing.
    EXPECT_FALSE(s.GetString("Software\\Quillmere\\Tessarin_1", "UI language").has_value()); // wrong type
}

TEST(SettingsStore, DamagedLinesAreSkippedAndTheRestKept) {
    // Each text holds one damaged line among good ones: "good" = 1 under [k] must survive, "bad" must not.
    struct Case {
        const char* what;
        const char* text;
        // This is the 1-based line of the bad entry, which Parse is expected to report through
        // errorLine.
        int damagedLine; // 0: none
    };
    // The last three texts are not damaged: repeated carriage returns, a UTF-8 byte-order mark and
    // trailing blanks must all parse cleanly. The cut-short case has no final line end, so
    // "dword:18" is treated as damaged even though it looks like a number.
    const Case cases[] = {
        {"letters for a number", "[k]\n\"bad\" = dword:x\n\"good\" = dword:1\n", 2},
        {"number past 32 bits", "[k]\n\"bad\" = dword:99999999999\n\"good\" = dword:1\n", 2},
        {"string not closed", "[k]\n\"bad\" = string:\"open\n\"good\" = dword:1\n", 2},
        {"junk after a string", "[k]\n\"bad\" = string:\"x\" junk\n\"good\" = dword:1\n", 2},
        {"odd binary digits", "[k]\n\"bad\" = binary:abc\n\"good\" = dword:1\n", 2},
        {"value before any key", "\"bad\" = dword:1\n[k]\n\"good\" = dword:1\n", 1},
        {"key that names nothing", "[k]\n\"good\" = dword:1\n[]\n\"bad\" = dword:2\n", 3},
        {"last line cut short", "[k]\n\"good\" = dword:1\n\"bad\" = dword:18", 3},
        {"repeated carriage returns", "[k]\r\r\n\"good\" = dword:1\r\r\r\n", 0},
        {"byte-order mark", "\xEF\xBB\xBF[k]\n\"good\" = dword:1\n", 0},
        {"blanks after a number", "[k]\n\"good\" = dword:1  \t\n", 0},
    };
    for (const Case& c : cases) {
        SettingsStore::KeyMap keys;
        // The value starts at -1 so that a clean parse which never sets errorLine fails the
        // comparison with 0.
        int errorLine = -1;
        // Parse returns true only when no line was damaged, and it still fills keys with the lines
        // it could read.
        EXPECT_EQ(SettingsStore::Parse(c.text, keys, errorLine), c.damagedLine == 0) << c.what;
        EXPECT_EQ(errorLine, c.damagedLine) << c.what;
        ASSERT_TRUE(keys.count("k")) << c.what;
        EXPECT_EQ(keys["k"].count("good"), 1u) << c.what;
        EXPECT_EQ(keys["k"].count("bad"), 0u) << c.what;
        // Exactly one key: neither "[]" nor a value before any key may create a key of its own.
        EXPECT_EQ(keys.size(), 1u) << c.what;
    }
}

TEST(SettingsStore, ValuesUnderADamagedKeyLineKeepTheKeyItStillNames) {
    struct Case {
        const char* what;
        const char* keyLine;
        const char* key; // where the section's values land; null: nowhere
    };
    const Case cases[] = {
        {"closing bracket lost", "[Software/Quillmere/Tessarin_1/VideoMode",
         "Software/Quillmere/Tessarin_1/VideoMode"},
        {"opening bracket lost", "Software/Quillmere/Tessarin_1/VideoMode]",
         "Software/Quillmere/Tessarin_1/VideoMode"},
        {"junk after the key", "[Software/Quillmere/Tessarin_1/VideoMode] \x01x",
         "Software/Quillmere/Tessarin_1/VideoMode"},
        {"nothing inside the brackets", "[] junk", nullptr},
        {"a bracket alone", "[", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("[other]\n\"x\" = dword:7\n") + c.keyLine +
                                 "\n\"Width\" = dword:1800\n\"Height\" = dword:1000\n";
        SettingsStore::KeyMap keys;
        int errorLine = 0;
        EXPECT_FALSE(SettingsStore::Parse(text, keys, errorLine));
        EXPECT_EQ(errorLine, 3);
        // The keys["other"] lookup would insert an empty section if it were missing; a size of 1
        // shows that Width and Height did not fall into [other].
        EXPECT_EQ(keys["other"].size(), 1u) << "a section's values never move to the one above";
        if (c.key) {
            EXPECT_EQ(keys[c.key]["Width"].dword, 1800u);
            EXPECT_EQ(keys[c.key]["Height"].dword, 1000u);
        } else {
            // Only "other" may remain when the damaged line names no key, so Width and Height are
            // dropped.
            EXPECT_EQ(keys.size(), 1u);
        }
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
        // This save rewrites the whole file. It must keep the values that survived the damaged
        // file, and it must copy the original aside first.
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
    // With this switch set, the save writes its temporary file but stops before the rename, so
    // SetDword fails and the old file stays as it was.
    s.SimulateCrashBeforeRename(true);
    EXPECT_FALSE(s.SetDword("k", "v", 2));
    EXPECT_EQ(testsupport::readWholeFile(path), before);
    // The dead save's temporary, as another process would have left it, goes at the next save.
    const std::string leftover = path + ".tmp999999";
    // The temporary is named after the saving process's pid; renaming it to another pid makes it
    // look like a leftover from a different process.
    std::filesystem::rename(path + ".tmp" + std::to_string(getpid()), leftover);
    SettingsStore again(path);
    again.Open();
    // The reopened store sees 1, not 2, because the failed save never replaced the file.
    EXPECT_EQ(again.GetDword("k", "v"), 1u);
    ASSERT_TRUE(again.SetDword("k", "w", 3));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += e.path().filename().string().rfind("settings.cfg.tmp", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST(SettingsStore, CutFileIsReportedOnceAndItsDamagedCopyKept) {
    // A file cut in the middle of a number: "1800" became "18", with no line end after it.
    std::string path = freshStorePath("cut");
    const std::string text =
        "[Software/Quillmere/Tessarin_1/VideoMode]\n\"Height\" = dword:1000\n\"Width\" = dword:18";
    testsupport::writeWholeFile(path, text);
    std::vector<std::string> log;
    plat::setLogSink([&log](const std::string& line) { log.push_back(line); });
    {
        SettingsStore s(path);
        ASSERT_TRUE(s.Open());
        // The cut Width line is dropped, while Height on the line before it survives.
        EXPECT_FALSE(s.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Width").has_value());
        EXPECT_EQ(s.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Height"), 1000u);
        ASSERT_TRUE(s.SetDword("k", "a", 1));
        // Two saves in one run; the log check below expects the damage to be reported only once.
        ASSERT_TRUE(s.SetDword("k", "b", 2));
    }
    plat::setLogSink({});
    EXPECT_EQ(testsupport::readWholeFile(path + ".damaged"), text);
    int damagedLines = 0;
    for (const auto& line : log)
        damagedLines += line.find("is damaged") != std::string::npos ? 1 : 0;
    EXPECT_EQ(damagedLines, 1) << "once per start, not once per save";
    SettingsStore again(path);
    ASSERT_TRUE(again.Open());
    // The saves do not bring back the cut value: Width stays absent after the rewrite.
    EXPECT_FALSE(again.GetDword("Software/Quillmere/Tessarin_1/VideoMode", "Width").has_value());
    EXPECT_EQ(again.GetDword("k", "b"), 2u);
}

TEST(SettingsStore, TwoProcessesSavingAtOnceLoseNothing) {
    // The game and a viewer share the file; each saves its own values over and over.
    std::string path = freshStorePath("twoprocesses");
    constexpr int kSaves = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Each child opens its own store on the shared path, so the two processes' saves race
        // against each other.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            SettingsStore s(path);
            bool ok = s.Open();
            for (int i = 0; i < kSaves && ok; ++i)
                ok = s.SetDword(c ? "viewer" : "game", "v" + std::to_string(i), std::uint32_t(i));
            // std::_Exit ends the child without running atexit handlers or flushing the test
            // framework's state inherited from the parent.
            std::_Exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child counts as passing only if it exited normally with status 0, meaning all of its
        // saves succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore s(path);
    ASSERT_TRUE(s.Open());
    // Every value from both children must be present, so no save may drop what the other process
    // wrote in the meantime.
    for (const char* key : {"game", "viewer"})
        for (int i = 0; i < kSaves; ++i)
            EXPECT_EQ(s.GetDword(key, "v" + std::to_string(i)), std::uint32_t(i)) << key << i;
}

TEST(SettingsStore, BatchSavesOnceAndKeepsOtherWritersValues) {
    std::string path = freshStorePath("merge");
    SettingsStore a(path), b(path);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    a.BeginBatch();
    a.SetDword("k", "a1", 1);
    a.SetDword("k", "a2", 2);
    // This save by b lands between a's batched sets and a's EndBatch.
    EXPECT_TRUE(b.SetDword("k", "b", 3)); // saved by another program meanwhile
    // The test expects EndBatch to write a1 and a2 while keeping b's value from the file.
    EXPECT_TRUE(a.EndBatch());
    SettingsStore c(path);
    c.Open();
    EXPECT_EQ(c.GetDword("k", "a1"), 1u);
    EXPECT_EQ(c.GetDword("k", "a2"), 2u);
    EXPECT_EQ(c.GetDword("k", "b"), 3u);
}

TEST(SettingsStore, UnwritableFolderIsReportedNotFatal) {
    // No folder can be created under /proc, so both opening and saving fail.
    SettingsStore s("/proc/no-such/folder/settings.cfg");
    EXPECT_FALSE(s.Open());
    EXPECT_FALSE(s.SetDword("k", "v", 1));
    // The save failed, but the value is still readable from memory for the rest of the run.
    EXPECT_EQ(s.GetDword("k", "v"), 1u); // kept in memory for this run
}
