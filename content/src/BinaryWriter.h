// Little-endian byte building for the binary data files the generator writes, with the datafile
// string forms (8-bit and 16-bit lengths) and UTF-8 source texts turned into the game's code page.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/base/CodePage.h"

namespace content {

// Every writer throws std::runtime_error before appending anything, so a refused value leaves
// bytes unchanged.
struct BinaryWriter {
    std::string bytes;

    void u8(unsigned v) {
        if (v > 0xFF) throw std::runtime_error("value " + std::to_string(v) + " does not fit a byte");
        bytes.push_back(char(v));
    }
    void u16(unsigned v) {
        if (v > 0xFFFF) throw std::runtime_error("value " + std::to_string(v) + " does not fit 16 bits");
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char(v >> 8));
    }
    void i16(int v) {
        if (v < -32768 || v > 32767)
            throw std::runtime_error("value " + std::to_string(v) + " does not fit int16");
        // The range is checked first, then the value is taken as two's complement: -1 becomes
        // 0xFFFF and is written FF FF.
        u16(unsigned(std::uint16_t(std::int16_t(v))));
    }
    void u32(std::uint32_t v) {
        // Least significant byte first: 0x12345678 is written 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xFF));
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void f32(double v) {
        // The double is rounded to single precision before its bits are taken.
        const float f = float(v);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void f64(double v) {
        std::uint64_t u;
        // memcpy takes the bit pattern without breaking aliasing rules.
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char((u >> (8 * i)) & 0xFF));
    }
    // Texts of the sources are UTF-8; the files keep them in CP1251.
    void str8(const std::string& utf8) {
        const std::string t = toCodePage(utf8);
        // The limit counts code-page bytes: a Cyrillic letter is two bytes in UTF-8 but one in
        // CP1251. The line-feed ban applies to this 8-bit form only.
        if (t.size() > 255) throw std::runtime_error("text longer than 255 bytes: " + utf8);
        if (t.find('\n') != std::string::npos)
            throw std::runtime_error("short text holds a line feed: " + utf8);
        u8(unsigned(t.size()));
        bytes += t;
    }
    void str16(const std::string& utf8) {
        const std::string t = toCodePage(utf8);
        if (t.size() > 65534) throw std::runtime_error("text longer than 65534 bytes");
        u16(unsigned(t.size()));
        bytes += t;
    }

    static std::string toCodePage(const std::string& utf8) {
        std::string t = plat::utf8ToCp1251(utf8);
        // The round trip must give back the input exactly, so a character the conversion would
        // drop or replace is refused rather than written changed.
        if (plat::cp1251ToUtf8(t) != utf8)
            throw std::runtime_error("text has characters the game's code page lacks: " + utf8);
        if (t.find('\0') != std::string::npos) throw std::runtime_error("text holds a NUL byte");
        return t;
    }
};

} // namespace content
