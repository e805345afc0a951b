// Small free helpers used across the game: angles, the battle-time text, a quadratic solver,
// and string splitting and replacing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A date-time as the battle calendar keeps it.
struct gameDateTime {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float seconds = 0.0f;
};

// An angle in [0, 2 pi) with the strict flag, in [0, 2 pi] without it; angles already in range
// come back unchanged.
float wrapAngle2Pi(const float& angle, const bool& strict);

// "%02i:%02i:%02i": hour, minute and the seconds cut to an integer.
void gameTimeToString(std::string& out, const gameDateTime& time);

// A heap copy the caller frees with free(); null for null or when memory runs out.
char* strDuplicate(const char* text);

// Real roots of x^2 + p x + q = 0; the outputs are left alone when there are none.
int solveQuadratic(float& first, float& second, float p, float q);

// Splits at carriage returns (CR LF counts as one); a lone line feed does not split.
std::vector<std::string> splitLines(const std::string& text);
// The runs of characters between blanks.
std::vector<std::string> splitWords(const std::string& text);

void stringOrEmpty(std::string& out, const std::string& value, const char* text);
// Replaces every occurrence; a null or empty replacement removes them.
void replaceInString(std::string& s, const char* what, const char* with);
// One past the start of the last occurrence found from position 1 on; -1 when none.
int rfindSubstring(const std::string& s, const char* needle);

// Appends printf-style formatted text (at most 511 characters) to a string.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
