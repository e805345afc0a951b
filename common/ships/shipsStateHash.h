// A hash over the bits of the battle's ships, for checks that two runs of a battle are the same to the bit.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// FNV-1a over the bytes given: one bit anywhere changes it.
class stateBitHash {
  public:
    template <class T> void add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }
    void add(const std::string& s) {
        for (unsigned char b : s)
            value = (value ^ b) * 1099511628211ull;
    }
    std::uint64_t value = 14695981039346656037ull;
};

// The ship count, which slots are active, and every active ship's motion, hull, damage flags and power plant.
void hashShipsState(stateBitHash& h);
