// The unit tech library: ship types loaded on demand, kept in load order.
#include "common/ships/libUnitTech.h"

#include "common/core/cSysFiles.h"

std::int32_t libUnitTech::getOrLoad(const std::string& shipFileName) {
    // Keys are compared as whole strings in a linear search, so the cost grows with the number of
    // types loaded.
    const std::string key = unitTechData::baseName(shipFileName) + ".dtx";
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].fileName == key) return std::int32_t(i);
    // The record is appended before it loads, so the returned index is its position whether or not
    // LoadData succeeds.
    records.emplace_back();
    records.back().LoadData(shipFileName);
    return std::int32_t(records.size() - 1);
}

const unitTechData& libUnitTech::get(std::int32_t index) const {
    static const unitTechData kNoType;
    if (index >= 0 && std::size_t(index) < records.size()) return records[std::size_t(index)];
    sysFiles.logError("libUnitTech::get", "no ship type at index %d; a default record is used", int(index));
    return kNoType;
}
