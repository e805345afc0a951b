// Reading the UI text table files: "ver<TAB>0", then "id<TAB>text" lines.
#include "common/core/uiTextTable.h"

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "platform/base/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <shared_mutex>

// The loading thread reads texts while the main thread may, in principle, reload them. The table itself
// is a row of the program's global-object unit.
std::shared_mutex textTableMutex;

namespace {

// One whole line without its end; false at the end of the file. Lines of any length are read
// whole, so an over-long line never spills into a bogus next entry.
bool readLine(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back(); // text mode: CR LF arrives as LF
    return any;
}

// The id is the decimal number at the start of the part before the first tab; none gives 0.
std::int32_t parseId(const std::string& part) {
    const char* p = part.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    long long v = std::strtoll(p, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return std::int32_t(v);
}

std::string unescapeLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

const char* getLanguageCode(int language) {
    switch (language) {
    case 0:
        return "RU";
    case 1:
        return "EN";
    default:
        return "UN";
    }
}

namespace {

// The version: decimal digits only (blanks around them allowed), within the int range.
bool parseVersion(const std::string& text, int& version) {
    std::size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    const std::string digits = text.substr(b, e - b + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    version = std::atoi(digits.c_str());
    return true;
}

} // namespace

bool loadTextTableFile(const std::string& requestedPath, uiTextTable& table) {
    table.clear();
    // The name is looked up case-insensitively in its folder, as every other data file is.
    std::string folder, name;
    cSysFiles::splitFolder(requestedPath, folder, name);
    const std::string path =
        folder.empty() ? requestedPath : plat::resolveFile(plat::folderString(folder), name);
    // A missing or wrong table leaves every label blank, so it is an error, not a detail.
    if (!cSysFiles::fileExists(path)) {
        sysFiles.logError("loadTextTable", "CAN'T FIND FILE '%s'\n", path.c_str());
        return false;
    }
    if (plat::FAILED(sysFiles.openDataFile(path, false))) {
        sysFiles.logError("loadTextTable", "CAN'T OPEN FILE '%s'\n", path.c_str());
        sysFiles.logWinError("loadTextTable");
        return false;
    }
    std::FILE* f = sysFiles.getDataFile();
    std::string line;
    bool ok = false;
    if (!readLine(f, line)) {
        sysFiles.logError("loadTextTable", "FILE '%s' EMPTY\n", path.c_str());
    } else if (line.compare(0, 4, "ver\t") != 0) {
        sysFiles.logError("loadTextTable", "FILE '%s' IS NOT VERSIONED\n", path.c_str());
    } else if (int version = -1; !parseVersion(line.substr(4), version)) {
        sysFiles.logError("loadTextTable", "FILE '%s' VERSION '%s' IS NOT A NUMBER\n", path.c_str(),
                          line.substr(4).c_str());
    } else if (version != 0) {
        sysFiles.logError("loadTextTable", "FILE '%s' VERSION %i, BUT MUST BE %i\n", path.c_str(), version,
                          0);
    } else {
        ok = true;
        while (readLine(f, line)) {
            size_t tab = line.find('\t');
            if (tab == std::string::npos) continue; // empty lines and lines without a tab
            table.emplace(parseId(line.substr(0, tab)), unescapeLineFeeds(line.substr(tab + 1)));
        }
    }
    sysFiles.closeDataFile();
    return ok;
}

void loadTextTable() {
    std::string path = sysFiles.dataFolder + "uidata_" + getLanguageCode(uiLanguage) + ".dtt";
    uiTextTable fresh;
    loadTextTableFile(path, fresh);
    std::unique_lock lock(textTableMutex);
    textTable = std::move(fresh);
}

std::string getUIText(const std::int32_t& id) {
    std::shared_lock lock(textTableMutex);
    auto it = textTable.find(id);
    return it == textTable.end() ? std::string() : it->second;
}
