// The ship marker of the battle screen: corner brackets around a ship's projected box, its country's
// flag, its name in the colour of its state and its distance; the flag is a marker part of its own.
#pragma once
#include <cstdint>

#include "common/engine/cGameDXsprite.h"

class gameD3Dfont;
namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx

class cDXUIsideSign {
  public:
    static constexpr int kFlags = 14, kCells = 4;

    cDXUIsideSign() = default;
    virtual ~cDXUIsideSign();
    cDXUIsideSign(const cDXUIsideSign&) = delete;
    cDXUIsideSign& operator=(const cDXUIsideSign&) = delete;

    // The 56 flag sprites of "cflags.tga" (UI textures).
    void Create(plat::gfx::Device* device);
    void Release();
    // Sprite cell + 4 x flag at the position; a flag or cell out of range draws the unknown flag's cell 0.
    void Render(plat::gfx::Sprite* sprite, float x, float y, int flagIndex, int cell, float alpha);

    // The atlas rectangle of a flag's cell: x0, x1, y0, y1.
    static void cellRect(int flag, int cell, float out[4]);

    cGameDXsprite sprites[kFlags * kCells];
    std::uint8_t loaded = 0;
};

class cDXUIselect {
  public:
    static constexpr int kStyles = 6;
    // Name and distance colours of the states: unknown, own, enemy; any other state is yellow.
    static std::uint32_t stateColour(int state);

    cDXUIselect() = default;
    virtual ~cDXUIselect();
    cDXUIselect(const cDXUIselect&) = delete;
    cDXUIselect& operator=(const cDXUIselect&) = delete;

    // Loads the bracket sprites of "select.tga" and the flags; both come from the UI textures.
    void Create(plat::gfx::Device* device);
    void Release();
    // One marker around the ship's projected box centred at x, y of w x h pixels; the distance is in cables.
    void Render(plat::gfx::Sprite* sprite, gameD3Dfont* font, float x, float y, float w, float h,
                const char* name, bool showBrackets, bool showName, bool showFlag, bool flagCell3,
                bool brightStyle, bool showDistance, int state, int flagIndex, float distance, float alpha);

    // The distance line as drawn: miles from 100 cables on, else cables, in the interface's language.
    static void distanceText(float cables, char* out, int size);
    // The atlas rectangle of a bracket style's corner (0 top-left, 1 top-right, 2 bottom-left,
    // 3 bottom-right): x0, x1, y0, y1.
    static void cornerRect(int style, int corner, float out[4]);

    cDXUIsideSign sign;
    cGameDXsprite sprites[kStyles * 4];
    std::uint8_t loaded = 0;
};
