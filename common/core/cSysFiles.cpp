// The log object: folders built from the start folder, the per-run log, data files and string readers.
#include "common/core/cSysFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/base/CodePage.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/SystemInfo.h"
#include "platform/settings/SettingsStore.h"

namespace {

// The settings section under which initFolders records "mainPath"; the viewer tools pass their own
// key instead.
const char* const kProductKey = "Software\\Quillmere\\Tessarin_1";

// The object whose log receives the platform layer's lines.
std::atomic<cSysFiles*> sinkOwner{nullptr};

// Each lead byte must be followed by the number of continuation bytes (10xxxxxx) it announces, and
// lead bytes 0x80 to 0xC1 and 0xF5 and up fail at once. A CP1251 text usually fails here: a byte
// such as 0xE0 followed by an ASCII letter lacks its continuation bytes.
bool isValidUtf8(const char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence that would run past the end fails: for a two-byte lead at i = n - 1, i + 1
        // equals n.
        if (i + extra >= n && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Formats into a fixed buffer; a text that does not fit is cut and still ends with a line feed.
std::size_t formatLine(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
std::size_t formatLine(char* buffer, std::size_t size, const char* format, va_list args) {
    // vsnprintf returns the length the whole text would need, not what was written; a negative
    // result, a format error, yields an empty line.
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // A text that fits comes back as is, with no line feed added.
    if (std::size_t(n) < size) return std::size_t(n);
    // Cut case, which needs size of at least 2: with size 2048 and a 3000-character text,
    // vsnprintf keeps 2047 characters, the last of them becomes the line feed and 2047 is
    // returned.
    buffer[size - 2] = '\n';
    buffer[size - 1] = 0;
    return size - 1;
}

std::string errorText(int code) {
    char buffer[256];
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // The returned text is copied into the string before buffer goes out of scope.
    return text ? text : "unknown error";
}

} // namespace

cSysFiles::cSysFiles() = default;

cSysFiles::~cSysFiles() {
    // reset clears the log sink's pointer when it still names this object, so later platform lines
    // go to stderr.
    reset();
}

void cSysFiles::initFolders() {
    initFolders(plat::currentFolder(), nullptr);
}

void cSysFiles::buildFolders(const std::string& startFolder) {
    // An empty start folder means the process's current folder.
    std::string start = startFolder.empty() ? plat::currentFolder() : startFolder;
    mainFolder = plat::folderString(start);
    // Each derived folder ends in '/', so callers append bare file names; the UI, unit, weapon and
    // common folders all sit under the one "models/" root.
    const std::string models = mainFolder + "models/";
    dataFolder = mainFolder + "data/";
    uiCursorsFolder = models + "UI/cursors/";
    seaDataFolder = mainFolder + "datasea/";
    musicFolder = mainFolder + "music/";
    soundFolder = mainFolder + "sound/";
    effectsFolder = mainFolder + "effects/";
    scensFolder = mainFolder + "scens/";
    screenshotsFolder = mainFolder + "screenshots/";
    relifsFolder = mainFolder + "relifs/";
    uiTexturesFolder = models + "UI/textures/";
    uiModelsFolder = models + "UI/models/";
    unitModelsFolder = models + "units/models/";
    unitTexturesFolder = models + "units/textures/";
    weaponModelsFolder = models + "weapons/models/";
    weaponTexturesFolder = models + "weapons/textures/";
    commonModelsFolder = models + "common/models/";
    commonTexturesFolder = models + "common/textures/";
}

void cSysFiles::openLogWithOsLine(const std::string& subfolder, const std::string& prefix) {
    // A log that is already open is kept, so a second init call neither starts a new file nor
    // repeats the system line.
    if (!isLogOpen() && openLogFile(subfolder, prefix)) {
        installLogSink();
        char line[kLineBufferSize - 1];
        // getOsVersionString ends its text with a line feed, so it is logged as it stands.
        getOsVersionString(line, sizeof line);
        logString(line);
    }
}

void cSysFiles::initViewerFolders(const char* toolKey, const char* logPrefix, const std::string& startFolder,
                                  plat::settings::SettingsStore* store) {
    // Folders come first: the log path and the recorded "mainPath" are both built from mainFolder.
    buildFolders(startFolder);
    // A null prefix names the file by the time stamp alone.
    openLogWithOsLine("editors/", logPrefix ? logPrefix : "");
    if (!store) store = &plat::settings::settingsStore();
    // Drops mainFolder's trailing separator, so the stored path names the folder itself.
    const std::string mainPath = mainFolder.substr(0, mainFolder.size() - 1);
    // Nothing reads "mainPath" back, so a store that cannot take it does not stop the tool.
    if (!toolKey || !store->IsOpen() || !store->SetString(toolKey, "mainPath", mainPath))
        logError("cSysFiles::initViewerFolders", "settings could not be stored in '%s'; defaults are used",
                 store->FilePath().c_str());
}

void cSysFiles::initFolders(const std::string& startFolder, plat::settings::SettingsStore* store) {
    buildFolders(startFolder);
    // Empty subfolder and prefix put the game's log straight into "logs/", named by the time stamp
    // alone.
    openLogWithOsLine({}, {});

    // The start folder is recorded for the tools; nothing of the game reads it back, so a store that
    // cannot be written costs only this line.
    if (!store) store = &plat::settings::settingsStore();
    std::string mainPath = mainFolder.substr(0, mainFolder.size() - 1);
    // The store is written only after the log is open, so a failure to write it lands in this
    // run's log.
    if (!store->IsOpen() || !store->SetString(kProductKey, "mainPath", mainPath))
        logError("cSysFiles::initFolders", "settings could not be stored in '%s'; defaults are used",
                 store->FilePath().c_str());
}

bool cSysFiles::openLogFile(const std::string& subfolder, const std::string& prefix) {
    std::string logsFolder = mainFolder + "logs/";
    // Either folder failing means no log file, and then no sink is installed.
    if (!plat::createFolder(logsFolder)) return false;
    logsFolder += subfolder;
    if (!subfolder.empty() && !plat::createFolder(logsFolder)) return false;
    // A second start within the same second gets its own file instead of emptying the first run's log.
    const std::string stamp = getFileTimeStamp();
    // O_EXCL makes an existing name fail with EEXIST instead of being emptied, so the loop tries
    // "<stamp>.log", then "<stamp>_2.log" and so on up to "_999"; any other error ends the search
    // at once.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string path = logsFolder + prefix + stamp;
        if (attempt > 1) path += "_" + std::to_string(attempt);
        path += ".log";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // writeLine reads logFd under this same lock from any thread, so the descriptor and
            // path are published under it.
            std::lock_guard<std::mutex> lock(logMutex);
            logFd = fd;
            logFilePath = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void cSysFiles::installLogSink() {
    sinkOwner.store(this);
    // The sink reaches its log through sinkOwner only, so a log object that is gone (or the static
    // teardown at exit) never leaves the platform layer calling into freed memory.
    plat::setLogSink([](const std::string& line) {
        // The owner is read at each call, so lines that arrive after reset has cleared it go to
        // stderr.
        cSysFiles* owner = sinkOwner.load();
        if (!owner) {
            std::fprintf(stderr, "%s\n", line.c_str());
            return;
        }
        std::string text = getLogTimeStamp() + "\t" + line;
        // Time stamp and tab first, then the line is cut to 2046 characters and closed with a line
        // feed: 2047 at most, the same limit formatted lines keep.
        if (text.size() > kLineBufferSize - 2) text.resize(kLineBufferSize - 2);
        text += '\n';
        owner->writeLine(text.data(), text.size());
    });
}

void cSysFiles::reset() {
    cSysFiles* self = this;
    // Cleared only when it still points at this object, so resetting some other cSysFiles leaves
    // the active log's sink in place.
    sinkOwner.compare_exchange_strong(self, nullptr);
    {
        // Closed under the lock, so a concurrent writeLine either finishes its line first or finds
        // logFd at -1 and writes nothing.
        std::lock_guard<std::mutex> lock(logMutex);
        if (logFd >= 0) ::close(logFd);
        logFd = -1;
    }
    closeDataFile();
    mainFolder.clear();
    dataFolder.clear();
    uiCursorsFolder.clear();
    seaDataFolder.clear();
    musicFolder.clear();
    soundFolder.clear();
    effectsFolder.clear();
    scensFolder.clear();
    screenshotsFolder.clear();
    relifsFolder.clear();
    uiTexturesFolder.clear();
    uiModelsFolder.clear();
    unitModelsFolder.clear();
    unitTexturesFolder.clear();
    weaponModelsFolder.clear();
    weaponTexturesFolder.clear();
    commonModelsFolder.clear();
    commonTexturesFolder.clear();
}

bool cSysFiles::isLogOpen() const {
    std::lock_guard<std::mutex> lock(logMutex);
    return logFd >= 0;
}

std::string cSysFiles::logText(std::string_view cp1251Text) {
    return plat::cp1251ToUtf8(cp1251Text);
}

void cSysFiles::writeLine(const char* text, std::size_t length) {
    // Empty lines are dropped before any conversion or locking.
    if (length == 0) return;
    // Texts are CP1251 inside the program; paths and platform messages arrive as UTF-8 already.
    std::string converted;
    // The conversion is done before the lock is taken, so the lock covers only the write; a line
    // already valid UTF-8 goes out byte for byte.
    if (!isValidUtf8(text, length)) {
        converted = plat::cp1251ToUtf8(std::string_view(text, length));
        text = converted.data();
        length = converted.size();
    }
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFd < 0) return;
    // write may take only part of the text; the loop resumes after the bytes written and retries
    // after a signal (EINTR), while any other error drops the rest of the line.
    while (length > 0) {
        ssize_t n = ::write(logFd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= std::size_t(n);
    }
}

void cSysFiles::logPrintf(const char* format, ...) {
    // A null format writes nothing.
    if (!format) return;
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    std::size_t n = formatLine(line, sizeof line, format, args);
    va_end(args);
    writeLine(line, n);
}

void cSysFiles::logString(const std::string& text) {
    writeLine(text.data(), text.size());
}

void cSysFiles::logString(const char* text) {
    if (text) writeLine(text, std::strlen(text));
}

void cSysFiles::logTagged(const char* tag, const char* format, va_list args) {
    char line[kLineBufferSize];
    const std::string stamp = getLogTimeStamp();
    int prefix = std::snprintf(line, sizeof line, "%s %s:\t", stamp.c_str(), tag ? tag : "");
    // snprintf returns the prefix's full length even when it was cut, so used is capped at 2046,
    // which leaves room for the line feed and the terminator.
    std::size_t used = prefix < 0 ? 0 : std::min<std::size_t>(std::size_t(prefix), sizeof line - 2);
    // Room is kept for the line feed, so a cut text still ends its line.
    const std::size_t room = sizeof line - 1 - used;
    // vsnprintf writes at most room - 1 characters and a terminator: with a 20-character prefix,
    // room is 2027, up to 2026 characters of text are kept and the line feed lands at index 2046.
    if (format && room > 1) {
        int n = std::vsnprintf(line + used, room, format, args);
        // The result is the length the text would need, so it is capped to what was written; an
        // empty text or a format error leaves the prefix alone.
        if (n > 0) used += std::min<std::size_t>(std::size_t(n), room - 1);
    }
    // The line feed is always added, also after a text that ends in one of its own.
    line[used++] = '\n';
    line[used] = 0;
    writeLine(line, used);
}

void cSysFiles::logError(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logTagged(tag, format, args);
    va_end(args);
}

void cSysFiles::logInfo(const char* tag, const char* format, ...) {
    // A logLevel of 0 silences info lines as well; logError has no level check.
    if (logLevel < 1) return;
    va_list args;
    va_start(args, format);
    logTagged(tag, format, args);
    va_end(args);
}

void cSysFiles::logDetail(const char* tag, const char* format, ...) {
    if (logLevel < 2) return;
    va_list args;
    va_start(args, format);
    logTagged(tag, format, args);
    va_end(args);
}

namespace {

std::string dxErrorHead(const char* tag, plat::HRESULT result) {
    const char* name = plat::resultName(result);
    char head[cSysFiles::kLineBufferSize];
    const std::string stamp = getLogTimeStamp();
    // Codes outside our table have no name; the number is all the log can say of them.
    if (!name || !*name || std::strcmp(name, "UNKNOWN") == 0)
        std::snprintf(head, sizeof head, "%s ERROR DX [%s]:\tHR == %d \t", stamp.c_str(), tag ? tag : "",
                      int(result));
    else
        std::snprintf(head, sizeof head, "%s ERROR DX [%s]:\t%s \t", stamp.c_str(), tag ? tag : "", name);
    // snprintf cuts the head to 2047 characters; no line end is added to it.
    return head;
}

} // namespace

void cSysFiles::logDxError(const char* tag, const plat::HRESULT& result) {
    std::string line = dxErrorHead(tag, result);
    writeLine(line.data(), line.size());
}

void cSysFiles::logDxError(const char* tag, const plat::HRESULT& result, const char* format, ...) {
    std::string line = dxErrorHead(tag, result);
    if (format) {
        // The detail is cut at kDxDetailMax characters, since the buffer also holds the
        // terminator.
        char detail[kDxDetailMax + 1];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        // A format error drops the detail and its separating tab, and the head is still written.
        if (n >= 0) {
            line += " \t";
            line += detail;
        }
    }
    // Only a line over 2047 characters is cut, and only then is a line feed added: 2046 characters
    // plus the line feed.
    if (line.size() > kLineBufferSize - 1) {
        line.resize(kLineBufferSize - 2);
        line += '\n';
    }
    writeLine(line.data(), line.size());
}

void cSysFiles::logWinError(const char* what) {
    // errno is read here, so nothing that may change it can run between the failing call and this
    // one.
    logWinError(what, errno);
}

void cSysFiles::logWinError(const char* what, int errorCode) {
    // A null what leaves the line starting with " failed"; errorText turns the code into the
    // system's message.
    std::string line = std::string(what ? what : "") + " failed with error " + std::to_string(errorCode) +
                       ": " + errorText(errorCode) + "\n";
    writeLine(line.data(), line.size());
}

plat::HRESULT cSysFiles::openDataFile(const std::string& path, bool binary) {
    // The previous data file is closed first, so even a failed open leaves no data file open.
    closeDataFile();
    // A folder opens like a file here and would only fail at its first read, as if cut short.
    if (plat::folderExists(path)) {
        logPrintf("\"%s\" is a folder, not a data file\n", path.c_str());
        // EISDIR is set for a caller that reports through logWinError.
        errno = EISDIR;
        return plat::E_FAIL;
    }
    std::string actual = path;
    std::FILE* file = std::fopen(actual.c_str(), binary ? "rb" : "r");
    if (!file) {
        // The first open's errno is kept, so a failing case-blind retry does not replace the error
        // the caller sees.
        const int error = errno;
        // Names written on a case-blind file system may differ in case from the file on disk.
        std::string folder, name;
        splitFolder(path, folder, name);
        if (!name.empty()) {
            // resolveFile gets the folder with its '/' added back, or an empty folder for a bare
            // name; a second open is tried only when it returns a different path.
            actual = plat::resolveFile(folder.empty() ? std::string() : folder + "/", name);
            if (actual != path) file = std::fopen(actual.c_str(), binary ? "rb" : "r");
        }
        if (!file) errno = error;
    }
    if (!file) {
        // Kept for the caller's logWinError.
        const int error = errno;
        logPrintf("can't find file \"%s\"\n", path.c_str());
        errno = error;
        return plat::E_FAIL;
    }
    dataFile = file;
    // The name recorded is the path actually opened, which after the case fallback can differ from
    // the one asked for.
    dataFileName = actual;
    return plat::S_OK;
}

int cSysFiles::closeDataFile() {
    // Returns fclose's result, or 0 when nothing is open.
    if (!dataFile) return 0;
    int result = std::fclose(dataFile);
    dataFile = nullptr;
    return result;
}

bool cSysFiles::readString8(std::FILE* file, std::string& out) {
    out.clear();
    if (!file) return false;
    int n = std::fgetc(file);
    // The length byte runs from 0 to 255; the end of the file before it returns false.
    if (n == EOF) return false;
    if (n == 0) return true;
    // Exactly n bytes, line feeds or not: stopping early would misread every later field of the file.
    out.resize(std::size_t(n));
    std::size_t got = std::fread(out.data(), 1, out.size(), file);
    out.resize(got);
    // A short read keeps the bytes that arrived: length 3 followed by "ab" and the end of the file
    // gives "ab" and false.
    return got == std::size_t(n);
}

bool cSysFiles::readString16(std::FILE* file, std::string& out) {
    out.clear();
    if (!file) return false;
    unsigned char length[2];
    if (std::fread(length, 1, 2, file) != 2) return false;
    // Little-endian: bytes 0x2C 0x01 give 0x012C, 300 bytes of text; a file that ends after one
    // length byte returns false with an empty string.
    const std::size_t n = std::size_t(length[0]) | (std::size_t(length[1]) << 8);
    if (n == 0) return true;
    out.resize(n);
    std::size_t got = std::fread(out.data(), 1, n, file);
    out.resize(got);
    return got == n;
}

bool cSysFiles::fileExists(const std::string& path) {
    // A folder counts as existing, which lets createFolder skip a path that is already a folder.
    return plat::fileExists(path) || plat::folderExists(path);
}

bool cSysFiles::fileExists(const char* path) {
    return path && fileExists(std::string(path));
}

void cSysFiles::createFolder(const std::string& path) {
    // Nothing is created when a file of that name exists, and plat::createFolder's result is not
    // passed on.
    if (!fileExists(path)) plat::createFolder(path);
}

void cSysFiles::splitExtension(const std::string& input, std::string& name, std::string& extension) {
    std::size_t dot = input.rfind('.');
    if (dot == std::string::npos) {
        name.clear();
        extension = input;
        return;
    }
    name = input.substr(0, dot);
    extension = input.substr(dot + 1);
}

void cSysFiles::splitFolder(const std::string& input, std::string& folder, std::string& fileName) {
    // Both separators count; a trailing one leaves the file name empty, which makes openDataFile
    // skip its case fallback.
    std::size_t slash = input.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder.clear();
        fileName = input;
        return;
    }
    folder = input.substr(0, slash);
    fileName = input.substr(slash + 1);
}

int listSubfolders(const std::string& folder, const std::string& mask, std::vector<std::string>& out) {
    out.clear();
    const std::string dir = plat::folderString(folder);
    if (!plat::folderExists(dir)) return -1;
    out = plat::listFiles(dir, mask);
    if (!out.empty()) return int(out.size());
    // A search that found only folders (or the folder's own "." entry) found something: 0, not -1.
    bool foundAny = plat::matchesMask(".", mask) || !plat::listFolders(dir, mask).empty();
    return foundAny ? 0 : -1;
}

std::string getLogTimeStamp() {
    // Kept per thread, so each thread falls back to its own last stamp.
    thread_local std::string last = "00:00:00.000";
    timespec now{};
    std::tm local{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &local)) return last;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03u", local.tm_hour, local.tm_min, local.tm_sec,
                  unsigned(now.tv_nsec / 1000000));
    last = stamp;
    return last;
}

std::string getFileTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return "00000000_000000";
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return stamp;
}

void getOsVersionString(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    // A buffer shorter than the text gets it cut by snprintf, and the line feed goes with it.
    std::snprintf(buffer, size, "uname: %s\n", plat::systemLine().c_str());
}

bool isOsVersionAtLeast(int major, int minor, int servicePackMajor) {
    utsname u{};
    // A failing uname gives false.
    if (uname(&u) != 0) return false;
    int version[3] = {0, 0, 0};
    // sscanf takes the leading numbers of the release and leaves missing parts at 0: "6.1"
    // compares as 6.1.0, and any text after the third number is ignored.
    std::sscanf(u.release, "%d.%d.%d", &version[0], &version[1], &version[2]);
    const int wanted[3] = {major, minor, servicePackMajor};
    // The first part that differs decides: release 6.0.0 against a wanted 5.15.0 gives true
    // although 0 is below 15; all three equal also gives true.
    for (int i = 0; i < 3; ++i)
        if (version[i] != wanted[i]) return version[i] > wanted[i];
    return true;
}
