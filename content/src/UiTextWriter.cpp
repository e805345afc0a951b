// The UI text tables uidata_RU.dtt and uidata_EN.dtt, merged from the per-area sources in
// data/uitext/*.tsv ("id<TAB>Russian<TAB>English", UTF-8) and written in CP1251.
#include "Content.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// One parsed row: its Russian and English texts already in CP1251, and where holds "file:line" so
// that a later duplicate id can name the row that first used it.
struct Texts {
    std::string ru, en, where;
};

// Converts, then converts back and compares; any character CP1251 cannot hold makes the round trip
// differ, so the row is rejected instead of written with a substitute.
bool toCp1251(const std::string& utf8, std::string& out, const std::string& where) {
    out = plat::utf8ToCp1251(utf8);
    if (plat::cp1251ToUtf8(out) != utf8) {
        std::fprintf(stderr, "content: %s holds characters the Cyrillic code page lacks\n", where.c_str());
        return false;
    }
    return true;
}

// Adds every row of one source to the shared table; the first bad row stops the whole run by
// returning false.
bool readSource(const std::string& path, std::map<long, Texts>& table) {
    bool ok = true;
    std::string text = content::readFile(path, &ok);
    if (!ok) return false;
    std::string name = std::filesystem::path(path).filename().string();
    size_t start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Lines end in "\n"; a trailing "\r" is dropped so files saved with CRLF endings parse the
        // same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string where = name + ":" + std::to_string(lineNo);
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        // Exactly two tabs are allowed, so a tab inside a text is an error rather than a fourth
        // column.
        if (t2 == std::string::npos || line.find('\t', t2 + 1) != std::string::npos) {
            std::fprintf(stderr, "content: %s needs exactly three tab-separated columns\n", where.c_str());
            return false;
        }
        char* idEnd = nullptr;
        std::string idText = line.substr(0, t1);
        long id = std::strtol(idText.c_str(), &idEnd, 10);
        // The id must be all digits: "12a" leaves idEnd at 'a' and fails, while an empty field
        // fails on its own.
        if (idText.empty() || *idEnd != '\0') {
            std::fprintf(stderr, "content: %s has no numeric id\n", where.c_str());
            return false;
        }
        Texts texts;
        texts.where = where;
        if (!toCp1251(line.substr(t1 + 1, t2 - t1 - 1), texts.ru, where) ||
            !toCp1251(line.substr(t2 + 1), texts.en, where))
            return false;
        // The table spans all sources, so an id may appear only once across every file.
        auto [it, inserted] = table.emplace(id, texts);
        if (!inserted) {
            std::fprintf(stderr, "content: id %ld of %s is already used at %s\n", id, where.c_str(),
                         it->second.where.c_str());
            return false;
        }
    }
    return true;
}

bool writeUiTexts(const content::Context& ctx) {
    namespace fs = std::filesystem;
    std::map<long, Texts> table;
    std::vector<std::string> sources;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ctx.sourceFolder + "uitext", ec))
        if (e.path().extension() == ".tsv") sources.push_back(e.path().string());
    // Sorting fixes the read order, so a duplicate is always reported against the earlier file by
    // name.
    std::sort(sources.begin(), sources.end());
    for (const auto& s : sources)
        if (!readSource(s, table)) return false;

    // Both tables open with a "ver\t0" row; the map then yields the rows in ascending id order. A
    // missing folder leaves ec set, and only this row is written.
    std::string ru = "ver\t0\n", en = "ver\t0\n";
    for (const auto& [id, t] : table) {
        ru += std::to_string(id) + "\t" + t.ru + "\n";
        en += std::to_string(id) + "\t" + t.en + "\n";
    }
    return content::writeFile(ctx.outFolder + "data/uidata_RU.dtt", ru) &&
           content::writeFile(ctx.outFolder + "data/uidata_EN.dtt", en);
}

content::WriterRegistration reg("uitext", 10, writeUiTexts);

} // namespace
