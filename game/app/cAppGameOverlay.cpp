// The battle overlay, the 2D layer drawn last over both battle scenes: ship labels, the HUD pages, the
// message log or the unit-state view's tooltip, the in-battle options, the end-of-battle lines, the panels,
// the minimap, the order panel and the debug view of the off-screen targets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cRenderStates.h"
#include "common/engine/cShadowMap.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/libTex.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/catalogueHead.h"
#include "common/ships/cGameHistory.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameSide.h"
#include "common/ships/libDevice.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "game/app/cAppGame.h"
#include "game/app/overlayTexts.h"
#include "game/ui/uiGlobals.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Sprite.h"
#include "platform/gfx/Texture.h"

namespace gfx = plat::gfx;
namespace dx = plat::dx;

namespace {

// The shadow colour passed with every text this file draws.
constexpr std::uint32_t kShadow = 0xff101010u;
constexpr std::uint32_t kWhite = 0xffffffffu, kYellow = 0xffffff00u, kLightGrey = 0xffd0d0d0u,
                        kOrange = 0xffff8000u;
// Values of a hit record's frameType (room, device, armour) and, for device parts, of its subType
// (boiler, steam engine), as the tooltip code below compares them.
constexpr std::uint8_t kPartRoom = 4, kPartDevice = 5, kPartArmour = 7;
constexpr std::uint8_t kDeviceBoiler = 2, kDeviceSteamEngine = 3;
// The ammunition label of the tooltip: text 112 is the message log's "out of action".
constexpr std::int32_t kAmmunitionText = 480;

// Every line is formatted into its fixed buffer and cut there; a catalogue name never overruns it.
template <class... A> void line(char (&out)[unitTooltip::kLine], const char* format, A... args) {
    // Because the parameter is a reference to an array, sizeof out is the whole buffer. snprintf
    // stops at kLine-1 characters and always ends the text with a nul.
    std::snprintf(out, sizeof out, format, args...);
}
void copyLine(char (&out)[unitTooltip::kLine], const std::string& text) {
    // Going through "%s" copies a text that contains '%' as it stands, instead of reading it as a
    // format.
    std::snprintf(out, sizeof out, "%s", text.c_str());
}

// The index must lie inside both the fixed array and the current battle's unit count.
bool validShip(int ship) {
    return ship >= 0 && ship < kMaxUnits && ship < unitCount;
}

// Rounds present in the mount's magazine against those it held at the start, in per cent; -1 without one.
float ammunitionPercent(const cGameOneUnitData& u, const cUnitWeapon& w) {
    // A mount with no magazine, or with an index past the unit's magazines, gives -1. The tooltip
    // shows no ammunition line for it.
    if (w.magazine < 0 || std::size_t(w.magazine) >= u.magazines.size()) return -1.0f;
    long present = 0, full = 0;
    for (const auto& [id, entry] : u.magazines[std::size_t(w.magazine)].stock) {
        present += entry.rounds;
        full += entry.roundsAtStart;
    }
    // Example: 30 rounds present of 120 at the start gives 25. With nothing recorded at the start,
    // any rounds present count as 100 and none as 0.
    return full > 0 ? 100.0f * float(present) / float(full) : (present > 0 ? 100.0f : 0.0f);
}

// The word for what a manned mount with a target is doing.
std::string mountStateWord(const cGameOneUnitData& u, const cUnitWeapon& w) {
    // Each activity has its own text. The catch-all "other" falls through to the question-mark
    // placeholder.
    switch (mountActivityOf(u, w)) {
    case mountActivity::readyToEngage: return getUIText(155);
    case mountActivity::notEngaged: return getUIText(156);
    case mountActivity::loadingCycle: return getUIText(157);
    case mountActivity::awaitingFall: return getUIText(158);
    case mountActivity::training: return getUIText(159);
    case mountActivity::other: break;
    }
    return "?????";
}

// The title carries the mount's name, its barrel count when there is more than one, its third name
// when it has one, and "hits on armour[all hit marks]". Example: two barrels, a third name, and 5
// marks of which 2 struck armour gives "A(x2) B (2[5])".
void mountTooltip(const cGameOneUnitData& u, const cUnitWeapon& w, unitTooltip& t) {
    const weaponRec& rec = weaponLib.getWeapon(std::uint32_t(std::max(w.weaponId, 0)));
    const std::string& a = pickLanguageText(rec.names);
    const std::string& b = pickLanguageText(rec.thirdNames);
    const int n = int(w.barrels.size());
    const int h = int(w.hitMarks.size());
    const int c = int(std::count_if(w.hitMarks.begin(), w.hitMarks.end(),
                                    [](const cUnitHitMark& m) { return m.armourStruck != 0; }));
    if (!b.empty() && n > 1)
        line(t.title, "%s(x%i) %s (%i[%i])", a.c_str(), n, b.c_str(), c, h);
    else if (!b.empty())
        line(t.title, "%s %s (%i[%i])", a.c_str(), b.c_str(), c, h);
    else if (n > 1)
        line(t.title, "%s(x%i) (%i[%i])", a.c_str(), n, c, h);
    else
        line(t.title, "%s (%i[%i])", a.c_str(), c, h);
    // Out of action outranks every other state: orange text under a yellow title, with no
    // ammunition or target line.
    if (w.outOfAction) {
        copyLine(t.text, getUIText(132));
        t.textColour = kOrange;
        t.titleColour = kYellow;
        return;
    }
    // A hidden mount shows text 133 even when it is also unmanned; an unmanned visible one shows
    // 134. Both are all grey.
    if (w.hidden || !w.manned) {
        copyLine(t.text, getUIText(w.hidden ? 133 : 134));
        t.titleColour = t.textColour = kLightGrey;
        return;
    }
    const float ammunition = ammunitionPercent(u, w);
    // Only a positive share is shown. A mount with no magazine (-1) and one with an empty magazine
    // (0) both leave the text line blank.
    if (ammunition > 0.0f) line(t.text, "%s %.1f%%", getUIText(kAmmunitionText).c_str(), double(ammunition));
    // With a target the state goes on a line of its own, under the ammunition.
    if (w.target >= 0) {
        // A centrally directed mount names the central direction (text 160) instead of a ship.
        // Otherwise the target ship's name is used when the index is valid, and "unknown" covers
        // the rest.
        std::string whom = w.centrallyDirected ? getUIText(160) : std::string();
        if (!w.centrallyDirected && validShip(w.target)) whom = gameUnits[w.target].name;
        if (whom.empty()) whom = "unknown";
        line(t.third, "%s (%s)", mountStateWord(u, w).c_str(), whom.c_str());
    }
}

// A mount part is never machinery. A device-model part counts only if its index lies within
// deviceVisuals. Any other part counts if it is a device frame of a non-structure kind.
bool isMachinery(const cGameOneUnitData& u, const hitRecord& r) {
    if (r.mountIndex >= 0) return false;
    if (r.visualIndex >= 0) return std::size_t(r.visualIndex) < u.deviceVisuals.size();
    return r.frameType == kPartDevice && !isStructureDeviceKind(r.subType);
}

void machineryTooltip(const cGameOneUnitData& u, const hitRecord& r, unitTooltip& t) {
    const std::string no = getUIText(203);
    // Its only caller has already checked this index against deviceVisuals through isMachinery.
    if (r.visualIndex >= 0) {
        const cUnitDeviceVisual& v = u.deviceVisuals[std::size_t(r.visualIndex)];
        const deviceRec& rec = deviceLib.getDevice(std::uint32_t(std::max(v.catalogueId, 0)));
        // Numbers are shown from 1, so indexInKind 0 reads as "1".
        line(t.title, "%s %s %i", libDevice::kindName(rec), no.c_str(), v.indexInKind + 1);
        return;
    }
    const char* kind = getDeviceKindName(r.subType);
    const int number = r.linkNumber;
    // Boilers and steam engines add their crew size in brackets. The count stays 0 when the link
    // number does not index the matching list.
    if (r.subType == kDeviceSteamEngine || r.subType == kDeviceBoiler) {
        int crew = 0;
        if (r.subType == kDeviceSteamEngine && number >= 0 &&
            std::size_t(number) < u.devices.steamEngines.size())
            crew = int(u.devices.steamEngines[std::size_t(number)].crew.size());
        if (r.subType == kDeviceBoiler && number >= 0 && std::size_t(number) < u.devices.boilers.size())
            crew = int(u.devices.boilers[std::size_t(number)].crew.size());
        line(t.title, "%s %s %i (%i)", kind, no.c_str(), number + 1, crew);
        return;
    }
    line(t.title, "%s %s %i", kind, no.c_str(), number + 1);
}

} // namespace

// A mount is "training" while its ordered and current traverse differ by more than 1e-3. Without a
// valid aim, a centrally directed mount is ready once its ship's gunnery has ranged in, and any
// other mount is ready while training. With an aim, the checks run in order: loading, then a
// pending shot, then training.
mountActivity mountActivityOf(const cGameOneUnitData& u, const cUnitWeapon& w) {
    const bool training = std::fabs(w.orderedTraverse - w.traverse) > 1e-3f;
    if (!w.aimValid) {
        const bool ready = w.centrallyDirected ? u.gunnery.rangedIn != 0 : training;
        return ready ? mountActivity::readyToEngage : mountActivity::notEngaged;
    }
    if (w.loading || w.toLoadingPosition) return mountActivity::loadingCycle;
    if (w.shotPending) return mountActivity::awaitingFall;
    if (training) return mountActivity::training;
    return mountActivity::other;
}

// Own ships always get the full label in state 1, with the distance shown only when the ship is
// not selected. Other sides' labels grow with detection: 0.6 gives brackets and name at alpha 0.6;
// 0.8 adds the flag and state 2; 0.95 adds the full label, plus flag cell 3 for a leader.
shipLabelStyle shipLabelFor(bool ownSide, bool selected, float detection, bool leader, bool focusTarget,
                            bool distanceMode) {
    shipLabelStyle s;
    if (ownSide) {
        s.drawn = s.brackets = s.name = s.flag = s.fullLabel = true;
        s.flagCell3 = leader;
        s.bright = selected;
        s.distance = !selected;
        s.state = 1;
        return s;
    }
    // A ship of another side not yet detected gives nothing away, not even a marker.
    if (!(detection > 0.0f)) return s;
    s.drawn = s.brackets = true;
    // Detection above 1 still draws fully opaque. The !(> 0) test above also turns away a NaN
    // level.
    s.alpha = std::min(detection, 1.0f);
    s.bright = focusTarget;
    s.distance = distanceMode;
    s.name = detection >= 0.5f;
    s.flag = detection >= 0.7f;
    s.state = detection >= 0.7f ? 2 : 0;
    s.flagCell3 = detection >= 0.9f && leader;
    s.fullLabel = detection >= 0.9f;
    return s;
}

// When both sides are gone, the enemy-gone line wins. Each case pairs a colour with the UI text
// used for the second line.
battleEndLines battleEndLinesFor(bool enemySideGone, bool ownSideGone) {
    if (enemySideGone) return {0xffffff00u, 75};
    if (ownSideGone) return {0xffffa050u, 76};
    return {0xffd0d0d0u, 77};
}

// The tooltip is reset first. Only the first set state-view mode is used, checked in the order 2,
// 1, 0, 3, and each mode fills from the first pick-list part that matches it.
void buildUnitTooltip(int ship, unitTooltip& t) {
    t = unitTooltip();
    if (!validShip(ship)) return;
    const cGameOneUnitData& u = gameUnits[ship];
    const cHitList& parts = u.pickList;
    if (stateViewModes[2]) {
        for (int i = 0; i < parts.count; ++i)
            if (isMachinery(u, parts[i])) return machineryTooltip(u, parts[i], t);
    } else if (stateViewModes[1]) {
        if (u.weapons.empty()) return;
        // The first part that belongs to a mount ends the search. If its index is past the weapons
        // list, the tooltip stays empty.
        for (int i = 0; i < parts.count; ++i) {
            const int m = parts[i].mountIndex;
            if (m < 0) continue;
            if (std::size_t(m) < u.weapons.size()) mountTooltip(u, u.weapons[std::size_t(m)], t);
            return;
        }
    } else if (stateViewModes[0]) {
        // Parts that are neither rooms nor hull devices are skipped. The first room part ends the
        // search, even when no compartment matches its kind and number.
        for (int i = 0; i < parts.count; ++i) {
            const hitRecord& r = parts[i];
            // The rooms and the hull's devices: a part of a mount or a device model is none of them.
            if (r.mountIndex >= 0 || r.visualIndex >= 0) continue;
            if (r.frameType == kPartDevice && !isStructureDeviceKind(r.subType)) {
                line(t.title, "%s %s %i", getUIText(203).c_str(), getDeviceKindName(r.subType),
                     r.linkNumber + 1);
                return;
            }
            if (r.frameType != kPartRoom) continue;
            for (const cUnitCompartment& room : u.physics.compartments)
                if (room.kind == r.compartmentKind && room.number == r.linkNumber) {
                    std::string caption, first, second;
                    // The compartment also sets the text and third-line colours.
                    room.getInfoText(t.textColour, t.thirdColour, &caption, &first, &second);
                    copyLine(t.title, caption);
                    copyLine(t.text, first);
                    copyLine(t.third, second);
                    break;
                }
            return;
        }
    } else if (stateViewModes[3]) {
        for (int i = 0; i < parts.count; ++i) {
            const hitRecord& r = parts[i];
            // Only armour parts with a nonzero class count. The thickness is printed rounded to a
            // whole number, followed by text 188.
            if (r.frameType != kPartArmour || !r.armourClass) continue;
            copyLine(t.title, getArmorKindName(r.subType));
            line(t.text, "%s %.0f %s", getArmorMakeName(r.armourClass), double(r.armourThickness),
                 getUIText(188).c_str());
            return;
        }
    }
}

// Shows the tooltip of the lowest-indexed active selected unit next to the mouse. Nothing is drawn
// unless both small fonts exist.
void cAppGame::buildWeaponTooltip() {
    if (!fontSmallBold || !fontSmall) return;
    int ship = -1;
    for (int i = 0; i < std::min(unitCount, kMaxUnits) && ship < 0; ++i)
        if (gameUnits[i].active && gameUnits[i].selected) ship = i;
    if (ship < 0) return;
    unitTooltip t;
    buildUnitTooltip(ship, t);
    if (t.empty()) return;
    // The box is anchored 15.5 above the mouse, and lines stack upward from there.
    const float x0 = float(lastMouseX), y0 = float(lastMouseY) - 15.5f;
    const float r = 9.0f * uiTextScale, p = 5.0f * uiTextScale;
    const char* lines[3] = {t.third, t.text, t.title};
    int k = 0;
    float width = 0.0f;
    for (const char* l : lines)
        if (*l) {
            ++k;
            width = std::max(width, fontSmall->GetTextWidth(l));
        }
    // Example at uiTextScale 1 with two lines, the widest 80 wide: r 9 and p 5 give a box 90 wide
    // and 23 high. It is centred at x0+45, so its left edge sits at the mouse.
    const float boxHeight = float(k) * r + p, boxWidth = 2.0f * p + width;
    if (boxWidth > 0.0f && boxHeight > 0.0f) {
        dimOverlay.SetCentredRect(x0 + boxWidth * 0.5f, y0 + 0.667f * r - boxHeight * 0.5f, boxWidth,
                                  boxHeight);
        dimOverlay.Render(device, true);
    }
    // From the bottom up: the third line, the text line, the title.
    float y = y0 - p;
    // Colours follow the lines array. An empty line is skipped without moving y, so the lines
    // present close up.
    const std::uint32_t colours[3] = {t.thirdColour, t.textColour, t.titleColour};
    for (int i = 0; i < 3; ++i) {
        if (!*lines[i]) continue;
        gameD3Dfont* font = i == 2 ? fontSmallBold.get() : fontSmall.get();
        font->DrawText(x0 + p, y, colours[i], lines[i], 0, kShadow, 1.0f);
        y -= r;
    }
}

// Fog and the clip plane are turned off for the labels. If the sprite batch cannot begin, no label
// is drawn.
void cAppGame::renderShipLabels() {
    renderStates.DisableFog(true);
    renderStates.SetClipPlane(false, 0);
    if (!uiSprite || plat::FAILED(uiSprite->Begin(gfx::SPRITE_ALPHABLEND))) return;
    const int count = std::min(unitCount, kMaxUnits);
    int selectedCount = 0;
    dx::Vector3 reference = gameCamera.eye, lastSelected{};
    for (int i = 0; i < count; ++i)
        if (gameUnits[i].active && gameUnits[i].selected) {
            ++selectedCount;
            lastSelected = gameUnits[i].position;
        }
    // Distances are measured from the camera eye, or from the selected ship when exactly one is
    // selected.
    if (selectedCount == 1) reference = lastSelected;
    // The fire-control target of the focused unit, when that unit is selected, gets a bright
    // label.
    int focusTarget = -1;
    if (focusedUnit >= 0 && focusedUnit < count && gameUnits[focusedUnit].selected)
        focusTarget = gameUnits[focusedUnit].fireControl.target;
    // Distances on other sides' labels appear in navigation mode 1, or through binoculars in mode
    // 0.
    const bool distanceMode = navigationMode == 1 || (gameCamera.binocularMode && navigationMode == 0);

    // Projection uses the current preset's viewport with depth 0 to 1. The world matrix is
    // identity because positions are already in world space.
    const cameraPreset& view = gameCamera.GetViewport(gameCamera.currentPreset);
    dx::Viewport vp;
    vp.X = view.x;
    vp.Y = view.y;
    vp.Width = view.width;
    vp.Height = view.height;
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    const dx::Matrix identity = dx::MatrixIdentity();
    // In follow mode the loop draws nothing, but the sprite batch is still ended below.
    for (int i = 0; i < count && !gameCamera.followMode; ++i) {
        const cGameOneUnitData& u = gameUnits[i];
        if (!u.active || !u.inView) continue;
        // With markers off, only selected ships and targetUnit keep their labels.
        if (!ShowMarkers && !u.selected && i != targetUnit) continue;
        const bool own = u.side == playerSide;
        const bool leader = u.leaderShown != 0;
        const shipLabelStyle style =
            shipLabelFor(own, u.selected != 0, u.detectionLevel, leader, i == focusTarget, distanceMode);
        if (!style.drawn) continue;
        const unitTechData* tech = u.techDataIndex >= 0 && u.techDataIndex < unitTechLib.size()
                                       ? &unitTechLib.get(u.techDataIndex)
                                       : nullptr;
        // The type's height raises both the projected centre and the box. Without tech data the
        // raise is 0 and the label has no type words.
        const float raise = tech ? tech->height : 0.0f;
        const dx::Vector3 centre = dx::Vec3Project(u.position + dx::Vector3(0, raise, 0), vp,
                                                   gameCamera.projection, gameCamera.view, identity);
        // Only a centre in front of the camera gets a label: behind it the projection mirrors the ship.
        if (!(centre.z > 0.0f && centre.z < 1.0f)) continue;
        // The screen box is seeded with the centre, then widened by the eight corners. Bits 0, 1
        // and 2 of c choose between b[0..2] and b[3..5] for x, y and z.
        float minX = std::min(10000.0f, centre.x), maxX = std::max(-10000.0f, centre.x);
        float minY = std::min(10000.0f, centre.y), maxY = std::max(-10000.0f, centre.y);
        const float* b = u.boundingBox;
        for (int c = 0; c < 8; ++c) {
            const dx::Vector3 corner{b[c & 1 ? 3 : 0], b[c & 2 ? 4 : 1] + raise, b[c & 4 ? 5 : 2]};
            const dx::Vector3 s =
                dx::Vec3Project(corner, vp, gameCamera.projection, gameCamera.view, identity);
            minX = std::min(minX, s.x);
            maxX = std::max(maxX, s.x);
            minY = std::min(minY, s.y);
            maxY = std::max(maxY, s.y);
        }
        // The box is at least 32 by 32, so distant ships still get usable brackets.
        const float w = std::max(maxX - minX, 32.0f), h = std::max(maxY - minY, 32.0f);
        const dx::Vector3 d = u.position - reference;
        // Example: a distance of 1852 gives 10.0 cables.
        const float cables = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 0.005399568f;
        char label[unitTooltip::kLine];
        // The type's words in the language shown now.
        if (style.fullLabel)
            std::snprintf(label, sizeof label, "%s %s", tech ? getShipTypeAbbrev(tech->shipType) : "",
                          u.name.c_str());
        else
            std::snprintf(label, sizeof label, "%s", tech ? getShipTypeName(tech->shipType) : "");
        // A side index out of range gives flag 0.
        const int flag = u.side >= 0 && u.side < gameSide::kSides ? gameSides[u.side].country : 0;
        selectMarker.Render(uiSprite, fontSmall.get(), centre.x, centre.y, w, h, label, style.brackets,
                            style.name, style.flag, style.flagCell3, style.bright, style.distance,
                            style.state, flag, cables, style.alpha);
    }
    uiSprite->End();
}

// Shows one of eight render targets, chosen by the low three bits of the index, so index 9 shows
// the normals. They are drawn at a quarter scale on back buffers under 1300 wide and at half
// otherwise. The refraction and both reflection targets are drawn at twice that.
void cAppGame::renderDebugTargetView() {
    renderStates.SetAlphaBlendFactors(false, 5, 6);
    const float W = float(backBufferDesc.width);
    const float s = W < 1300.0f ? 0.25f : 0.5f;
    const int index = debugTargetViewIndex & 7;
    struct view {
        int handle;
        float scale;
        const char* captionUtf8;
    };
    // Clamped to 1 so a zero map size cannot divide by zero.
    const int shadowSize = std::max(1, int(shadowMap.mapSize));
    // The shadow map's scale draws it at W*s/2 wide. Example: W 1920 and s 0.5 give 480, whatever
    // the map's size.
    const view views[8] = {
        {shadowMap.shadowTexture, W * s * 0.5f / float(shadowSize), "тень"},
        {seaPlane.targets[cSeaPlane::targetNormal], s, "нормали"},
        {seaPlane.targets[cSeaPlane::targetRefract], 2 * s, "преломление"},
        {seaPlane.targets[cSeaPlane::targetReflect], 2 * s, "отражение юнитов"},
        {seaPlane.targets[cSeaPlane::targetFoam], s, "пена"},
        {seaPlane.targets[cSeaPlane::targetDepth], s, "глубина"},
        {seaPlane.targets[cSeaPlane::targetSkyReflect], 2 * s, "отражение неба"},
        {seaPlane.targets[cSeaPlane::targetHeight], s, "высота"},
    };
    if (uiSprite && plat::SUCCEEDED(uiSprite->Begin(0))) {
        const dx::Matrix scale = dx::MatrixScaling(views[index].scale, views[index].scale, 1.0f);
        uiSprite->SetTransform(&scale._11);
        if (gfx::Texture* texture = texLib.getTexture(views[index].handle))
            uiSprite->Draw(texture, nullptr, nullptr, nullptr, kWhite);
        uiSprite->Flush();
        uiSprite->End();
    }
    if (!fontSmallBold) return;
    float normalHeight = 0.0f;
    // The caption sits 10 below the normals target as drawn, using its level-0 height times s, or
    // 10 from the top when that texture is missing.
    if (gfx::Texture* normals = texLib.getTexture(seaPlane.targets[cSeaPlane::targetNormal])) {
        gfx::SurfaceDesc desc{};
        if (plat::SUCCEEDED(normals->GetLevelDesc(0, &desc))) normalHeight = float(desc.height);
    }
    // Captions are held as UTF-8 and converted to code page 1251 for the font.
    const std::string caption = plat::utf8ToCp1251(views[index].captionUtf8);
    fontSmallBold->DrawText(10.0f, normalHeight * s + 10.0f, kWhite, caption.c_str(), 0x1800, kShadow, 1.0f);
    // The reflected view-projection matrix is printed as four rows. The current viewport, field of
    // view and clip planes follow it at y 75.
    const dx::Matrix& m = gameCamera.reflectedViewProj;
    char text[512];
    std::snprintf(
        text, sizeof text,
        "%0.3f, %0.3f, %0.3f, %0.3f\n%0.3f, %0.3f, %0.3f, %0.3f\n%0.3f, %0.3f, %0.3f, %0.3f\n%0.3f, "
        "%0.3f, %0.3f, %0.3f",
        double(m._11), double(m._12), double(m._13), double(m._14), double(m._21), double(m._22),
        double(m._23), double(m._24), double(m._31), double(m._32), double(m._33), double(m._34),
        double(m._41), double(m._42), double(m._43), double(m._44));
    fontSmallBold->DrawText(10.0f, 10.0f, kWhite, text, 0x1800, kShadow, 1.0f);
    const cameraPreset& vp = gameCamera.GetViewport(gameCamera.currentPreset);
    std::snprintf(text, sizeof text, "%u, %u, %u, %u,\n%0.3f, %0.3f, %0.3f", vp.x, vp.y, vp.width, vp.height,
                  double(vp.fieldOfView), double(vp.nearPlane), double(vp.farPlane));
    fontSmallBold->DrawText(10.0f, 75.0f, kWhite, text, 0x1800, kShadow, 1.0f);
}

// Draws in a fixed order: labels (pass 0 only), HUD pages, the tooltip or message log, options,
// end lines, a sprite batch of buttons and panels, the minimap, the order panel, and the debug
// view. Returns the result of the batch's Begin or End, or S_OK without a sprite.
HRESULT cAppGame::renderOverlay() {
    HRESULT last = plat::S_OK;
    if (renderPass == 0) renderShipLabels();

    auto drawPage = [&](const hudTextSlot* page) {
        if (!page || !fontSmall || !fontSmallBold) return;
        // A page ends at its first unused slot, or after kHudTextSlots.
        for (int i = 0; i < kHudTextSlots && page[i].used; ++i) {
            const hudTextSlot& slot = page[i];
            gameD3Dfont* font = slot.bold ? fontSmallBold.get() : fontSmall.get();
            font->DrawText(slot.x, slot.y, slot.colour, slot.text.c_str(), slot.fontFlags, kShadow, 1.0f);
        }
    };
    drawPage(unitPageText.get());
    if (statsPageShown) drawPage(statsPageText.get());

    // In the unit-state view the tooltip takes the message log's place.
    if (unitStateView)
        buildWeaponTooltip();
    else if (fontSmall)
        gameHistory.draw(fontSmall.get());

    // The fog overlay dims the battle under the options. Sound options take precedence over video.
    if (battleOptionsOpen) {
        fogOverlay.Render(device, true);
        if (soundOptionsOpen)
            soundOptions.Render(device, fontSmall.get(), uiSprite);
        else if (videoOptionsOpen)
            videoOptions.Render(device, fontMedium.get(), fontSmall.get(), uiSprite);
    }

    // Both lines are drawn at half the back buffer's width, at heights 150 and 195, in the
    // outcome's colour.
    if (battleOver && fontLarge) {
        const battleEndLines end = battleEndLinesFor(enemySideGone != 0, ownSideGone != 0);
        const float W = float(backBufferDesc.width);
        const std::string first = getUIText(74), second = getUIText(end.secondText);
        fontLarge->DrawText(W * 0.5f, 150.0f, end.colour, first.c_str(), 0x1808, kShadow, 1.0f);
        fontLarge->DrawText(W * 0.5f, 195.0f, end.colour, second.c_str(), 0x1808, kShadow, 1.0f);
    }

    // If Begin fails, its result is returned and the batch is skipped. After End, the camera's
    // projection is set on the device again before the minimap and the order panels draw.
    if (uiSprite && plat::SUCCEEDED(last = uiSprite->Begin(gfx::SPRITE_ALPHABLEND))) {
        for (cGameUIbutton* b : {&exitButton, &menuButton, &soundButton, &videoButton})
            b->Render(uiSprite);
        panelInfoView.Render(uiSprite, fontSmallBold.get());
        panelSquadNav.Render(uiSprite, fontSmallBold.get());
        panelTiming.Render(uiSprite, fontSmallBold.get());
        panelHandWeapon.RenderText(uiSprite, fontSmallBold.get(), fontMedium.get());
        last = uiSprite->End();
        device->SetTransform(gfx::TS_PROJECTION, &gameCamera.projection);
    }

    miniMap.Render(device, uiSprite, fontSmall.get());

    // Mode 1 shows the squad order panel, mode 2 shows no order panel, and every other mode shows
    // the unit control.
    if (navigationMode == 1)
        squadCommand.Render(device, uiSprite, fontSmallBold.get(), fontMedium.get());
    else if (navigationMode != 2)
        unitControl.Render(device, uiSprite, fontSmallBold.get());

    if (debugTargetViewOn) renderDebugTargetView();
    return last;
}
