// The log object: folders, the per-run log and its line formats, data files, string readers, listings.
#include "common/core/cSysFiles.h"
#include "platform/base/Log.h"
#include "platform/base/SystemInfo.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// '#' stands for one digit; every other character of the pattern stands for itself.
bool matchesPattern(const std::string& s, const std::string& pattern) {
    // Lengths must match exactly, and '#' accepts a single digit only.
    if (s.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != pattern[i])
            return false;
    return true;
}

// Splits on '\n' only: a final line feed adds no empty line, and any '\r' stays in the text.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A cSysFiles started in a folder of its own, with a settings store beside it.
struct StartedSysFiles {
    // The store sits under config/ in the scratch folder and is opened before initFolders, which
    // records the main path in it.
    explicit StartedSysFiles(const std::string& name)
        : start(testsupport::makeScratchSubfolder(name)), store(start + "config/settings.cfg") {
        store.Open();
        files.initFolders(start, &store);
    }
    std::string logText() const { return testsupport::readWholeFile(files.logFilePath); }
    // The log without its first (system) line.
    std::string logBody() const {
        std::string text = logText();
        // Returns everything after the first line feed. With none, npos + 1 wraps to 0 and the
        // whole text is returned.
        return text.substr(text.find('\n') + 1);
    }

    std::string start;
    plat::settings::SettingsStore store;
    cSysFiles files;
};

} // namespace

TEST(SysFiles, StartBuildsFoldersAndOpensLogWithSystemLine) {
    StartedSysFiles s("start");
    const cSysFiles& f = s.files;
    EXPECT_EQ(f.mainFolder, s.start);

    // Every folder string lies under the main folder, ends with '/', and names a folder that the
    // content generator writes into the built main folder.
    const std::string* folders[] = {&f.dataFolder,         &f.uiCursorsFolder,     &f.seaDataFolder,
                                    &f.musicFolder,        &f.soundFolder,         &f.effectsFolder,
                                    &f.scensFolder,        &f.screenshotsFolder,   &f.relifsFolder,
                                    &f.uiTexturesFolder,   &f.uiModelsFolder,      &f.unitModelsFolder,
                                    &f.unitTexturesFolder, &f.weaponModelsFolder,  &f.weaponTexturesFolder,
                                    &f.commonModelsFolder, &f.commonTexturesFolder};
    for (const std::string* folder : folders) {
        // rfind from position 0 is a prefix test: it returns 0 only when the folder string starts
        // with the main folder.
        ASSERT_EQ(folder->rfind(s.start, 0), 0u) << *folder;
        EXPECT_EQ(folder->back(), '/') << *folder;
        // The part after the main folder must also exist as a folder in the built main folder.
        EXPECT_TRUE(std::filesystem::is_directory(TESSARIN_MAIN_DIR + folder->substr(s.start.size())))
            << *folder;
    }
    EXPECT_EQ(f.unitModelsFolder, s.start + "models/units/models/");
    EXPECT_EQ(f.uiCursorsFolder, s.start + "models/UI/cursors/");

    const std::string name = std::filesystem::path(f.logFilePath).filename().string();
    EXPECT_EQ(f.logFilePath, s.start + "logs/" + name);
    // The log name is a file time stamp: 8 digits, '_', 6 digits, then ".log".
    EXPECT_TRUE(matchesPattern(name, "########_######.log")) << name;
    const auto lines = splitLines(s.logText());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "uname: " + plat::systemLine());
    // LF line ends only.
    EXPECT_EQ(s.logText().find('\r'), std::string::npos);

    std::string startWithoutSlash = s.start.substr(0, s.start.size() - 1);
    // The main folder is stored in the settings without its trailing '/'.
    EXPECT_EQ(s.store.GetString("Software\\Quillmere\\Tessarin_1", "mainPath"), startWithoutSlash);
}

TEST(SysFiles, SecondStartInSameFolderKeepsFirstLog) {
    StartedSysFiles first("twice");
    first.files.logPrintf("first run\n");
    cSysFiles second;
    // A second start in the same folder must choose a new log name and leave the first log as it
    // was.
    second.initFolders(first.start, &first.store);
    second.logPrintf("second run\n");
    EXPECT_NE(second.logFilePath, first.files.logFilePath);
    EXPECT_EQ(first.logBody(), "first run\n");
    EXPECT_NE(testsupport::readWholeFile(second.logFilePath).find("second run\n"), std::string::npos);
}

TEST(SysFiles, UnusableSettingsStoreStillGivesFoldersAndLog) {
    const std::string start = testsupport::makeScratchSubfolder("nostore");
    // The store's folder would have to be made inside a plain file.
    testsupport::writeWholeFile(start + "blocker", "x");
    plat::settings::SettingsStore store(start + "blocker/Quillmere/settings.cfg");
    // Open fails because its folder would have to be made inside a plain file; initFolders has to
    // carry on regardless.
    EXPECT_FALSE(store.Open());
    cSysFiles files;
    files.initFolders(start, &store);
    EXPECT_EQ(files.dataFolder, start + "data/");
    ASSERT_TRUE(files.isLogOpen());
    const auto lines = splitLines(testsupport::readWholeFile(files.logFilePath));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "uname: " + plat::systemLine());
    // The second log line reports that settings could not be stored.
    EXPECT_NE(lines[1].find("settings could not be stored"), std::string::npos) << lines[1];
}

TEST(SysFiles, LineFormats) {
    StartedSysFiles s("formats");
    cSysFiles& f = s.files;
    // logPrintf and logString write text as given, so the lone "\n" ends the "as it is" line. The
    // error and info writers add a time stamp and "name:" tag and end their own line, and
    // logDetail writes nothing at this log level.
    f.logPrintf("plain %d\n", 7);
    f.logString("as it is");
    f.logString("\n");
    f.logError("cAppGame::FrameMove", "error %s", "text");
    f.logInfo("cTest::info", "info");
    f.logDetail("cTest::detail", "detail is below the log level");
    f.logError("cTest::ownLineEnd", "ends its own line\n");
    // A known code is written by name. logDxError leaves its line open, so the following "\n" ends
    // it, while an unknown code shows as "HR == " and its number, followed by the detail.
    f.logDxError("cTest::named", plat::D3DERR_DEVICELOST);
    f.logPrintf("\n");
    f.logDxError("cTest::unnamed", 12345, "detail %d\n", 3);
    // ENOENT shows as error 2, followed by the system's message text.
    f.logWinError("fopen", ENOENT);

    const char* expected[] = {
        "plain 7",
        "as it is",
        " cAppGame::FrameMove:\terror text",
        " cTest::info:\tinfo",
        " cTest::ownLineEnd:\tends its own line",
        "", // the tagged line feed is added even after the text's own
        " ERROR DX [cTest::named]:\tD3DERR_DEVICELOST \t",
        " ERROR DX [cTest::unnamed]:\tHR == 12345 \t \tdetail 3",
        "fopen failed with error 2: No such file or directory",
    };
    const auto lines = splitLines(s.logBody());
    ASSERT_EQ(lines.size(), std::size(expected)) << s.logBody();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Expected lines that start with a space are tagged, so a time-stamp pattern is put in
        // front of them.
        const bool tagged = expected[i][0] == ' ';
        const std::string pattern = (tagged ? "##:##:##.###" : "") + std::string(expected[i]);
        EXPECT_TRUE(matchesPattern(lines[i], pattern)) << "line " << i << ": " << lines[i];
    }
}

TEST(SysFiles, LongLinesAreCutAndStillEndTheirLine) {
    StartedSysFiles s("long");
    const std::string big(5000, 'a');
    // 5000 bytes overflow the line buffer. The text is cut so that it, its line feed and the
    // terminating NUL fit in kLineBufferSize, which leaves kLineBufferSize - 2 visible characters.
    s.files.logPrintf("%s\n", big.c_str());
    s.files.logError("cTest::long", "%s", big.c_str());
    s.files.logDxError("cTest::dx", plat::E_FAIL, "%s", big.c_str());
    // logDxError leaves its line open, so this line feed ends the DX line before "next".
    s.files.logPrintf("\n");
    s.files.logPrintf("next\n");
    const auto lines = splitLines(s.logBody());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), cSysFiles::kLineBufferSize - 2);
    EXPECT_EQ(lines[1].size(), cSysFiles::kLineBufferSize - 2);
    // The detail alone is cut to its own limit.
    EXPECT_EQ(lines[2].size() - lines[2].find(" \ta"), 2 + cSysFiles::kDxDetailMax);
    EXPECT_EQ(lines[3], "next");
}

TEST(SysFiles, CyrillicTextsReachTheLogAsUtf8) {
    StartedSysFiles s("utf8");
    // The CP1251 line and the UTF-8 line must come out as the same UTF-8 bytes.
    s.files.logPrintf("%s\n", "\xCF\xF0\xE8\xE2\xE5\xF2");                         // CP1251
    s.files.logPrintf("%s\n", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"); // UTF-8 already
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    // A CP1251 text beside a UTF-8 path: the text is converted where it enters, the path stays whole.
    const std::string path = "/home/\xD0\x9F/data/devices.dat";
    s.files.logPrintf("%s: %s\n", path.c_str(), cSysFiles::logText("\xCF\xF0\xE8\xE2\xE5\xF2").c_str());
    EXPECT_EQ(s.logBody(), utf8 + "\n" + utf8 + "\n" + path + ": " + utf8 + "\n");
}

TEST(SysFiles, PlatformLinesReachTheLogUntilReset) {
    StartedSysFiles s("sink");
    // plat::logLine is routed into this log as a tagged line while the sysFiles object is started.
    plat::logLine("platform says %d", 42);
    EXPECT_NE(s.logBody().find("\tplatform says 42\n"), std::string::npos) << s.logBody();
    const std::string path = s.files.logFilePath;
    // After reset, neither the platform line nor logPrintf reaches the old file, and the folder
    // strings are cleared.
    s.files.reset();
    plat::logLine("after reset");
    s.files.logPrintf("after reset\n");
    EXPECT_EQ(testsupport::readWholeFile(path).find("after reset"), std::string::npos);
    EXPECT_TRUE(s.files.dataFolder.empty());
}

TEST(SysFiles, LinesFromSeveralThreadsNeverInterleave) {
    StartedSysFiles s("threads");
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    // Eight threads write 200 lines each, alternating tagged and plain writes. The payloads run
    // from 300 bytes up and differ in length and letter per thread, so any mixing shows in the
    // line content.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&s, t] {
            const std::string payload(300 + t * 37, char('A' + t));
            for (int i = 0; i < kLines; ++i)
                if (i % 2)
                    s.files.logError("cTest::thread", "%d %s", t, payload.c_str());
                else
                    s.files.logPrintf("%d %s\n", t, payload.c_str());
        });
    for (auto& th : threads)
        th.join();

    const auto lines = splitLines(s.logBody());
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    std::vector<int> perThread(kThreads);
    for (const auto& line : lines) {
        // Tagged lines are read from after their tab, plain ones from the start.
        std::size_t start = line.find('\t') == std::string::npos ? 0 : line.find('\t') + 1;
        const int t = line[start] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // The whole line must be this thread's digit and its own payload, so any interleaving of
        // two writes fails here.
        ASSERT_EQ(line.substr(start), std::to_string(t) + " " + std::string(300 + t * 37, char('A' + t)));
        ++perThread[t];
    }
    // Every thread must have all 200 of its lines in the log.
    for (int count : perThread)
        EXPECT_EQ(count, kLines);
}

TEST(SysFiles, StringReadersConsumeExactlyTheirLength) {
    struct Case {
        const char* what;
        std::string bytes;
        bool longForm;
        std::string text;
        // ok is false when the input ends before the string does, and consumed is the file
        // position after the read.
        bool ok;
        long consumed;
    };
    using namespace std::string_literals;
    // Short strings have a one-byte length and long ones a two-byte little-endian length, so
    // "\x00\x01" is 256. The 'Z' after each string shows the reader stops at the length, and a NUL
    // or line feed inside is kept. On a cut-short input the bytes that were there are kept and
    // consumed.
    const Case cases[] = {
        {"short, empty", "\x00Z"s, false, "", true, 1},
        {"long, empty", "\x00\x00Z"s, true, "", true, 2},
        {"short with a line feed",
         "\x03"
         "a\nbZ"s,
         false, "a\nb", true, 4},
        {"long with line feeds",
         "\x05\x00"
         "a\nb\ncZ"s,
         true, "a\nb\nc", true, 7},
        {"long with a NUL",
         "\x03\x00"
         "a\0bZ"s,
         true, "a\0b"s, true, 5},
        {"long, 256 bytes", "\x00\x01"s + std::string(256, 'q') + "Z", true, std::string(256, 'q'), true,
         258},
        {"short, cut short",
         "\x05"
         "ab"s,
         false, "ab", false, 3},
        {"long, cut short",
         "\x05\x00"
         "ab"s,
         true, "ab", false, 4},
        {"long, half a length", "\x05"s, true, "", false, 1},
        {"nothing at all", ""s, false, "", false, 0},
    };
    const std::string folder = testsupport::makeScratchSubfolder("strings");
    for (const auto& c : cases) {
        const std::string path = folder + "s.bin";
        testsupport::writeWholeFile(path, c.bytes);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Preset to "stale" so each case shows that the read overwrites it, including on failure
        // and for empty strings.
        std::string out = "stale";
        bool ok = c.longForm ? cSysFiles::readString16(file, out) : cSysFiles::readString8(file, out);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(out, c.text) << c.what;
        EXPECT_EQ(std::ftell(file), c.consumed) << c.what;
        std::fclose(file);
    }
}

TEST(SysFiles, DataFiles) {
    StartedSysFiles s("datafiles");
    cSysFiles& f = s.files;
    std::filesystem::create_directories(f.dataFolder);
    testsupport::writeWholeFile(f.dataFolder + "Shells.DAT", "abc");
    // A name written on a case-blind file system still finds its file.
    ASSERT_EQ(f.openDataFile(f.dataFolder + "shells.dat", true), plat::S_OK);
    // The name given in lower case finds the file under its stored capitals, and dataFileName then
    // holds the name as it is on disk.
    EXPECT_EQ(f.dataFileName, f.dataFolder + "Shells.DAT");
    EXPECT_EQ(std::fgetc(f.getDataFile()), 'a');

    // The failed open logs "can't find file" and leaves the file null, while dataFileName keeps
    // the previous name.
    EXPECT_EQ(f.openDataFile(f.dataFolder + "missing.dat", true), plat::E_FAIL);
    // The caller's error line names the open's own failure.
    f.logWinError("loadTextTable");
    EXPECT_EQ(f.getDataFile(), nullptr);
    EXPECT_EQ(f.dataFileName, f.dataFolder + "Shells.DAT");
    EXPECT_EQ(s.logBody(), "can't find file \"" + f.dataFolder +
                               "missing.dat\"\n"
                               "loadTextTable failed with error 2: No such file or directory\n");
    // Closing when no file is open returns 0.
    EXPECT_EQ(f.closeDataFile(), 0);

    // A folder where a data file should be is named as such, not read as a file cut short.
    std::filesystem::create_directories(f.dataFolder + "weapons.dat");
    EXPECT_EQ(f.openDataFile(f.dataFolder + "weapons.dat", true), plat::E_FAIL);
    EXPECT_EQ(f.getDataFile(), nullptr);
    EXPECT_NE(s.logBody().find("\"" + f.dataFolder + "weapons.dat\" is a folder, not a data file\n"),
              std::string::npos)
        << s.logBody();
}

TEST(SysFiles, SplitNames) {
    struct Case {
        const char* in;
        const char* name;
        const char* extension;
        const char* folder;
        const char* file;
    };
    // splitExtension splits at the last '.', and with no dot the whole input goes to extension.
    // splitFolder splits at the last '/' or '\\', with an empty folder when there is none.
    const Case cases[] = {
        {"a.b.c", "a.b", "c", "", "a.b.c"},
        {"abc", "", "abc", "", "abc"},
        {"x/y/z.x", "x/y/z", "x", "x/y", "z.x"},
        {"x\\y\\z.x", "x\\y\\z", "x", "x\\y", "z.x"},
        {"z.", "z", "", "", "z."},
    };
    for (const auto& c : cases) {
        std::string name, extension, folder, file;
        cSysFiles::splitExtension(c.in, name, extension);
        cSysFiles::splitFolder(c.in, folder, file);
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(extension, c.extension) << c.in;
        EXPECT_EQ(folder, c.folder) << c.in;
        EXPECT_EQ(file, c.file) << c.in;
    }
}

TEST(SysFiles, ListSubfoldersListsMatchingFilesOnly) {
    const std::string folder = testsupport::makeScratchSubfolder("listing");
    for (const char* name : {"b.DTX", "a.dtx", "c.txt"})
        testsupport::writeWholeFile(folder + name, "");
    std::filesystem::create_directories(folder + "sub.dtx");

    std::vector<std::string> list = {"stale"};
    // Matching ignores case, so "b.DTX" matches "*.dtx", and folders are skipped. The names come
    // back in the order a, b, and the return value is the number listed.
    EXPECT_EQ(listSubfolders(folder, "*.dtx", list), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"a.dtx", "b.DTX"}));
    // No match returns -1 and clears the list.
    EXPECT_EQ(listSubfolders(folder, "*.scn", list), -1);
    EXPECT_TRUE(list.empty());
    // A missing folder returns -1 as well.
    EXPECT_EQ(listSubfolders(folder + "missing/", "*", list), -1);
    // Only a folder matches: something was found, nothing listed.
    EXPECT_EQ(listSubfolders(folder, "sub*", list), 0);

    EXPECT_TRUE(cSysFiles::fileExists(folder + "c.txt"));
    // fileExists takes a std::string or a C string and is true for a folder too.
    EXPECT_TRUE(cSysFiles::fileExists((folder + "sub.dtx").c_str()));
    EXPECT_FALSE(cSysFiles::fileExists(folder + "nothing"));
    // createFolder takes the path with its trailing '/'.
    cSysFiles::createFolder(folder + "shots/");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "shots"));
}

TEST(SysFiles, TimeStampFormats) {
    EXPECT_TRUE(matchesPattern(getLogTimeStamp(), "##:##:##.###"));
    EXPECT_TRUE(matchesPattern(getFileTimeStamp(), "########_######"));
    char small[8];
    // An 8-byte buffer holds only "uname: " and its NUL, so the version text is cut off and the
    // result stays terminated.
    getOsVersionString(small, sizeof small);
    EXPECT_STREQ(small, "uname: ");
    // Compares the running system's version against major, minor and patch: 2.6.0 is met, 999.0.0
    // is not.
    EXPECT_TRUE(isOsVersionAtLeast(2, 6, 0));
    EXPECT_FALSE(isOsVersionAtLeast(999, 0, 0));
}
