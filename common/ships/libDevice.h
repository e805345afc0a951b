// The device catalogue: the small equipment ship data refers to by id (boats, rangefinders, searchlights,
// steering wheels, engine telegraphs, pumps, compasses, steam launches), read from "devices.dat".
#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/ships/catalogueHead.h"

struct deviceRec {
    std::uint8_t kind = 255;         // 0 lifeboat ... 7 steam launch
    std::uint8_t trailingByte = 255; // rangefinders: crew post 40 when 2 or more, else 39
    std::uint8_t secondByte = 0;
    std::int32_t id = -1;
    std::uint32_t values[4] = {0, 0, 0, 0}; // carried as read
    float subKind = 0.0f;                   // a whole number; the rangefinder kind for rangefinders
    std::string modelName;
    std::vector<std::string> names;
    std::vector<std::string> shortNames;
    std::vector<std::string> thirdNames;
    std::vector<std::string> descriptions;

    // Texts in the UI language (the first language when the file has none for it).
    const std::string& name() const { return pickLanguageText(names); }
    const std::string& shortName() const { return pickLanguageText(shortNames); }
    const std::string& description() const { return pickLanguageText(descriptions); }
};

class libDevice {
  public:
    // Reads "devices.dat" of the data folder. False when the file is missing or cut short; a cut
    // file keeps the records read whole before the cut.
    bool LoadDevices();
    // Reads a catalogue file at a given path (the game reads the data folder's).
    bool LoadDevices(const std::string& path);
    // The record of an id; an id without a record gives the first record, and an empty catalogue a
    // default record (kind 255, id -1). Both are logged once per id.
    const deviceRec& getDevice(std::uint32_t id) const;
    // The name of the record's kind in the UI language, "undefined" for kinds above 7.
    static const char* kindName(const deviceRec& rec);
    void Clear();

    std::int32_t minor = 0;
    std::int32_t major = 0;
    // Position of each id's record; -1 where no record has that id.
    std::vector<std::int32_t> indexTable;
    std::uint32_t indexLength = 0;
    std::int32_t recordCount = 0;
    std::vector<deviceRec> records;

  private:
    void logMissing(std::uint32_t id, const char* what) const;
    mutable std::mutex missingLock;
    mutable std::set<std::uint32_t> missingLogged;
};

extern libDevice deviceLib;
