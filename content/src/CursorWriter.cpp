// The five mouse cursors of the cursor folder (".cur", and ".ani" for the busy cursor) and the window
// icon, drawn from simple shapes with soft edges and written in the ICO-style and RIFF ACON formats.
#include "Content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pixels are packed 0xAARRGGBB, with size × size entries row by row. The hot spot is used only by
// cursor directories.
struct Picture {
    int size = 32;
    int hotX = 0, hotY = 0;
    std::vector<std::uint32_t> argb; // row 0 at the top
};

constexpr double kPi = 3.14159265358979323846;

// A shape gives the colour of a point (x, y in picture pixels) or 0 for nothing; 4 x 4 samples per pixel
// give the edges their softness.
using Shape = std::function<std::uint32_t(double x, double y)>;

// Each pixel averages 16 samples. Alpha is their mean, while colour is weighted by each sample's
// alpha so transparent samples don't darken the edges. For example, 8 opaque white samples give
// alpha lround(8/16 × 255) = 128 and red 8 × 255 / 8 = 255. A pixel whose samples are all
// transparent stays 0.
Picture draw(int size, int hotX, int hotY, const Shape& shape) {
    Picture p;
    p.size = size;
    p.hotX = hotX;
    p.hotY = hotY;
    p.argb.resize(std::size_t(size) * std::size_t(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const std::uint32_t c = shape(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0);
                    const double ca = double(c >> 24) / 255.0;
                    a += ca;
                    r += ca * double((c >> 16) & 0xFF);
                    g += ca * double((c >> 8) & 0xFF);
                    b += ca * double(c & 0xFF);
                }
            }
            std::uint32_t out = 0;
            if (a > 0) {
                out = (std::uint32_t(std::lround(a / 16.0 * 255.0)) << 24) |
                      (std::uint32_t(std::lround(r / a)) << 16) | (std::uint32_t(std::lround(g / a)) << 8) |
                      std::uint32_t(std::lround(b / a));
            }
            p.argb[std::size_t(y) * std::size_t(size) + std::size_t(x)] = out;
        }
    }
    return p;
}

// Little-endian byte writers; put32 writes the low half first.
void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A 32-bit picture with its 1-bit mask (set where the picture is fully transparent), rows bottom-up.
std::string dib(const Picture& p) {
    std::string s;
    put32(s, 40);
    put32(s, std::uint32_t(p.size));
    put32(s, std::uint32_t(p.size * 2));
    put16(s, 1);
    put16(s, 32);
    put32(s, 0);
    const std::uint32_t maskStride = std::uint32_t((p.size + 31) / 32 * 4);
    put32(s, std::uint32_t(p.size * p.size * 4) + maskStride * std::uint32_t(p.size));
    put32(s, 0);
    put32(s, 0);
    put32(s, 0);
    put32(s, 0);
    for (int y = p.size - 1; y >= 0; --y)
        for (int x = 0; x < p.size; ++x)
            put32(s, p.argb[std::size_t(y) * std::size_t(p.size) + std::size_t(x)]);
    for (int y = p.size - 1; y >= 0; --y) {
        std::string row(maskStride, '\0');
        for (int x = 0; x < p.size; ++x)
            if ((p.argb[std::size_t(y) * std::size_t(p.size) + std::size_t(x)] >> 24) == 0)
                row[std::size_t(x / 8)] = char(std::uint8_t(row[std::size_t(x / 8)]) | (0x80 >> (x % 8)));
        s += row;
    }
    return s;
}

// type 2: cursor (hot spots in the directory), type 1: icon.
std::string iconFile(int type, const std::vector<Picture>& pictures) {
    std::string s;
    put16(s, 0);
    put16(s, std::uint32_t(type));
    put16(s, std::uint32_t(pictures.size()));
    std::vector<std::string> bodies;
    for (const auto& p : pictures)
        bodies.push_back(dib(p));
    std::uint32_t offset = std::uint32_t(6 + 16 * pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        s += char(p.size >= 256 ? 0 : p.size);
        s += char(p.size >= 256 ? 0 : p.size);
        s += char(0);
        s += char(0);
        put16(s, type == 2 ? std::uint32_t(p.hotX) : 1);
        put16(s, type == 2 ? std::uint32_t(p.hotY) : 32);
        put32(s, std::uint32_t(bodies[i].size()));
        put32(s, offset);
        offset += std::uint32_t(bodies[i].size());
    }
    for (const auto& b : bodies)
        s += b;
    return s;
}

// The size field counts only the body; an odd-length body gets one pad byte so the next chunk
// starts on an even offset.
std::string chunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    put32(s, std::uint32_t(body.size()));
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}

// An animated cursor: every frame shown for the same number of jiffies (1/60 s).
std::string aniFile(const std::vector<Picture>& frames, std::uint32_t jiffies) {
    std::string header;
    put32(header, 36);
    put32(header, std::uint32_t(frames.size()));
    put32(header, std::uint32_t(frames.size()));
    put32(header, std::uint32_t(frames[0].size));
    put32(header, std::uint32_t(frames[0].size));
    put32(header, 32);
    put32(header, 1);
    put32(header, jiffies);
    put32(header, 1); // frames are icon files
    std::string list = "fram";
    for (const auto& f : frames)
        list += chunk("icon", iconFile(2, {f}));
    std::string body = "ACON" + chunk("anih", header) + chunk("LIST", list);
    return chunk("RIFF", body);
}

constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Inside test of a polygon by crossings.
bool inPolygon(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    // Crossing test: each edge that straddles the horizontal line through y and crosses it to the
    // right of x flips the result. The straddle test skips horizontal edges, so the division never
    // has a zero divisor.
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Returns the distance to the nearest edge, with the projection onto each segment clamped to its
// ends.
double distanceToPolygonEdge(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    double best = 1e9;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [ax, ay] = poly[j];
        const auto [bx, by] = poly[i];
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
}

// The hot spot is the tip at (1, 1). Points within 1.2 px of the outline are black, the rest of
// the inside is white.
Picture arrowCursor() {
    const std::vector<std::pair<double, double>> arrow = {{1, 1},     {1, 23},  {6.5, 18}, {10.5, 27},
                                                          {14, 25.5}, {10, 17}, {17, 17}};
    return draw(32, 1, 1, [&](double x, double y) -> std::uint32_t {
        if (!inPolygon(arrow, x, y)) return 0;
        return distanceToPolygonEdge(arrow, x, y) < 1.2 ? kBlack : kWhite;
    });
}

// The tests run in order: the red ring and the cross arms win first, then a half-dark band around
// the ring, then the centre dot. The arms start at 4 px, leaving the centre open.
Picture targetCursor() {
    return draw(32, 16, 16, [](double x, double y) -> std::uint32_t {
        const double dx = x - 16, dy = y - 16, r = std::hypot(dx, dy);
        const std::uint32_t red = 0xFFD01818u;
        if (std::fabs(r - 10) < 1.1) return red;
        if ((std::fabs(dx) < 0.8 && std::fabs(dy) > 4 && std::fabs(dy) < 15) ||
            (std::fabs(dy) < 0.8 && std::fabs(dx) > 4 && std::fabs(dx) < 15))
            return red;
        if (std::fabs(r - 10) < 2.0) return 0x80000000u;
        return r < 1.2 ? red : 0;
    });
}

// The bar follows dx = −dy, from lower left to upper right inside the ring. The translucent band
// beyond the ring's width outlines it.
Picture friendCursor() {
    return draw(32, 16, 16, [](double x, double y) -> std::uint32_t {
        const double dx = x - 16, dy = y - 16, r = std::hypot(dx, dy);
        const std::uint32_t green = 0xFF20A040u;
        if (std::fabs(r - 11) < 1.6) return green;
        if (r < 11 && std::fabs(dx + dy) < 2.2) return green; // the bar across the ring
        if (std::fabs(r - 11) < 2.6) return 0x90000000u;
        return 0;
    });
}

// Absolute values fold all four arms into one test, with horizontal arms from arm(ax, ay) and
// vertical ones from arm(ay, ax). The halo shifts the across value by 1.2, widening each arm by
// that much, and fills the centre where ax + ay < 3. For example, ax = 5, ay = 2.5 lies outside
// the shaft but inside the halo, so it is black.
Picture shiftCursor() {
    return draw(32, 16, 16, [](double x, double y) -> std::uint32_t {
        const double dx = x - 16, dy = y - 16;
        const double ax = std::fabs(dx), ay = std::fabs(dy);
        auto arm = [](double along, double across) {
            // A shaft of half-width 1.5 up to 9, then an arrow head to 14.
            if (along < 0 || along > 14) return false;
            if (along <= 9) return across <= 1.5;
            // The head is 4.5 px wide each side at along = 9 and narrows to 0 at 14.
            return across <= (14 - along) * 0.9;
        };
        const bool inside = arm(ax, ay) || arm(ay, ax);
        const bool halo = arm(ax - 0.0, ay - 1.2) || arm(ay - 0.0, ax - 1.2) || ax + ay < 3;
        if (inside) return kWhite;
        return halo ? kBlack : 0;
    });
}

// A ship's wheel with eight spokes and handles, turned by the given angle.
Picture wheelFrame(double angle) {
    // The angle is turned back by the frame's rotation, then tested against each spoke at k·π/4.
    // Beyond 10.5 px the spoke becomes a thicker brass handle.
    return draw(32, 16, 16, [angle](double x, double y) -> std::uint32_t {
        const double dx = x - 16, dy = y - 16, r = std::hypot(dx, dy);
        const std::uint32_t wood = 0xFF8B5A2Bu, brass = 0xFFD4AF37u;
        if (r < 2.5) return brass;
        if (std::fabs(r - 9) < 1.6) return wood;
        const double a = std::atan2(dy, dx) - angle;
        for (int k = 0; k < 8; ++k) {
            const double s = a - k * kPi / 4;
            const double across = std::fabs(r * std::sin(s)), along = r * std::cos(s);
            if (along > 0 && along < 15 && across < (along > 10.5 ? 1.8 : 1.0))
                return along > 10.5 ? brass : wood;
        }
        return 0;
    });
}

// Coordinates are scaled into a 48-unit design, so at size 32 pixel 16 maps to 24. Tests run hull,
// then bridge and mast, then funnel, then the rim, and finally sea below 31 and sky above.
Picture shipIcon(int size) {
    const double k = size / 48.0;
    return draw(size, 0, 0, [k](double x, double y) -> std::uint32_t {
        x /= k;
        y /= k;
        const double r = std::hypot(x - 24, y - 24);
        if (r > 23) return 0;
        // Hull, superstructure and funnel over the sea.
        const std::vector<std::pair<double, double>> hull = {{6, 27}, {42, 27}, {37, 34}, {10, 34}};
        const bool hullIn = inPolygon(hull, x, y);
        const bool bridge = x > 18 && x < 30 && y > 21 && y < 27;
        const bool funnel = x > 23 && x < 27 && y > 13 && y < 21;
        const bool mast = std::fabs(x - 15) < 0.8 && y > 12 && y < 27;
        if (hullIn) return 0xFF2A2A30u;
        if (bridge || mast) return 0xFFE8E4D8u;
        if (funnel) return 0xFF1A1A1Au;
        if (r > 21.5) return 0xFFC8A040u; // brass rim
        return y > 31 ? 0xFF1E3A5Fu : 0xFF8FB8D8u;
    });
}

bool writeCursors(const content::Context& ctx) {
    const std::string folder = ctx.outFolder + "models/UI/cursors/";
    std::vector<Picture> frames;
    // The eight steps of π/16 span π/2, two whole spoke periods of π/4, so the last frame leads
    // back into the first without a jump. At 6 jiffies each, one cycle lasts 0.8 s.
    for (int i = 0; i < 8; ++i)
        frames.push_back(wheelFrame(i * kPi / 16));
    return content::writeFile(folder + "main.cur", iconFile(2, {arrowCursor()})) &&
           content::writeFile(folder + "target.cur", iconFile(2, {targetCursor()})) &&
           content::writeFile(folder + "friend.cur", iconFile(2, {friendCursor()})) &&
           content::writeFile(folder + "shift.cur", iconFile(2, {shiftCursor()})) &&
           content::writeFile(folder + "steering.ani", aniFile(frames, 6)) &&
           content::writeFile(ctx.outFolder + "tessarin.ico", iconFile(1, {shipIcon(48), shipIcon(32)}));
}

// Order 20 runs this after the catalogues.
content::WriterRegistration reg("cursors", 20, writeCursors);

} // namespace
