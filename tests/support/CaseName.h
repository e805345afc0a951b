// A test's name made of a value ("mikasa" of "mikasa.json", a model's stem): letters and digits are kept,
// the rest becomes '_', as GoogleTest wants of a parameterised case's name.
#pragma once
#include <cctype>
#include <string>

namespace testsupport {

inline std::string caseName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

} // namespace testsupport
