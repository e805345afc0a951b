// The head and record prologue shared by the four catalogue files, and the choice of a text by language.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class dataFileReader;

// Catalogue file head: uint16 major, uint16 minor, uint8 L (languages), int16 N (records).
struct catalogueHead {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t languages = 0;
    std::int16_t count = 0;
};

// The texts every catalogue record starts with, one element per language (0 Russian, 1 English).
struct catalogueTexts {
    std::vector<std::string> names;
    std::vector<std::string> shortNames;
    std::vector<std::string> thirdNames;
    std::vector<std::string> descriptions;
};

// The element of the UI language; the first element when the file carries no text for that
// language, an empty text when it carries none at all.
const std::string& pickLanguageText(const std::vector<std::string>& texts);
const std::string& pickLanguageText(const std::vector<std::string>& texts, int language);

// Reads the head; false when the file is cut short. A negative record count is logged and read as 0.
bool readCatalogueHead(dataFileReader& in, catalogueHead& head);
// Reads the id and the L language blocks into texts (appending); false when the file is cut short.
bool readCataloguePrologue(dataFileReader& in, std::uint8_t languages, std::int32_t& id,
                           catalogueTexts& texts);

// The one rule for ids of every catalogue: a negative id, or one an earlier record of the same file
// already has, refuses the record (logged); the first record of an id is the one kept.
bool acceptCatalogueId(dataFileReader& in, std::int32_t id, bool taken);

// Names that become paths of model files must name a file of their folder: a name with a
// separator or ".." is logged and replaced by an empty name (no model).
void refuseUnsafeModelName(dataFileReader& in, const char* field, std::string& name);
