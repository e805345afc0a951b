// The device catalogue "devices.dat" and its lookups by id.
#include "common/ships/libDevice.h"

#include <new>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "common/ships/dataFileReader.h"
#include "platform/base/CodePage.h"

namespace {
const char* kTag = "libDevice::LoadDevices";

// Device ids are int16 in the file; the index table never grows past this.
constexpr std::uint32_t kIdLimit = 32768;

// Reads one record's fields in file order after the id and texts. It returns false when the
// prologue fails or when any field read leaves the reader failed, and the caller takes that as the
// end of the file.
bool readDevice(dataFileReader& in, std::uint8_t languages, deviceRec& rec) {
    catalogueTexts texts;
    if (!readCataloguePrologue(in, languages, rec.id, texts)) return false;
    rec.names = std::move(texts.names);
    rec.shortNames = std::move(texts.shortNames);
    rec.thirdNames = std::move(texts.thirdNames);
    rec.descriptions = std::move(texts.descriptions);
    in.readU8(rec.kind, "kind");
    in.readU8(rec.secondByte, "second byte");
    for (auto& v : rec.values)
        in.readU32(v, "value");
    in.readF32(rec.subKind, "sub-kind");
    in.readU8(rec.trailingByte, "trailing byte");
    in.readStr8(rec.modelName, "model name");
    if (in.failed()) return false;
    refuseUnsafeModelName(in, "model name", rec.modelName);
    return true;
}
} // namespace

bool libDevice::LoadDevices() {
    return LoadDevices(sysFiles.dataFolder + "devices.dat");
}

bool libDevice::LoadDevices(const std::string& path) {
    dataFileReader in(kTag);
    if (!in.open(path)) {
        sysFiles.logWinError(kTag);
        return false;
    }
    catalogueHead head;
    if (!readCatalogueHead(in, head)) {
        sysFiles.logError(kTag, "%s: no catalogue head; the device catalogue stays as it was", path.c_str());
        return false;
    }
    major = head.major;
    minor = head.minor;
    sysFiles.logPrintf("version of devices datafile:\t%d.%d\n", int(head.major), int(head.minor));

    std::vector<deviceRec> loaded;
    loaded.reserve(std::size_t(head.count));
    std::set<std::int32_t> ids;
    for (int i = 0; i < head.count; ++i) {
        deviceRec rec;
        // A failed read ends the loop. The records kept so far stay, and complete below turns
        // false.
        if (!readDevice(in, head.languages, rec)) break;
        // A negative id would ask for an index of thousands of millions of entries; a repeated one is
        // refused as in every catalogue, so the first record of an id is the one found.
        if (!acceptCatalogueId(in, rec.id, ids.count(rec.id) != 0)) continue;
        ids.insert(rec.id);
        loaded.push_back(std::move(rec));
    }
    const bool complete = !in.failed();
    in.close();
    if (!complete)
        sysFiles.logError(kTag, "%s: cut short; %d of %d records kept", path.c_str(), int(loaded.size()),
                          int(head.count));

    // The old catalogue is replaced only here, once the file has opened and had a head. A cut file
    // still replaces it, with the records read whole.
    records = std::move(loaded);
    recordCount = std::int32_t(records.size());
    {
        std::lock_guard<std::mutex> lock(missingLock);
        // Ids logged as missing against the old catalogue are forgotten, so a lookup that fails
        // against the new one logs again.
        missingLogged.clear();
    }

    std::uint32_t largest = 0;
    for (const auto& r : records)
        largest = std::max(largest, std::uint32_t(r.id));
    // One entry per id from 0 to the largest: ids 0, 5 and 9 give a table of 10 entries, 7 of them
    // at -1.
    std::uint32_t length = std::max<std::uint32_t>(largest + 1, std::uint32_t(records.size()));
    indexTable.clear();
    indexLength = 0;
    try {
        // The table is capped at kIdLimit entries whatever the largest id.
        indexTable.assign(std::min(length, kIdLimit), -1);
    } catch (const std::bad_alloc&) {
        sysFiles.logPrintf("ERROR memory allocation for Device indices table\n");
        // The records stay loaded but the index is empty, so every getDevice then falls back to
        // the first record.
        return false;
    }
    indexLength = std::uint32_t(indexTable.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        indexTable[std::size_t(records[i].id)] = std::int32_t(i);
    return complete;
}

void libDevice::logMissing(std::uint32_t id, const char* what) const {
    std::lock_guard<std::mutex> lock(missingLock);
    // insert reports false for an id already in the set, so each id is logged once until the next
    // load.
    if (!missingLogged.insert(id).second) return;
    sysFiles.logError("libDevice::getDevice", "device id %d: %s", int(std::int32_t(id)), what);
}

const deviceRec& libDevice::getDevice(std::uint32_t id) const {
    // A static record, so the returned reference stays valid for the program's life.
    static const deviceRec kNoDevice;
    if (records.empty()) {
        logMissing(id, "the device catalogue is empty; a default record is used");
        return kNoDevice;
    }
    // An id past the table, or one whose entry is -1, falls through to the first record.
    if (id < indexLength) {
        const std::int32_t pos = indexTable[id];
        if (pos >= 0 && pos < std::int32_t(records.size())) return records[std::size_t(pos)];
    }
    logMissing(id, "no such device; the first record is used");
    return records.front();
}

const char* libDevice::kindName(const deviceRec& rec) {
    static const char* const kEnglish[] = {"lifeboat",         "rangefinder", "searchlight", "drivewheel",
                                           "engine telegraph", "water pump",  "compass",     "steam launch"};
    static const char* const kRussianUtf8[] = {"шлюпка",       "дальномер", "прожектор", "штурвал",
                                               "маш.телеграф", "насос",     "компас",    "паровой катер"};
    // The Russian names are kept in the code page of the program's texts.
    static const std::vector<std::string> kRussian = [] {
        std::vector<std::string> v;
        for (const char* s : kRussianUtf8)
            v.push_back(plat::utf8ToCp1251(s));
        v.push_back(plat::utf8ToCp1251("не определено"));
        return v;
    }();
    // Any nonzero UI language takes the English names; 0 takes the Russian ones.
    const bool english = uiLanguage != 0;
    // kRussian holds the eight kind names and then the undefined text at index 8.
    if (rec.kind < 8) return english ? kEnglish[rec.kind] : kRussian[rec.kind].c_str();
    return english ? "undefined" : kRussian[8].c_str();
}

void libDevice::Clear() {
    records.clear();
    // shrink_to_fit gives the storage back. The versions and the set of logged ids are left as
    // they are.
    records.shrink_to_fit();
    indexTable.clear();
    indexTable.shrink_to_fit();
    recordCount = 0;
    indexLength = 0;
}
