// The technical data of every ship type the game has needed so far, loaded on demand and kept by index.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "common/ships/unitTechData.h"

class libUnitTech {
  public:
    // Index of the record of a ship file name ("abc" or "units\abc"); loads and appends it when no
    // record has the key "abc.dtx" (compared exactly). A type that cannot be read is appended at its
    // defaults (empty key) and its index returned; a later request tries again.
    std::int32_t getOrLoad(const std::string& shipFileName);
    // The record at an index; a default record (logged) for an index the library does not hold.
    const unitTechData& get(std::int32_t index) const;
    std::int32_t size() const { return std::int32_t(records.size()); }
    void Clear() { records.clear(); }

  private:
    // A deque: appending never moves the records callers already hold.
    std::deque<unitTechData> records;
};

extern libUnitTech unitTechLib;
