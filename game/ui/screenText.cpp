/*
 * Lays out menu text in a font: a row height measured from the font, a pass that gives lone
 * carriage returns a following newline, and a word wrapper. wrapToWidth breaks one paragraph at
 * blanks, and splits a word mid-way when it is too wide on its own. wrapLinesToWidth cuts a text
 * at each newline, drops a trailing carriage return from each piece, wraps the piece with
 * wrapToWidth and joins all resulting lines with newlines.
 */
#include "game/ui/screenText.h"

#include "common/engine/gameD3Dfont.h"

float fontRowHeight(const gameD3Dfont* font) {
    if (!font) return 16.0f;
    float w = 0.0f, h = 0.0f;
    // The sample has a capital and a descender, so its height covers a full row; a font that
    // reports zero height falls back to 16 like a missing font.
    font->GetTextExtent("Wg", w, h);
    return h > 0.0f ? h : 16.0f;
}

std::string withListLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Only a carriage return with no newline after it, including one at the very end, gains a
        // newline: "a\rb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
    }
    return out;
}

std::vector<std::string> wrapToWidth(gameD3Dfont* font, const std::string& paragraph, float width) {
    std::vector<std::string> lines;
    auto widthOf = [&](const std::string& text) { return font->GetTextWidth(text.c_str()); };
    // The null check comes first, so widthOf never runs without a font; a paragraph that fits is
    // returned untouched, leading blanks included.
    if (!font || widthOf(paragraph) <= width) {
        lines.push_back(paragraph);
        return lines;
    }
    std::string line;
    auto push = [&] {
        // A word wider than the area never leaves an empty line before it.
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    std::size_t start = 0;
    while (start <= paragraph.size()) {
        std::size_t end = paragraph.find(' ', start);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        // line starts empty, so the first word of a paragraph is stored as " word";
        // wrapLinesToWidth removes that blank.
        if (widthOf(line + " " + word) <= width) {
            line += " " + word;
            continue;
        }
        push();
        // Each piece keeps at least one character even when that character alone is wider than the
        // area, so the loop always shortens the word; the remainder that fits starts the next
        // line.
        while (word.size() > 1 && widthOf(word) > width) {
            std::size_t fits = 1;
            while (fits + 1 < word.size() && widthOf(word.substr(0, fits + 1)) <= width)
                ++fits;
            lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        line = word;
    }
    push();
    return lines;
}

std::string wrapLinesToWidth(gameD3Dfont* font, const std::string& text, float width) {
    std::string out;
    bool any = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        bool first = true;
        for (std::string& line : wrapToWidth(font, paragraph, width)) {
            // Only a paragraph's first line can carry the blank, whether it came from the joining
            // above or from the source text of a paragraph that fit.
            if (first && line.size() > 1 && line[0] == ' ') line.erase(0, 1);
            first = false;
            // Newlines go only between lines, so there is no trailing newline, and an empty
            // paragraph still adds one empty line.
            if (any) out += '\n';
            out += line;
            any = true;
        }
        start = end + 1;
    }
    return out;
}
