// The option windows of the main menu in the UI textures folder, each in Russian and English: effects
// ("meffect_ru.tga", "meffect_en.tga", 432 x 256), sound ("msound_*.tga", 432 x 256) and video
// ("mvideo_*.tga", 432 x 412). An engraved brass plate on blued steel: the labels of the switches, sliders
// and rows are part of the picture, placed beside the controls the game draws over it.
#include <cairo/cairo.h>

#include <string>

#include "CairoCanvas.h"
#include "Content.h"
#include "UiArt.h"

namespace {

using namespace content::ui;

// The rim gradient runs from kBrassLight at the top-left corner through kBrass to kBrassDark at
// the bottom-right; kBrass also colours the engraved inner line and the title rule.
constexpr Rgb kBrass{0.80, 0.62, 0.28};
constexpr Rgb kBrassLight{0.97, 0.86, 0.55};
constexpr Rgb kBrassDark{0.42, 0.30, 0.11};
constexpr Rgb kLabel{0.93, 0.86, 0.68};
// Every text call passes this face, and cairoTextWidth is measured with it too, so right-aligned
// labels end exactly where asked.
constexpr char kFace[] = "Liberation Serif";

// One label in both languages.
struct Words {
    const char* ru;
    const char* en;
};
const char* pick(const Words& w, bool english) {
    return english ? w.en : w.ru;
}

// The frame, the steel face with its brushing, the engraved inner line and the title with its rule.
void plate(cairo_t* cr, double w, double h, const char* title) {
    // The brass rim is filled first with a half-pixel inset; the steel face is then filled 5 px
    // inside it, leaving about 4.5 px of brass showing round the edge.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(rim, 0, kBrassLight.r, kBrassLight.g, kBrassLight.b);
    cairo_pattern_add_color_stop_rgb(rim, 0.45, kBrass.r, kBrass.g, kBrass.b);
    cairo_pattern_add_color_stop_rgb(rim, 1, kBrassDark.r, kBrassDark.g, kBrassDark.b);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    roundedRect(cr, 5, 5, w - 10, h - 10, 8);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 5, 0, h - 5);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.12, 0.17, 0.23);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.05, 0.07, 0.10);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // A fixed seed gives the brushing the same pattern on every run; each line's alpha comes from
    // bits 16 to 23 of the state, from 0.012 up to 0.032 when those bits are 255.
    unsigned seed = 1904u;
    cairo_set_line_width(cr, 1.0);
    // One hairline every 2 px: on a 256-high plate they run from 7.5 to 249.5, 122 lines; the
    // width of 1.0 set here also serves the inner line and the title rule below.
    for (double y = 7.5; y < h - 6; y += 2.0) {
        seed = seed * 1103515245u + 12345u;
        cairo_move_to(cr, 7, y);
        cairo_line_to(cr, w - 7, y);
        setColour(cr, {0.55, 0.65, 0.75}, 0.012 + 0.02 * double((seed >> 16) & 0xff) / 255.0);
        cairo_stroke(cr);
    }
    roundedRect(cr, 12.5, 12.5, w - 25, h - 25, 5);
    setColour(cr, kBrass, 0.55);
    cairo_stroke(cr);
    // Rivets sit only at the two bottom corners, 22 px in from each edge.
    for (auto [x, y] : {std::pair{22.0, h - 22}, {w - 22, h - 22}})
        rivet(cr, x, y, 3.0);
    // The title, engraved: a dark cut under a light face.
    setColour(cr, {0, 0, 0}, 0.8);
    // The dark copy is drawn one pixel right and down, so after the light copy covers it only a
    // dark edge shows below and to the right.
    content::cairoText(cr, title, 25, 39, 20, kFace, true);
    setColour(cr, kBrassLight);
    content::cairoText(cr, title, 24, 38, 20, kFace, true);
    // A half-pixel y puts the 1 px rule on a single pixel row; it stops 140 px short of the right
    // edge.
    cairo_move_to(cr, 24, 48.5);
    cairo_line_to(cr, w - 140, 48.5);
    setColour(cr, kBrass, 0.8);
    cairo_stroke(cr);
}

// With rightAligned, x is the right end: the width measured at the same size and face is
// subtracted first; the shadow is the same text one pixel right and down.
void label(cairo_t* cr, const char* text, double x, double y, double size = 15, bool rightAligned = false) {
    if (rightAligned) x -= content::cairoTextWidth(cr, text, size, kFace);
    setColour(cr, {0, 0, 0}, 0.75);
    content::cairoText(cr, text, x + 1, y + 1, size, kFace);
    setColour(cr, kLabel);
    content::cairoText(cr, text, x, y, size, kFace);
}

// A sunken slot the game writes a value into, centred on the line the value is drawn at.
void slot(cairo_t* cr, double x0, double x1, double y) {
    // The slot box spans y + 1 to y + 25; fill_preserve keeps the path so the dark fill and its
    // brass outline share it.
    roundedRect(cr, x0, y + 1, x1 - x0, 24, 4);
    setColour(cr, {0.02, 0.03, 0.04}, 0.85);
    cairo_fill_preserve(cr);
    setColour(cr, kBrassDark, 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

bool writeEffects(const std::string& path, bool english) {
    content::CairoCanvas canvas(432, 256);
    cairo_t* cr = canvas.cr();
    plate(cr, 432, 256, english ? "Effects at sea" : "Эффекты на море");
    const Words left[] = {{"Туман", "Fog"},
                          {"Дым и брызги", "Smoke and spray"},
                          {"Отражения", "Reflections"},
                          {"Метки кораблей", "Ship markers"},
                          {"Пробоины", "Shell holes"}};
    const Words right[] = {{"Ударные волны", "Shock waves"},
                           {"Пожары", "Fires"},
                           {"Простые модели", "Simple models"},
                           {"Тени", "Shadows"},
                           {"Контрзатопление", "Counterflooding"}};
    for (int k = 0; k < 5; ++k) {
        // Baselines at 85, 117, 149, 181 and 213; left labels start at x 70 and right labels end
        // at x 360.
        const double y = 64 + 32 * k + 21;
        label(cr, pick(left[k], english), 70, y);
        label(cr, pick(right[k], english), 360, y, 15, true);
    }
    return canvas.saveTga(path);
}

bool writeSound(const std::string& path, bool english) {
    content::CairoCanvas canvas(432, 256);
    cairo_t* cr = canvas.cr();
    plate(cr, 432, 256, english ? "Sound" : "Звук");
    label(cr, english ? "Sound and music on" : "Звук и музыка", 32, 89);
    label(cr, english ? "Effects" : "Эффекты", 32, 161);
    label(cr, english ? "Music" : "Музыка", 32, 205);
    return canvas.saveTga(path);
}

bool writeVideo(const std::string& path, bool english) {
    content::CairoCanvas canvas(432, 412);
    cairo_t* cr = canvas.cr();
    plate(cr, 432, 412, english ? "Video" : "Видео");
    const Words rows[] = {{"Адаптер", "Adapter"},
                          {"Устройство", "Device"},
                          {"Формат", "Format"},
                          {"Экран", "Screen"},
                          {"Разрешение", "Resolution"},
                          {"Частота, Гц", "Refresh, Hz"},
                          {"Синхронизация", "Vertical sync"},
                          {"Сглаживание", "Antialiasing"},
                          {"Качество", "Quality"}};
    // Nine rows 34 px apart from 76, each label baseline 21 px below the row top; the last row
    // starts at 348, so its slot ends at 373 on the 412-high plate.
    for (int r = 0; r < 9; ++r) {
        const double top = 76 + 34 * r;
        label(cr, pick(rows[r], english), 24, top + 21, 14);
        // The fourth row gets the two words of its switch instead of a slot; the sixth and ninth
        // get a short 54 px slot, the others one 182 px wide.
        if (r == 3) {
            label(cr, english ? "full" : "полный", 230, top + 21, 13);
            label(cr, english ? "window" : "окно", 344, top + 21, 13, true);
        } else if (r == 5 || r == 8) {
            slot(cr, 324, 378, top);
        } else {
            slot(cr, 196, 378, top);
        }
    }
    return canvas.saveTga(path);
}

bool writeOptionWindows(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/UI/textures/";
    for (bool english : {false, true}) {
        const std::string lang = english ? "_en.tga" : "_ru.tga";
        // Russian files come first; the short-circuit stops at the first failed write, so no later
        // file is written.
        if (!writeEffects(folder + "meffect" + lang, english) ||
            !writeSound(folder + "msound" + lang, english) || !writeVideo(folder + "mvideo" + lang, english))
            return false;
    }
    return true;
}

content::WriterRegistration reg("option windows", 33, writeOptionWindows);

} // namespace
