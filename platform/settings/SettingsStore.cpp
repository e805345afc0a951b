// The settings file: "[key]" lines and "name" = type:value lines, in a stable order.
#include "platform/settings/SettingsStore.h"

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat::settings {

namespace {

const char* kHeader = "# Tessarin settings: keys and typed values; written atomically by the programs.\n";

// Bytes below 0x20 and 0x7F become \x with two lowercase hex digits, for example 0x01 becomes
// \x01. Bytes from 0x80 up are written as they are, so multi-byte text passes through unchanged.
void appendQuoted(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at pos; pos moves past the closing quote.
bool readQuoted(std::string_view line, size_t& pos, std::string& out) {
    // The output is appended to, not replaced. A line that ends before the closing quote, or that
    // holds an unknown escape, gives false.
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Exactly two hex digits of either case must follow \x.
            if (pos + 2 > line.size()) return false;
            int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            out += char(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

void skipBlanks(std::string_view line, size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
}

} // namespace

// XDG_CONFIG_HOME is used when it is set and not empty. Otherwise HOME plus "/.config" is used,
// and "." stands in when HOME is unset too.
std::string SettingsStore::defaultFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = folderString(xdg);
    else {
        const char* home = std::getenv("HOME");
        base = folderString(std::string(home && *home ? home : ".") + "/.config");
    }
    return base + "Quillmere/settings.cfg";
}

SettingsStore::SettingsStore(std::string filePath) : filePath(std::move(filePath)) {}

// Turns backslashes into slashes and trims slashes at both ends. For example, "\Video\Display\"
// becomes "Video/Display". Inner repeated slashes are kept.
std::string SettingsStore::NormalizeKey(std::string_view key) {
    std::string k(key);
    for (char& c : k)
        if (c == '\\') c = '/';
    while (!k.empty() && k.back() == '/')
        k.pop_back();
    while (!k.empty() && k.front() == '/')
        k.erase(k.begin());
    return k;
}

// Keys and names come out in the map's order, so saving the same contents twice gives the same
// text. Each key gets its own "[key]" line, even a key with no values.
std::string SettingsStore::Serialize(const KeyMap& keys) {
    std::string out = kHeader;
    for (const auto& [key, values] : keys) {
        out += "\n[";
        out += key;
        out += "]\n";
        for (const auto& [name, v] : values) {
            appendQuoted(out, name);
            out += " = ";
            switch (v.type) {
            case ValueType::Dword:
                out += "dword:" + std::to_string(v.dword);
                break;
            case ValueType::String:
                out += "string:";
                appendQuoted(out, v.bytes);
                break;
            case ValueType::Binary: {
                static const char* hex = "0123456789abcdef";
                out += "binary:";
                for (unsigned char c : v.bytes) {
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
                break;
            }
            }
            out += '\n';
        }
    }
    return out;
}

namespace {

// One "name" = type:value line after its leading blanks; false when it is damaged.
bool parseValueLine(std::string_view line, size_t pos, std::string& name, Value& v) {
    // The name is taken as written; unlike keys, names are not normalized.
    if (!readQuoted(line, pos, name)) return false;
    skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    skipBlanks(line, pos);
    std::string_view rest = line.substr(pos);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    if (rest.substr(0, 6) == "dword:") {
        std::string_view digits = rest.substr(6);
        // Up to 10 digits pass the first check, and the range check then catches values like
        // 4294967296.
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long long n = std::strtoull(std::string(digits).c_str(), nullptr, 10);
        if (n > 0xFFFFFFFFull) return false;
        v.type = ValueType::Dword;
        v.dword = std::uint32_t(n);
        return true;
    }
    if (rest.substr(0, 7) == "string:") {
        size_t p = 7;
        v.type = ValueType::String;
        // The closing quote must end the line once trailing blanks are removed.
        return readQuoted(rest, p, v.bytes) && p == rest.size();
    }
    if (rest.substr(0, 7) == "binary:") {
        std::string_view hex = rest.substr(7);
        // An odd number of digits is refused. "binary:" with nothing after it gives an empty
        // value.
        if (hex.size() % 2 != 0) return false;
        v.type = ValueType::Binary;
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v.bytes += char(hi * 16 + lo);
        }
        return true;
    }
    return false;
}

} // namespace

namespace {

// The key a damaged "[key]" line still names: the text inside the brackets when only the end of the line
// is wrong, the rest of the line when a bracket is lost. Empty when nothing of it can be read.
std::string keyOfDamagedLine(std::string_view line, size_t pos) {
    const bool open = line[pos] == '[';
    if (open) ++pos;
    size_t close = line.find(']', pos);
    if (close == std::string_view::npos) close = line.size();
    std::string_view inside = line.substr(pos, close - pos);
    while (!inside.empty() && (inside.back() == ' ' || inside.back() == '\t'))
        inside.remove_suffix(1);
    for (unsigned char c : inside)
        if (c < 0x20 || c == '"' || c == '[' || c == ']' || (!open && c == '=')) return {};
    return SettingsStore::NormalizeKey(inside);
}

} // namespace

bool SettingsStore::Parse(std::string_view text, KeyMap& keys, int& errorLine,
                          std::vector<int>* damagedLines) {
    keys.clear();
    errorLine = 0;
    if (damagedLines) damagedLines->clear();
    // Editors on other systems may start the file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Every save ends the file with a line end: a last line without one was cut short (a full disk, a
    // crash while copying), and a value cut in the middle of its digits would read as another value.
    const bool cut = !text.empty() && text.back() != '\n';
    std::string currentKey;
    bool haveKey = false;
    int lineNo = 0;
    auto damaged = [&](int at) {
        if (errorLine == 0) errorLine = at;
        if (damagedLines) damagedLines->push_back(at);
    };
    size_t start = 0;
    // The loop runs once past the last '\n', so the empty piece after a final line end is seen as
    // a blank last line and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        const bool last = end == text.size();
        // Removes carriage returns from CRLF files.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size() || line[pos] == '#') {
            if (last) break;
            continue;
        }
        // Example: "[a]\n\"n\" = dword:12" has no final line end. The dword line is taken as cut
        // and skipped, not stored as 12.
        if (last && cut) {
            damaged(lineNo);
            break;
        }
        // A damaged line is skipped; every valid line around it is kept. A damaged key line whose key can
        // still be read keeps the values under it; under one that cannot, they have no key to go to.
        const size_t close = line.rfind(']');
        // A key line either starts with '[' or, having lost its opening bracket, ends with ']'
        // without starting with a quote. Example: "[video] x" is damaged but keeps the key
        // "video", and so does "video]".
        if (line[pos] == '[' || (line[pos] != '"' && close == line.size() - 1)) {
            size_t after = close == std::string_view::npos ? line.size() : close + 1;
            skipBlanks(line, after);
            std::string key = line[pos] != '[' || close == std::string_view::npos || close < pos
                                  ? std::string()
                                  : NormalizeKey(line.substr(pos + 1, close - pos - 1));
            if (key.empty() || after != line.size()) {
                damaged(lineNo);
                key = keyOfDamagedLine(line, pos);
            }
            haveKey = !key.empty();
            if (haveKey) {
                currentKey = std::move(key);
                // Creates the key even when no value follows, so an empty section survives a round
                // trip.
                keys[currentKey];
            }
        } else {
            std::string name;
            Value v;
            // A value line with no readable key above it is counted as damaged and dropped.
            if (haveKey && parseValueLine(line, pos, name, v))
                keys[currentKey][name] = std::move(v);
            else
                damaged(lineNo);
        }
        if (last) break;
    }
    // errorLine holds the first damaged line, so success means no line was skipped.
    return errorLine == 0;
}

bool SettingsStore::ReadFile(KeyMap& into, bool* damaged) const {
    into.clear();
    if (damaged) *damaged = false;
    std::ifstream in(filePath, std::ios::binary);
    // A missing file is not an error: the store starts empty and the first save creates the file.
    if (!in) return true; // no file yet: an empty store
    std::stringstream ss;
    ss << in.rdbuf();
    int errorLine = 0;
    std::vector<int> lines;
    if (!Parse(ss.str(), into, errorLine, &lines)) {
        if (damaged) *damaged = true;
        std::string list;
        // Lists at most ten line numbers, then adds ", ..." when there are more.
        for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
            list += (i ? ", " : "") + std::to_string(lines[i]);
        if (lines.size() > 10) list += ", ...";
        // Every save reads the file again; once a run is enough to say it.
        if (!damageLogged)
            logLine("settings: %s is damaged: %zu line(s) skipped (line %s); every other value is kept",
                    filePath.c_str(), lines.size(), list.c_str());
        damageLogged = true;
        return false;
    }
    return true;
}

// A damaged file is copied aside before a save replaces it, so that what could not be read is not lost.
void SettingsStore::KeepDamagedCopy() const {
    std::string copy = filePath + ".damaged";
    // Tries ".damaged", then ".damaged1" up to ".damaged999". If all of them exist, the copy onto
    // the last one fails and the failure is logged.
    for (int i = 1; i < 1000 && std::filesystem::exists(copy); ++i)
        copy = filePath + ".damaged" + std::to_string(i);
    std::error_code ec;
    std::filesystem::copy_file(filePath, copy, ec);
    if (ec)
        logLine("settings: the damaged %s could not be kept as %s: %s", filePath.c_str(), copy.c_str(),
                ec.message().c_str());
    else
        logLine("settings: the damaged %s is kept as %s before it is saved again", filePath.c_str(),
                copy.c_str());
}

bool SettingsStore::Open() {
    std::string folder = std::filesystem::path(filePath).parent_path().string();
    // Without the folder, opened stays false, so every later Save returns false at once.
    if (!folder.empty() && !createFolder(folder)) {
        logLine("settings: the folder %s cannot be created; settings will not be stored", folder.c_str());
        opened = false;
        return false;
    }
    // A damaged file still loads every valid line, and its result is not needed here.
    ReadFile(keys);
    opened = true;
    return true;
}

bool SettingsStore::KeyExists(std::string_view key) const {
    return keys.count(NormalizeKey(key)) != 0;
}

bool SettingsStore::CreateKey(std::string_view key) {
    std::string k = NormalizeKey(key);
    // A key that normalizes to empty, such as "/" or "", is refused.
    if (k.empty()) return false;
    // An existing key needs no change to be recorded, so nothing is saved.
    if (keys.count(k)) return true;
    keys[k];
    pending.push_back({k, "", std::nullopt, true});
    return Changed();
}

std::optional<Value> SettingsStore::GetValue(std::string_view key, std::string_view name) const {
    auto k = keys.find(NormalizeKey(key));
    if (k == keys.end()) return std::nullopt;
    auto v = k->second.find(std::string(name));
    if (v == k->second.end()) return std::nullopt;
    // Returns a copy, so later changes to the store do not reach the caller.
    return v->second;
}

std::optional<std::uint32_t> SettingsStore::GetDword(std::string_view key, std::string_view name) const {
    auto v = GetValue(key, name);
    if (!v || v->type != ValueType::Dword) return std::nullopt;
    return v->dword;
}

std::optional<std::string> SettingsStore::GetString(std::string_view key, std::string_view name) const {
    auto v = GetValue(key, name);
    if (!v || v->type != ValueType::String) return std::nullopt;
    return v->bytes;
}

std::optional<std::string> SettingsStore::GetBinary(std::string_view key, std::string_view name) const {
    auto v = GetValue(key, name);
    if (!v || v->type != ValueType::Binary) return std::nullopt;
    return v->bytes;
}

bool SettingsStore::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
    Value v;
    v.type = ValueType::Dword;
    v.dword = value;
    std::string k = NormalizeKey(key);
    // The change goes into memory and into pending. Save later replays pending over what is on
    // disk, so other programs' changes to other values survive.
    keys[k][std::string(name)] = v;
    pending.push_back({k, std::string(name), v});
    return Changed();
}

bool SettingsStore::SetString(std::string_view key, std::string_view name, std::string_view value) {
    Value v;
    v.type = ValueType::String;
    v.bytes = std::string(value);
    std::string k = NormalizeKey(key);
    keys[k][std::string(name)] = v;
    pending.push_back({k, std::string(name), v});
    return Changed();
}

bool SettingsStore::SetBinary(std::string_view key, std::string_view name, const void* data,
                              std::size_t size) {
    Value v;
    v.type = ValueType::Binary;
    v.bytes.assign(static_cast<const char*>(data), size);
    std::string k = NormalizeKey(key);
    keys[k][std::string(name)] = v;
    pending.push_back({k, std::string(name), v});
    return Changed();
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
    std::string k = NormalizeKey(key);
    auto it = keys.find(k);
    // Returns false without saving when the key or the value is absent.
    if (it == keys.end() || !it->second.erase(std::string(name))) return false;
    pending.push_back({k, std::string(name), std::nullopt});
    return Changed();
}

void SettingsStore::BeginBatch() {
    // Nested batches count up. Only the outermost EndBatch saves.
    ++batchDepth;
}

bool SettingsStore::EndBatch() {
    if (batchDepth > 0) --batchDepth;
    // An EndBatch without a matching BeginBatch still saves, since the depth stays at zero.
    return batchDepth == 0 ? Save() : true;
}

bool SettingsStore::Changed() {
    // Inside a batch, a change only reports success, and the save happens at the outermost
    // EndBatch.
    return batchDepth > 0 ? true : Save();
}

namespace {

// The game and both viewers share the file: their saves take turns through an exclusive lock on
// "<file>.lock", so one save's read, merge and rename never interleave with another's. The lock goes
// with the process, so a save killed midway holds up nobody.
class SaveLock {
  public:
    explicit SaveLock(const std::string& path) {
        // When the lock file cannot be opened or locked, held() is false and the save goes on
        // without it.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        // A lock wait interrupted by a signal is retried. Any other error gives up the lock.
        while (flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                ::close(fd);
                fd = -1;
                return;
            }
    }
    ~SaveLock() {
        if (fd >= 0) ::close(fd);
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    bool held() const { return fd >= 0; }

  private:
    int fd = -1;
};

// Temporary files of saves that died before their rename. Under the lock no other save is between its
// write and its rename, so every temporary but our own is such a leftover.
void removeOldTemporaries(const std::string& filePath, const std::string& ours) {
    const std::filesystem::path file(filePath);
    const std::string prefix = file.filename().string() + ".tmp";
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        if (e.path().string() == ours) continue;
        std::error_code ignored;
        // Failures to remove a file are ignored, and only removals that succeed are logged.
        if (std::filesystem::remove(e.path(), ignored))
            logLine("settings: the temporary %s of an unfinished save is removed", e.path().string().c_str());
    }
}

} // namespace

bool SettingsStore::Save() {
    // Nothing is written before Open has succeeded.
    if (!opened) return false;
    const SaveLock lock(filePath + ".lock");
    if (!lock.held() && !lockFailureLogged) {
        logLine("settings: %s.lock cannot be taken; saves of other programs may cross this one",
                filePath.c_str());
        lockFailureLogged = true;
    }
    // The process id keeps each program's temporary file name apart.
    std::string temp = filePath + ".tmp" + std::to_string(getpid());
    if (lock.held()) removeOldTemporaries(filePath, temp);
    // Take what is on disk now and lay our own changes over it.
    KeyMap merged;
    bool damaged = false;
    ReadFile(merged, &damaged);
    if (damaged) KeepDamagedCopy();
    // Changes replay in the order they were made, so the last change to a name wins. Deleting from
    // a key that is no longer on disk leaves the merged map as it is.
    for (const Change& c : pending) {
        if (c.keyOnly)
            merged[c.key];
        else if (c.value)
            merged[c.key][c.name] = *c.value;
        else if (merged.count(c.key))
            merged[c.key].erase(c.name);
    }
    std::string text = Serialize(merged);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        logLine("settings: %s cannot be written", temp.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fflush(f) == 0) && ok;
    // The data must reach the disk before the rename. Otherwise a crash could leave the new name
    // pointing at an empty or partial file.
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        logLine("settings: writing %s failed; the old settings are kept", temp.c_str());
        std::remove(temp.c_str());
        return false;
    }
    // When crashBeforeRename is set, Save stops with the temporary written but not renamed, as a
    // save that died at that point would leave it.
    if (crashBeforeRename) return false;
    // The rename replaces the file in one step, so readers see either the old text or the new one.
    if (std::rename(temp.c_str(), filePath.c_str()) != 0) {
        logLine("settings: %s cannot replace %s; the old settings are kept", temp.c_str(), filePath.c_str());
        std::remove(temp.c_str());
        return false;
    }
    // Only a completed save replaces the memory copy and clears pending. After a failure the
    // changes stay pending and are replayed by the next save.
    keys = std::move(merged);
    pending.clear();
    return true;
}

SettingsStore& settingsStore() {
    // The static is made once even when several threads arrive at the same time.
    static SettingsStore store(SettingsStore::defaultFilePath());
    static std::once_flag once;
    // Open runs once, on the first call.
    std::call_once(once, [] { store.Open(); });
    return store;
}

} // namespace plat::settings
