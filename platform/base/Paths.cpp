// Folder helpers on std::filesystem.
#include "platform/base/Paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

std::string folderString(std::string_view folder) {
    // Examples: "a\\b//" becomes "a/b/", and "///" shrinks to "/" and stays "/".
    std::string s(folder);
    std::replace(s.begin(), s.end(), '\\', '/');
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s != "/") s += '/';
    return s;
}

std::string currentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    // When the current folder cannot be read, the relative "./" is returned instead.
    return ec ? std::string("./") : folderString(p.string());
}

std::string programFolder() {
    std::error_code ec;
    // Reads the Linux /proc link to the running executable; where it cannot be read, the current
    // folder stands in.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return currentFolder();
    return folderString(p.parent_path().string());
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool createFolder(const std::string& path) {
    std::error_code ec;
    // The error code is ignored and success is judged by whether the folder exists afterwards, so
    // an existing folder also gives true.
    fs::create_directories(path, ec);
    return folderExists(path);
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.find("..") != std::string_view::npos) return false;
    return name.find('\0') == std::string_view::npos;
}

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A greedy match that backtracks to the last '*': for "a.dtx" against "*.dtx" the star first takes
// nothing, '.' fails against 'a', the star takes one character, and the rest then matches.
bool maskMatch(std::string_view n, std::string_view m) {
    size_t ni = 0, mi = 0, starM = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == '?' || lowerAscii(m[mi]) == lowerAscii(n[ni]))) {
            ++ni;
            ++mi;
        } else if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starN = ni;
        } else if (starM != std::string_view::npos) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    return mi == m.size();
}

std::vector<std::string> list(const std::string& folder, std::string_view mask, bool wantFolders) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // An entry whose type cannot be read counts as a file.
        bool isDir = it->is_directory(ec2);
        if (isDir != wantFolders) continue;
        std::string name = it->path().filename().string();
        if (matchesMask(name, mask)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = compareNoCase(a, b);
        // Names equal apart from case are ordered by their bytes, so "A.dtx" sorts before "a.dtx"
        // and the order never depends on the directory.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}
} // namespace

bool matchesMask(std::string_view name, std::string_view mask) { return maskMatch(name, mask); }

std::vector<std::string> listFiles(const std::string& folder, std::string_view mask) {
    return list(folder, mask, false);
}

std::vector<std::string> listFolders(const std::string& folder, std::string_view mask) {
    return list(folder, mask, true);
}

std::string resolveFile(const std::string& folder, std::string_view name) {
    std::string direct = folder + std::string(name);
    if (fileExists(direct)) return direct;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // The first case-insensitive match in directory order wins; the exact name was already tried
    // above.
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (compareNoCase(entry, name) == 0) return folder + entry;
    }
    // The unchanged path is returned so that the caller's own open fails on the name it asked for.
    return direct;
}

int compareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned, so CP1251 letters (0x80 and up) sort after all ASCII.
        unsigned char ca = static_cast<unsigned char>(lowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // On an equal prefix the shorter name comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

} // namespace plat
