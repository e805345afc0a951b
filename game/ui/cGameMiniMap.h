// The minimap: a radar disc centred on the camera's eye and turned with its heading, one mark per ship, a
// range shown in nautical miles; the wheel changes the range and a click turns the camera that way.
#pragma once
#include <cstdint>
#include <string>

#include "common/engine/cGameDXsprite.h"

class gameD3Dfont;
namespace plat::gfx {
class Device;
class Sprite;
} // namespace plat::gfx
namespace plat::window {
struct Message;
}

class cGameMiniMap {
  public:
    static constexpr int kShips = 128;
    static constexpr float kStartRange = 22224.0f; // m: twelve miles
    static constexpr float kMinRange = 555.6f;     // m: 0.3 miles
    static constexpr float kRadius = 88.0f;        // pixels of the disc's rim
    static constexpr float kHitRadius = 92.0f;

    // The sprites of the atlas: disc, view sector over it, then one per mark code (see markSprite).
    enum : int {
        spriteBackground,
        spriteRangePanel,
        spriteOwn,
        spriteOwnSinking,
        spriteOwnSelected,
        spriteFaint,
        spriteSeen,
        spriteSinking,
        spriteCount
    };

    cGameMiniMap() = default;
    virtual ~cGameMiniMap();
    cGameMiniMap(const cGameMiniMap&) = delete;
    cGameMiniMap& operator=(const cGameMiniMap&) = delete;

    // The disc of width x height pixels of "minimap.tga" (UI textures), centred at the point.
    void Create(plat::gfx::Device* device, float centreX, float centreY, float width, float height);
    void SetPosition(float x, float y);
    void Release();
    // Every frame: the range text, each ship's mark and place, the disc's turn.
    void Update(int side);
    // The range that shows every live ship of other sides from this one.
    void FitRange(int ship);
    // True when the message was over the disc and taken; the over flag is set whenever it is over it.
    bool HandleMouse(const plat::window::Message& msg, int x, int y, int wheelSteps, std::uint8_t* over);
    void Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* font);

    // The sprite of a mark code.
    static int markSprite(int code);
    // The range kept between 0.3 miles and 1.3 times the environment's visible range.
    static float clampRange(float range);

    cGameDXsprite sprites[spriteCount];
    float centreX = 0.0f, centreY = 0.0f;
    // Per ship: the mark's offset from the centre in pixels (x, unused, y down), alpha and code.
    float markOffset[kShips][3] = {};
    float markAlpha[kShips] = {};
    std::int32_t markCode[kShips] = {};
    float hitLeft = 0.0f, hitRight = 0.0f, hitTop = 0.0f, hitBottom = 0.0f;
    std::string rangeText;
    float range = kStartRange; // m at the rim
};
