// The tools' window helpers.
#include "editors/view/viewerWindow.h"

#include <chrono>
#include <thread>

std::vector<std::uint32_t> viewerIconPixels(int size, bool framed) {
    // Every pixel starts in the background colour; the shapes and the frame are painted over it.
    std::vector<std::uint32_t> px(std::size_t(size * size), 0xff2a5d8cu);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / float(size), v = float(y) / float(size);
            // The hull's left edge moves right and its right edge moves left as v grows; e.g. at v
            // 0.65 it spans u from 0.2 to 0.85.
            const bool hull =
                v > 0.55f && v < 0.72f && u > 0.1f + (v - 0.55f) && u < 0.9f - (v - 0.55f) * 0.5f;
            const bool funnel = u > 0.42f && u < 0.52f && v > 0.32f && v <= 0.55f;
            // The frame lies one pixel in from each edge and is painted last, so it covers any
            // shape under it.
            const bool frame = framed && (x == 1 || y == 1 || x == size - 2 || y == size - 2);
            if (hull || funnel) px[std::size_t(y * size + x)] = 0xffc8c8c8u;
            if (frame) px[std::size_t(y * size + x)] = 0xfff0f0f0u;
        }
    return px;
}

double viewerClock() {
    // Only differences between two calls are meaningful; the clock's epoch is unspecified.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void holdFramePeriod(double start, double period) {
    const double left = period - (viewerClock() - start);
    // An overrun frame (left zero or negative) does not wait, and no time is caught up.
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}
