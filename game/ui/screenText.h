// Small text helpers the menu screens share.
#pragma once
#include <string>
#include <vector>

class gameD3Dfont;

// The height of one list row in a font (16 without one).
float fontRowHeight(const gameD3Dfont* font);
// A text whose lines end in "\r" alone, as composed descriptions do, with "\r\n" line ends for the lists.
std::string withListLineEnds(const std::string& text);
// A paragraph broken at blanks into lines no wider than the width in the font; a word wider than the
// width alone is broken where it reaches the edge. Without a font the paragraph is one line.
std::vector<std::string> wrapToWidth(gameD3Dfont* font, const std::string& paragraph, float width);
// A text of lines ("\n" or "\r\n" between them) with each line wrapped as wrapToWidth wraps it, joined
// with "\n" again, without the blank a wrapped paragraph's first line starts with: for text drawn as one
// block, such as a message box's.
std::string wrapLinesToWidth(gameD3Dfont* font, const std::string& text, float width);
