// Mouse cursors: readers of ICO-style ".cur" files and RIFF "ACON" ".ani" files, colour cursors made
// from them (animated for ".ani"), and the system cursors used when a file cannot be loaded.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::window {

// One cursor picture as 0xAARRGGBB, row 0 at the top.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> pixels;
};

struct CursorAnimation {
    struct Step {
        int frame = 0;
        int durationMs = 0;
    };
    std::vector<CursorImage> frames;
    std::vector<Step> steps; // the order frames are shown in, with how long each stays
};

// Reads a ".cur" (or ".ico") file held in bytes. Of several pictures the one nearest to the wanted
// size is taken (the deepest colour among equals). False, with the reason in error, for a damaged file.
bool readCursorFile(std::string_view bytes, CursorImage& out, std::string& error, int wantedSize = 32);
// Reads a ".ani" file held in bytes.
bool readAnimatedCursorFile(std::string_view bytes, CursorAnimation& out, std::string& error,
                            int wantedSize = 32);
// Nearest-neighbour scaling, the hot spot moved with the picture.
CursorImage scaleCursorImage(const CursorImage& image, int width, int height);

enum class SystemCursor { Arrow, Wait, Cross, No, SizeAll, Hand, IBeam };

class Cursor {
  public:
    // A ".cur" or ".ani" file (told apart by its contents), made size x size when size > 0. Null, with the
    // reason in error, when the file is missing or damaged or no display is up.
    static std::unique_ptr<Cursor> fromFile(const std::string& path, int size, std::string& error);
    static std::unique_ptr<Cursor> fromImage(const CursorImage& image);
    static std::unique_ptr<Cursor> fromAnimation(const CursorAnimation& animation);
    static std::unique_ptr<Cursor> fromSystem(SystemCursor kind);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool isAnimated() const { return steps.size() > 1; }
    bool isSystem() const { return system; }

  private:
    friend void setCursor(Cursor* cursor);
    friend void animateCursor();
    Cursor() = default;
    std::vector<void*> frames; // SDL cursors
    std::vector<CursorAnimation::Step> steps;
    bool system = false;
};

// Makes the cursor current (null leaves the current one); the cursor must outlive its use.
void setCursor(Cursor* cursor);
Cursor* currentCursor();
// Moves an animated current cursor to the frame its time asks for; the message functions call it.
void animateCursor();

} // namespace plat::window
