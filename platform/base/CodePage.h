// The Windows Cyrillic code page (CP1251) the program keeps its texts in, and its edges to Unicode.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Unicode code point of a CP1251 byte; the one unassigned byte (0x98) maps to U+FFFD.
char32_t cp1251ToUnicode(unsigned char c);
// CP1251 byte of a code point, or -1 when the code page has none.
int unicodeToCp1251(char32_t cp);

std::string cp1251ToUtf8(std::string_view text);
// Characters the code page lacks and malformed UTF-8 become '?'.
std::string utf8ToCp1251(std::string_view text);

} // namespace plat
