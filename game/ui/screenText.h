// Small text helpers the menu screens share.
#pragma once
#include <string>

class gameD3Dfont;

// The height of one list row in a font (16 without one).
float fontRowHeight(const gameD3Dfont* font);
// A text whose lines end in "\r" alone, as composed descriptions do, with "\r\n" line ends for the lists.
std::string withListLineEnds(const std::string& text);
