// The Cairo surface of the 2D art generators.
#include "CairoCanvas.h"

#include <cairo/cairo.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Content.h"
#include "platform/font/FontFace.h"

namespace content {

// Creation failures are not checked here. saveTga checks the surface status before anything is
// written.
CairoCanvas::CairoCanvas(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

CairoCanvas::~CairoCanvas() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::string CairoCanvas::bgra() const {
    // Flushing puts all pending drawing into memory. The result is packed row by row from the top,
    // four bytes a pixel, with Cairo's row stride dropped.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::string out(std::size_t(width_) * std::size_t(height_) * 4, '\0');
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Cairo keeps premultiplied native-endian ARGB words; the texture wants straight alpha.
            const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride + x * 4);
            const unsigned a = p >> 24;
            // Unpremultiplies with rounding: a = 128, c = 64 gives (16320 + 64) / 128 = 128. Zero
            // alpha gives zero colour, and results are capped at 255.
            auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
            char* o = &out[(std::size_t(y) * width_ + std::size_t(x)) * 4];
            o[0] = char(un(p & 0xff));
            o[1] = char(un((p >> 8) & 0xff));
            o[2] = char(un((p >> 16) & 0xff));
            o[3] = char(a);
        }
    }
    return out;
}

std::string CairoCanvas::tga() const {
    // The 18-byte header has no ID or colour map, so the pixels start right after it. Width and
    // height are 16-bit little-endian fields.
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = char(width_ & 0xff);
    bytes[13] = char(width_ >> 8);
    bytes[14] = char(height_ & 0xff);
    bytes[15] = char(height_ >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // origin at the top left, 8 alpha bits
    return bytes + bgra();
}

bool CairoCanvas::saveTga(const std::string& path) const {
    // A failed surface is reported on stderr with Cairo's reason, and no file is written.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "content: drawing %s failed: %s\n", path.c_str(),
                     cairo_status_to_string(cairo_surface_status(surface_)));
        return false;
    }
    return writeFile(path, tga());
}

namespace {
void selectFace(cairo_t* cr, double size, const char* face, bool bold, bool italic) {
    cairo_select_font_face(cr, face, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}
} // namespace

double cairoText(cairo_t* cr, const char* utf8, double x, double y, double size, const char* face, bool bold,
                 bool italic) {
    // The text is measured with the same face and size it is drawn with. It starts at (x, y) on
    // the baseline, and the advance returned places the next run.
    selectFace(cr, size, face, bold, italic);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8, &e);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, utf8);
    return e.x_advance;
}

// Measures without drawing; for the same arguments it gives what cairoText would return.
double cairoTextWidth(cairo_t* cr, const char* utf8, double size, const char* face, bool bold, bool italic) {
    selectFace(cr, size, face, bold, italic);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8, &e);
    return e.x_advance;
}

void releaseTextCaches() {
    // Cairo needs all of its objects destroyed before this, so it belongs after every canvas is
    // gone.
    cairo_debug_reset_static_data();
    plat::font::releaseFaceCaches();
}

} // namespace content
