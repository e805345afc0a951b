// A Cairo drawing surface for the generated 2D art (screens, atlases, gauges), written out as a 32-bit
// TGA with straight alpha, rows from the top, as the texture library reads interface pictures.
#pragma once
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace content {

class CairoCanvas {
  public:
    CairoCanvas(int width, int height);
    ~CairoCanvas();
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The picture as an uncompressed 32-bit TGA (straight alpha, top-left origin).
    std::string tga() const;
    // Straight-alpha B, G, R, A bytes, rows from the top (for DDS writers).
    std::string bgra() const;
    // Writes tga() to the path; false with a message on failure.
    bool saveTga(const std::string& path) const;

  private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Text in a named face ("Liberation Serif", "Liberation Sans"), UTF-8, its left end of the base line at
// (x, y); size in pixels. Returns the advance width.
double cairoText(cairo_t* cr, const char* utf8, double x, double y, double size, const char* face = "Liberation Serif",
                 bool bold = false, bool italic = false);
// The advance width of a text as cairoText would draw it.
double cairoTextWidth(cairo_t* cr, const char* utf8, double size, const char* face = "Liberation Serif",
                      bool bold = false, bool italic = false);

// Lets go of the font caches text drawing filled (Cairo's and the font configuration's), once no canvas is
// left; the generator calls it before it ends, so the leak checker sees nothing held.
void releaseTextCaches();

} // namespace content
