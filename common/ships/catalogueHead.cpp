// The catalogue file head, the record prologue and the choice of a text by language.
#include "common/ships/catalogueHead.h"

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/ships/dataFileReader.h"
#include "platform/base/Paths.h"

namespace {
// This string lives for the whole program, so the reference returned for an empty list never
// dangles.
const std::string kNoText;
}

const std::string& pickLanguageText(const std::vector<std::string>& texts, int language) {
    if (texts.empty()) return kNoText;
    // For two texts, language 1 gives the second text, while -1 or 5 gives the first.
    if (language < 0 || std::size_t(language) >= texts.size()) return texts.front();
    return texts[std::size_t(language)];
}

const std::string& pickLanguageText(const std::vector<std::string>& texts) {
    return pickLanguageText(texts, int(uiLanguage));
}

bool readCatalogueHead(dataFileReader& in, catalogueHead& head) {
    in.readU16(head.major, "major");
    in.readU16(head.minor, "minor");
    in.readU8(head.languages, "languages");
    in.readI16(head.count, "record count");
    // The four reads run first and failure is checked once after them. A negative count is then
    // logged and set to 0, and the call still returns true.
    if (in.failed()) return false;
    if (head.count < 0) {
        in.logBadValue("record count", "is negative; no records are read", head.count);
        head.count = 0;
    }
    return true;
}

// The id is read as int16 and widened. If a later language block fails, the blocks already read
// stay appended to texts. When languages is 0, nothing is appended and the call returns true.
bool readCataloguePrologue(dataFileReader& in, std::uint8_t languages, std::int32_t& id,
                           catalogueTexts& texts) {
    std::int16_t fileId = 0;
    if (!in.readI16(fileId, "id")) return false;
    id = fileId;
    for (int l = 0; l < languages; ++l) {
        std::string name, shortName, thirdName, description;
        in.readStr8(name, "name");
        in.readStr8(shortName, "short name");
        in.readStr8(thirdName, "third name");
        in.readStr16(description, "description");
        if (in.failed()) return false;
        texts.names.push_back(std::move(name));
        texts.shortNames.push_back(std::move(shortName));
        texts.thirdNames.push_back(std::move(thirdName));
        texts.descriptions.push_back(std::move(description));
    }
    return true;
}

void refuseUnsafeModelName(dataFileReader& in, const char* field, std::string& name) {
    // An empty name passes, since it means no model; every other name must pass isPlainFileName.
    if (name.empty() || plat::isPlainFileName(name)) return;
    sysFiles.logError(in.tag(), "%s: field \"%s\" (\"%s\") is not a plain file name; it is refused",
                      in.path().c_str(), field, cSysFiles::logText(name).c_str());
    name.clear();
}

bool acceptCatalogueId(dataFileReader& in, std::int32_t id, bool taken) {
    // The negative check comes first, so a negative id is refused with that message whatever taken
    // says.
    if (id < 0) {
        in.logBadValue("id", "is negative; the record is refused", id);
        return false;
    }
    if (taken) {
        in.logBadValue("id", "is taken by an earlier record; this record is refused", id);
        return false;
    }
    return true;
}
