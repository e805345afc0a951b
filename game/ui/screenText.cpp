#include "game/ui/screenText.h"

#include "common/engine/gameD3Dfont.h"

float fontRowHeight(const gameD3Dfont* font) {
    if (!font) return 16.0f;
    float w = 0.0f, h = 0.0f;
    font->GetTextExtent("Wg", w, h);
    return h > 0.0f ? h : 16.0f;
}

std::string withListLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
    }
    return out;
}
