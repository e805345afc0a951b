// The look of the interface's generated art: brass rims, dark steel and teak faces, engraved glyphs, in
// the five states of a button (normal, disabled, highlighted, lit, lit and highlighted).
#pragma once

typedef struct _cairo cairo_t;

namespace content::ui {

struct Rgb {
    double r, g, b;
};

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
Rgb mix(Rgb a, Rgb b, double t);

// The states in the order of the atlas cells, top to bottom.
enum class State { Normal, Disabled, Highlighted, Lit, LitHighlighted };
constexpr State kStates[5] = {State::Normal, State::Disabled, State::Highlighted, State::Lit,
                              State::LitHighlighted};

bool isLit(State s);
bool isHighlighted(State s);

// What a glyph is drawn in for a state: its colour and the colour of its engraved shadow.
struct GlyphInk {
    State state;
    Rgb colour;
    Rgb shadow;
};
GlyphInk inkOf(State s);

// A rounded rectangle path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// A 32 x 32 icon plate with its top-left corner at x, y.
void iconPlate(cairo_t* cr, double x, double y, State s);
// A menu plate w x 32 with its top-left corner at x, y (menu states: normal, disabled, highlighted, lit).
void menuPlate(cairo_t* cr, double x, double y, double w, State s);
// A brass rivet head of radius r at x, y.
void rivet(cairo_t* cr, double x, double y, double r);

} // namespace content::ui
