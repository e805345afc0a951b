// One page of the largest text screen the game draws: 1024 short text slots through the game font,
// plain and with a shadow, in CPU milliseconds per page (the page is presented each time).
#include <benchmark/benchmark.h>

#include "BenchBrief.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/engine/gameD3Dfont.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

namespace {

// The brief run draws the page's top eighth.
const int kSlots = benchsupport::fullOrBrief(1024, 128);
// The page is a grid of 8 columns 158 px apart and rows 8 px apart, so 1024 slots make 128 rows
// whose last starts at y = 4 + 127 * 8 = 1020, inside a height of 1024. The brief run's 128 slots
// make 16 rows ending at y = 124, inside 160.
const int kWidth = 1280, kHeight = benchsupport::fullOrBrief(1024, 160);

// Owns the window, the device, the font and the converted slot texts. open must return true before
// draw is called, and the destructor releases whatever open got as far as making.
struct TextPage {
    plat::window::Window window;
    plat::gfx::Direct3D* d3d = nullptr;
    plat::gfx::Device* device = nullptr;
    std::unique_ptr<gameD3Dfont> font;
    std::vector<std::string> slots;

    bool open() {
        // open stops at the first step that fails and returns false. The benchmark then skips, and
        // the destructor frees only what already exists.
        if (!plat::window::initVideo() || !window.Create("font bench", 0, 0, kWidth, kHeight)) return false;
        d3d = plat::gfx::direct3DCreate();
        if (!d3d) return false;
        plat::gfx::PresentParameters pp;
        pp.backBufferWidth = kWidth;
        pp.backBufferHeight = kHeight;
        pp.backBufferFormat = plat::gfx::FMT_X8R8G8B8;
        pp.deviceWindow = &window;
        pp.windowed = true;
        // Immediate presentation, so Present is not held to the display's refresh and each page's
        // time is its drawing.
        pp.presentationInterval = plat::gfx::PRESENT_INTERVAL_IMMEDIATE;
        if (plat::FAILED(d3d->CreateDevice(0, plat::gfx::DEVTYPE_HAL, &window,
                                           plat::gfx::CREATE_HARDWARE_VERTEXPROCESSING, pp, &device)))
            return false;
        font = std::make_unique<gameD3Dfont>("Arial Cyr", 10, 0);
        // The font's device objects are made and then restored on the new device, in that order,
        // before any DrawText.
        if (plat::FAILED(font->InitD3Dobj(device, 96)) || plat::FAILED(font->RestoreD3Dobj(device)))
            return false;
        // Table cells of a ship list: names, speeds, ranges, in both languages.
        const char* names[] = {"Суворов",  "Mikasa", "Ослябя", "Shikishima",
                               "Бородино", "Fuji",   "Орёл",   "Asahi"};
        // Slots cycle through three kinds by i % 3. For example, i = 3 gives names[3],
        // "Shikishima"; i = 4 gives "12.0 kn"; i = 5 gives "25 каб.".
        for (int i = 0; i < kSlots; ++i) {
            char cell[64];
            if (i % 3 == 0)
                std::snprintf(cell, sizeof(cell), "%s", names[i % 8]);
            else if (i % 3 == 1)
                std::snprintf(cell, sizeof(cell), "%.1f kn", 8.0 + (i % 11));
            else
                std::snprintf(cell, sizeof(cell), "%d каб.", 20 + i % 40);
            // The literals are UTF-8; the font is given code page 1251 text, one byte per
            // character.
            slots.push_back(plat::utf8ToCp1251(cell));
        }
        return true;
    }
    // The font's device objects are deleted before the device and Direct3D object are released.
    ~TextPage() {
        if (font) font->DeleteD3Dobj();
        font.reset();
        plat::gfx::safeRelease(device);
        plat::gfx::safeRelease(d3d);
    }
    void draw(std::uint32_t flags) {
        device->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, 0xFF203040u, 1.0f, 0);
        device->BeginScene();
        // Slot i goes to column i % 8 and row i / 8. For example, slot 9 is drawn at (166, 12).
        for (int i = 0; i < kSlots; ++i)
            font->DrawText(float(8 + (i % 8) * 158), float(4 + (i / 8) * 8), 0xFFE0E0C0u, slots[i].c_str(),
                           flags, 0xFF000000u, 1.0f);
        device->EndScene();
        device->Present();
    }
};

// Shared by both benchmarks; only the flags passed to DrawText differ.
void textPage(benchmark::State& state, std::uint32_t flags) {
    TextPage page;
    if (!page.open()) {
        state.SkipWithError("no display or device");
        return;
    }
    page.draw(flags); // glyph texture upload and program build out of the timing
    for (auto _ : state)
        page.draw(flags);
    state.counters["slots"] = kSlots;
    // Slots drawn per second, inverted, gives the time per slot.
    state.counters["us_per_slot"] =
        benchmark::Counter(double(kSlots) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextPagePlain(benchmark::State& state) {
    textPage(state, 0);
}
void BM_TextPageShadowed(benchmark::State& state) {
    // The shadow uses the black colour passed as DrawText's shadow argument.
    textPage(state, fontShadow);
}

} // namespace

BENCHMARK(BM_TextPagePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageShadowed)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
