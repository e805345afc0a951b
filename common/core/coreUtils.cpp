// Small free helpers.
#include "common/core/coreUtils.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr float kTwoPi = 6.2831855f;
}

float wrapAngle2Pi(const float& angle, const bool& strict) {
    if (!std::isfinite(angle)) return 0.0f;
    // Values already in range come back unchanged; strict leaves out 2 pi itself.
    if (angle >= 0.0f && (strict ? angle < kTwoPi : angle <= kTwoPi)) return angle;
    float r = std::fmod(angle, kTwoPi);
    // fmod keeps the angle's sign: -1.5708 stays -1.5708, and adding 2 pi gives 4.7124.
    if (angle < 0.0f) r += kTwoPi;
    // Tiny negative angles and negative multiples of 2 pi would land on 2 pi itself.
    if (r >= kTwoPi || r < 0.0f) r = 0.0f;
    return r;
}

void gameTimeToString(std::string& out, const gameDateTime& time) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02i:%02i:%02i", int(time.hour), int(time.minute), int(time.seconds));
    out = buffer;
}

// The copy comes from malloc, so it is released with free; null for null input or a failed
// allocation.
char* strDuplicate(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Roots of x^2 + p x + q = 0, returned as their count: p = -3, q = 2 gives d = 1, first = 2,
// second = 1; a double root fills both.
int solveQuadratic(float& first, float& second, float p, float q) {
    float d = p * p - 4.0f * q;
    if (d < 0.0f) return 0;
    if (d == 0.0f) {
        first = second = -p / 2.0f;
        return 1;
    }
    float s = std::sqrt(d);
    first = (s - p) / 2.0f;
    second = -s / 2.0f - p / 2.0f;
    return 2;
}

// Lines end only at '\r', with "\r\n" taken as one break: "a\r\n\r\nb" gives "a", "", "b", while a
// lone '\n' stays inside its line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string piece;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.push_back(piece);
            piece.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            piece += text[i];
        }
    }
    // A final empty piece is dropped, so a trailing break adds no empty line.
    if (!piece.empty()) lines.push_back(piece);
    return lines;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        // Only the space separates, and runs of spaces give no empty words.
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

void stringOrEmpty(std::string& out, const std::string& value, const char* text) {
    if (text && *text) out = value;
    else out.clear();
}

void replaceInString(std::string& s, const char* what, const char* with) {
    if (!what || !*what) return;
    const size_t whatLen = std::strlen(what);
    const std::string replacement = with ? with : "";
    size_t pos = 0;
    while ((pos = s.find(what, pos, whatLen)) != std::string::npos) {
        s.replace(pos, whatLen, replacement);
        // The search resumes after the inserted text, so what a replacement contains is not
        // replaced again: "a" to "aa" turns "aa" into "aaaa".
        pos += replacement.size();
    }
}

int rfindSubstring(const std::string& s, const char* needle) {
    if (!needle || !*needle) return -1;
    size_t pos = s.rfind(needle);
    // A match at the very start does not count.
    if (pos == std::string::npos || pos == 0) return -1;
    // One-based position: "." in "a.b.c" is found at index 3 and returned as 4.
    return int(pos) + 1;
}

void appendf(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Output longer than 511 characters is cut by vsnprintf.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}
