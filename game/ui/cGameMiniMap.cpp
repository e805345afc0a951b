// The minimap: marks placed from the ships' positions relative to the camera's eye, the disc turned against
// the camera's heading so that straight up on it is where the camera looks.
#include "game/ui/cGameMiniMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "game/ui/cGameUIsquadCommand.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Sprite.h"
#include "platform/window/Window.h"

namespace {

constexpr int kUiTextures = 3;
constexpr float kMetresToMiles = 0.0005399568f;
constexpr float kWheelStep = 0.01852f; // of the range per wheel step

struct markCell {
    float x, y;
};
// The atlas cells of the six marks, in the order of the sprites after the disc and the sector.
constexpr markCell kMarkCells[6] = {{16, 224}, {16, 240}, {48, 224}, {0, 224}, {32, 224}, {32, 240}};

} // namespace

cGameMiniMap::~cGameMiniMap() {
    Release();
}

int cGameMiniMap::markSprite(int code) {
    switch (code) {
    case 1:
        return spriteOwn;
    case 2:
        return spriteOwnSinking;
    case 3:
    case 4:
        return spriteOwnSelected;
    case 0:
        return spriteFaint;
    case -1:
        return spriteSeen;
    default:
        return spriteSinking;
    }
}

float cGameMiniMap::clampRange(float r) {
    // Before a battle sets the visibility the upper bound could fall below the lower one.
    const float top = std::max(kMinRange, 1.3f * kStartRange * gameEnvironment.visibility);
    return std::clamp(r, kMinRange, top);
}

void cGameMiniMap::Create(plat::gfx::Device* device, float x, float y, float width, float height) {
    range = kStartRange;
    SetPosition(x, y);
    sprites[spriteBackground].Set(device, "minimap.tga", 0.25f, width - 0.25f, 0.25f, height - 0.25f,
                                  width * 0.5f, height * 0.5f, kUiTextures);
    sprites[spriteRangePanel].Set(device, "minimap.tga", 192.25f, 255.75f, 0.25f, 54.75f, width * 0.5f,
                                  height * 0.5f, kUiTextures);
    for (int k = 0; k < 6; ++k) {
        const markCell& c = kMarkCells[k];
        sprites[spriteOwn + k].Set(device, "minimap.tga", c.x + 0.25f, c.x + 15.75f, c.y + 0.25f,
                                   c.y + 15.75f, 8.0f, 8.0f, kUiTextures);
    }
}

void cGameMiniMap::SetPosition(float x, float y) {
    centreX = x;
    centreY = y;
    hitLeft = x - kHitRadius;
    hitRight = x + kHitRadius;
    hitTop = y - kHitRadius;
    hitBottom = y + kHitRadius;
}

void cGameMiniMap::Release() {
    for (cGameDXsprite& s : sprites)
        s.Release();
}

void cGameMiniMap::Update(int side) {
    range = clampRange(range);
    // Built after the clamp, so the text never shows a range the map does not use.
    static const std::string milesRu = plat::utf8ToCp1251("мл");
    char text[64];
    std::snprintf(text, sizeof text, "1R=%0.1f %s", double(range * kMetresToMiles),
                  uiLanguage ? "mi" : milesRu.c_str());
    rangeText = text;

    const float heading = gameCamera.heading, c = std::cos(heading), s = std::sin(heading);
    const plat::dx::Vector3& eye = gameCamera.eye;
    const int count = std::clamp(int(unitCount), 0, kShips);
    for (int i = 0; i < kShips; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (i >= count || !u.active) {
            markAlpha[i] = 0.0f;
            continue;
        }
        const bool sinking = u.physics.isSinking;
        if (u.side == side) {
            markAlpha[i] = 1.0f;
            markCode[i] = sinking ? (u.selected ? 4 : 2) : (u.selected ? 3 : 1);
        } else {
            markAlpha[i] = std::clamp(u.detectionLevel, 0.0f, 1.0f);
            markCode[i] = u.detectionLevel < 0.7f ? 0 : (sinking ? -2 : -1);
        }
        float dx = (u.position.x - eye.x) / range, dy = (u.position.y - eye.y) / range,
              dz = (u.position.z - eye.z) / range;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Ships beyond the range sit on the rim.
        if (length > 1.0f) dx /= length, dy /= length, dz /= length;
        // North up on the screen (y grows downwards), then turned so the camera looks straight up.
        dz = -dz;
        markOffset[i][0] = (dx * c + dz * s) * kRadius;
        markOffset[i][1] = dy * kRadius;
        markOffset[i][2] = (dz * c - dx * s) * kRadius;
    }
    sprites[spriteBackground].SetTransform(centreX - 96.0f, centreY - 96.0f, -heading, false);
    sprites[spriteRangePanel].SetTransform(centreX - 32.0f, centreY - 52.0f, 0.0f, false);
}

void cGameMiniMap::FitRange(int ship) {
    if (ship < 0 || ship >= kShips) return;
    const cGameOneUnitData& own = gameUnits[ship];
    const int count = std::clamp(int(unitCount), 0, kShips);
    float farthest = -1.0f;
    for (int i = 0; i < count; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || u.physics.isSinking || u.side == own.side) continue;
        const float dx = u.position.x - own.position.x, dy = u.position.y - own.position.y,
                    dz = u.position.z - own.position.z;
        farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    if (farthest >= 0.0f) range = 1.1f * farthest;
    Update(own.side);
}

bool cGameMiniMap::HandleMouse(const plat::window::Message& msg, int x, int y, int wheelSteps,
                               std::uint8_t* over) {
    const float px = float(x), py = float(y);
    if (!(px > hitLeft && px < hitRight && py > hitTop && py < hitBottom)) return false;
    const float dx = px - centreX, dy = py - centreY, d2 = dx * dx + dy * dy;
    if (d2 > kHitRadius * kHitRadius) return false;
    if (over) *over = 1;
    using plat::window::MessageKind;
    if (msg.kind == MessageKind::MouseWheel) {
        const float step = float(std::abs(wheelSteps)) * kWheelStep * range;
        if (wheelSteps > 0) range -= step;
        if (wheelSteps < 0) range += step;
        range = clampRange(range);
        return true;
    }
    if (msg.kind == MessageKind::ButtonDown && msg.button == plat::window::kButtonLeft) {
        // The centre is the camera itself and the rim has no bearing to turn to.
        if (d2 <= 100.0f || d2 >= kHitRadius * kHitRadius) return false;
        // The clicked place on the disc back in the world, relative to the eye.
        const float h = gameCamera.heading, c = std::cos(h), s = std::sin(h), metres = range / kRadius;
        const plat::dx::Vector3& eye = gameCamera.eye;
        const plat::dx::Vector3 point{eye.x + (c * dx - s * dy) * metres, 0.0f,
                                      eye.z - (c * dy + s * dx) * metres};
        gameCamera.LookAtPoint(point);
        return true;
    }
    return true;
}

void cGameMiniMap::Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* font) {
    if (interfaceHidden || !sprite) return;
    if (plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
        sprites[spriteBackground].Draw(sprite, nullptr, 0xFFFFFFFFu);
        sprites[spriteRangePanel].Draw(sprite, nullptr, 0xFFFFFFFFu);
        for (int i = 0; i < kShips; ++i) {
            if (markAlpha[i] <= 0.0f) continue;
            cGameDXsprite& mark = sprites[markSprite(markCode[i])];
            mark.SetTransform(centreX + markOffset[i][0] - 8.0f, centreY + markOffset[i][2] - 8.0f, 0.0f,
                              false);
            mark.Draw(sprite, nullptr, (std::uint32_t(markAlpha[i] * 255.0f) << 24) | 0x00FFFFFFu);
        }
        if (font)
            font->DrawText(centreX + 90.0f, centreY + 80.0f, 0xFFFFFF00u, rangeText.c_str(), fontRight,
                           0xFF101010u, 1.0f);
        sprite->End();
    }
    if (device) device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}
