// The game's folders, the log of the current run, the one open data file and the datafile string readers.
// Every other part logs through the global sysFiles and builds its paths from its folder strings.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace plat::settings {
class SettingsStore;
}

class cSysFiles {
  public:
    cSysFiles();
    ~cSysFiles();
    cSysFiles(const cSysFiles&) = delete;
    cSysFiles& operator=(const cSysFiles&) = delete;

    // Builds the folders from the process's current folder, records it as "mainPath" in the settings
    // store and opens this run's log. The folders and the log never depend on the store: when it cannot
    // be written, the log says so and everything else goes on.
    void initFolders();
    // The same from a given start folder; the store defaults to the program's shared one.
    void initFolders(const std::string& startFolder, plat::settings::SettingsStore* store = nullptr);
    // The viewer tools' start: the same folders from the current folder (or the given one), "mainPath"
    // recorded under the tool's key, and the log in "logs/editors/" named by the tool's prefix and the
    // time stamp. As for the game, a store that cannot be written costs only a log line.
    void initViewerFolders(const char* toolKey, const char* logPrefix, const std::string& startFolder = {},
                           plat::settings::SettingsStore* store = nullptr);
    // Empties the folders, closes the log and the data file; log calls write nothing afterwards.
    void reset();

    bool isLogOpen() const;

    // Data files: one open at a time.
    plat::HRESULT openDataFile(const std::string& path, bool binary);
    int closeDataFile();
    std::FILE* getDataFile() const { return dataFile; }

    // Datafile strings: a 1-byte (readString8) or 2-byte little-endian (readString16) length, then that
    // many bytes. Exactly the length's bytes are consumed whatever they hold. False when the length or
    // the text is cut short by the end of the file; the string then holds what could be read.
    static bool readString8(std::FILE* file, std::string& out);
    static bool readString16(std::FILE* file, std::string& out);

    static bool fileExists(const std::string& path);
    static bool fileExists(const char* path);
    static void createFolder(const std::string& path);
    // At the last dot: "a.b.c" gives "a.b" and "c"; with no dot the name is empty.
    static void splitExtension(const std::string& input, std::string& name, std::string& extension);
    // At the last '/' (or '\' as data files may write it): "x/y/z.x" gives "x/y" and "z.x".
    static void splitFolder(const std::string& input, std::string& folder, std::string& fileName);

    // Log calls. Texts from files or the UI must be passed as "%s" arguments, never as the format.
    // Texts are CP1251 inside the program and are passed through logText where they enter a line, beside
    // paths and messages that are UTF-8 already; a line still not valid UTF-8 is converted whole as a
    // last resort. Each line is written whole, under one lock, and flushed at once.
    // The UTF-8 form of a CP1251 text (a name from a data file, a UI text) for a log argument.
    static std::string logText(std::string_view cp1251Text);
    void logPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logString(const std::string& text);
    void logString(const char* text);
    // "<time> <tag>:\t<text>\n"
    void logError(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Written at log level 1 and up.
    void logInfo(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Written at log level 2 and up (the level stays 1, so these are silent).
    void logDetail(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // "<time> ERROR DX [<tag>]:\t<result name> \t" ("HR == <code> \t" for a result without a name),
    // then " \t" and the detail when one is given; no line end is added.
    void logDxError(const char* tag, const plat::HRESULT& result);
    void logDxError(const char* tag, const plat::HRESULT& result, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // "<what> failed with error <errno>: <system text>\n", with the calling thread's errno ...
    void logWinError(const char* what);
    // ... or with an error code the caller kept.
    void logWinError(const char* what, int errorCode);

    // Limits of the fixed line buffers: longer texts are cut (a cut line still ends with a line feed).
    static constexpr std::size_t kLineBufferSize = 2048;
    static constexpr std::size_t kDxDetailMax = 1021;

    std::string dataFileName;
    std::string logFilePath;
    std::string mainFolder;
    std::string dataFolder;
    std::string uiCursorsFolder;
    std::string seaDataFolder;
    std::string musicFolder;
    std::string soundFolder;
    std::string effectsFolder;
    std::string scensFolder;
    std::string screenshotsFolder;
    std::string relifsFolder;
    std::string uiTexturesFolder;
    std::string uiModelsFolder;
    std::string unitModelsFolder;
    std::string unitTexturesFolder;
    std::string weaponModelsFolder;
    std::string weaponTexturesFolder;
    std::string commonModelsFolder;
    std::string commonTexturesFolder;
    std::uint8_t logLevel = 1;

  private:
    void logTagged(const char* tag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // Writes one finished line (CP1251 or UTF-8) to the log under the log lock.
    void writeLine(const char* text, std::size_t length);
    bool openLogFile(const std::string& subfolder = {}, const std::string& prefix = {});
    void buildFolders(const std::string& startFolder);
    void openLogWithOsLine(const std::string& subfolder, const std::string& prefix);
    void installLogSink();

    mutable std::mutex logMutex;
    int logFd = -1;
    std::FILE* dataFile = nullptr;
};

extern cSysFiles sysFiles;

// Files of a folder matching a mask ("*.dtx"), bare names, sorted case-insensitively so that stored
// indices stay stable; folders are not listed. -1 (and an empty list) when the search finds nothing at
// all, that is no entry matches or the folder is missing.
int listSubfolders(const std::string& folder, const std::string& mask, std::vector<std::string>& out);

// Local time "HH:MM:SS.mmm" for log lines; the last stamp again when the clock cannot be read.
std::string getLogTimeStamp();
// Local time "YYYYMMDD_HHMMSS" for file names.
std::string getFileTimeStamp();
// The one-line description of the running system that opens every log, with its line end.
void getOsVersionString(char* buffer, std::size_t size);
// The kernel's release compared as major.minor.patch, greater or equal in all three together.
bool isOsVersionAtLeast(int major, int minor, int servicePackMajor);
