// The ship control window: the switches' mirror of the ship record and what a click writes back, the rows
// closing up around the weapons the ship has, the engine telegraph's handle, and drawing.
#include "game/ui/cGameUIunit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "game/ui/appGlobals.h"
#include "game/ui/cGameUIsquadCommand.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Sprite.h"

namespace {

constexpr int kUiTextures = 3;
constexpr float kPi = 3.14159265f;

struct switchLook {
    float cellX, cellY;
    int tooltip;
};

// Cells and tooltips in switch order; the tubes' tooltips are made from texts 46/47 and 203.
constexpr switchLook kLooks[swCount] = {
    {448, 160, 24}, {64, 0, 25},  {32, 0, 26},    {512, 0, 35},   {448, 160, 27}, {96, 0, 28},
    {896, 0, 29},   {864, 0, 30}, {928, 0, 31},   {256, 0, 32},   {288, 0, 33},   {320, 0, 34},
    {448, 160, 36}, {128, 0, 37}, {224, 160, 38}, {256, 160, 39}, {288, 160, 40}, {320, 160, 41},
    {960, 0, 43},   {992, 0, 45}, {544, 0, 47},   {576, 0, 47},   {608, 0, 47},   {640, 0, 47},
    {672, 0, 47},   {704, 0, 47}, {448, 160, 48}, {160, 0, 49},   {736, 160, 52}, {608, 160, 50},
};

// A ship index is valid only in 0 .. kMaxUnits - 1, so the -1 that callers pass for "no ship"
// fails here and hides the window.
bool validShip(std::int32_t s) {
    return s >= 0 && s < kMaxUnits;
}

// Releases before Set so the same sprite can be set again, as a second Create does; l, r, t and b
// are the cell's edges in the control atlas and cx, cy its pivot inside the cell.
void setCell(cGameDXsprite& s, plat::gfx::Device* device, float l, float r, float t, float b, float cx,
             float cy) {
    s.Release();
    s.Set(device, kControlAtlas, l, r, t, b, cx, cy, kUiTextures);
}

} // namespace

cGameUIunit::~cGameUIunit() {
    Release();
}

// Each switch starts in a row chosen by its place in the switch order, with x = 32 * (k % 8) as a
// first guess; the Layout call at the end moves every switch to its final place once visibility is
// known.
void cGameUIunit::Create(plat::gfx::Device* device, const float* w, const float* h) {
    width = *w;
    height = *h;
    for (int k = 0; k < swCount; ++k) {
        // The row depends on which group boundary k falls before, so the switch order must keep
        // each weapon group's switches together.
        const float row = k < swGunsFree ? 32 : k < swTorpedoesFree ? 64 : k < swThirdFree ? 96 : 128;
        switches[k].Create(device, 32.0f * float(k % 8), height - row, kLooks[k].cellX, kLooks[k].cellY, 1,
                           false, false, false, getUIText(kLooks[k].tooltip).c_str(), 5, height - 54);
    }
    // The spare button sits at the bottom left with no cell and no tooltip.
    spare.Create(device, 0, height - 32, 0, 0, 0, false, false, false, nullptr, 0, 0);
    telegraphState& t = telegraph;
    // The face is 128 by 128 with its pivot at the centre; the needle's pivot (8, 56) lies near
    // its lower end, so it turns about the hub rather than about its own middle.
    setCell(t.face, device, 0, 128, 0, 128, 64, 64);
    setCell(t.faceRu, device, 128, 256, 320, 448, 64, 64);
    setCell(t.orderNeedle, device, 128, 144, 0, 64, 8, 56);
    setCell(t.orderGrip, device, 144, 208, 0, 16, 56, 8);
    setCell(t.hub, device, 216, 248, 0, 32, 16, 16);
    // Each engine lever is an 8 by 32 cell turning about (4, 28), near its foot.
    for (auto& l : t.levers)
        setCell(l, device, 208, 216, 0, 32, 4, 28);
    dial.Create(device, width / 2.0f, height - 80.0f, 160.0f, 160.0f);
    rudder.Create(device, width / 2.0f - 148.0f, height - 30.0f);
    level.Create(device, width / 2.0f + 117.0f, height - 75.0f);
    Layout(w, h);
}

// Tooltips follow the switch state: torpedo speed shows text 42 or 43 and depth 44 or 45, while
// each tube joins text 46 or 47, text 203 and its number 1 .. 6.
void cGameUIunit::setTooltips(float tipY) {
    for (int k = 0; k < swCount; ++k) {
        int id = kLooks[k].tooltip;
        if (k == swTorpedoSpeed) id = switches[k].checked ? 42 : 43;
        if (k == swTorpedoDepth) id = switches[k].checked ? 44 : 45;
        if (k >= swTube1 && k <= swTube6) {
            char text[256];
            std::snprintf(text, sizeof text, "%s %s %d", getUIText(switches[k].checked ? 46 : 47).c_str(),
                          getUIText(203).c_str(), k - swTube1 + 1);
            switches[k].SetTooltip(text, 5, tipY);
        } else {
            switches[k].SetTooltip(getUIText(id).c_str(), 5, tipY);
        }
    }
}

// Rows are stacked upward from the bottom edge: the third group, then torpedoes, then guns, then
// the general row. The height they use builds up in a.
void cGameUIunit::Layout(const float* w, const float* h) {
    width = *w;
    height = *h;
    const float cx = width / 2.0f;
    telegraph.rect = {cx + 128, cx + 256, height - 160, height - 32};
    telegraph.hubX = cx + 192;
    telegraph.hubY = height - 96;
    level.SetPosition(cx + 117, height - 75);
    dial.SetPosition(cx, height - 80, 160, 160);
    rudder.SetPosition(cx - 148, height - 30);

    float a = 0.0f;
    // Fixed switches always take a 32-pixel place even when hidden, while flowing ones take a
    // place only when visible and close up. For example, with torpedo speed hidden, the depth
    // switch moves into x = 64, right after the two fixed switches.
    auto placeRow = [&](std::initializer_list<int> fixed, std::initializer_list<int> flowing, float y) {
        float x = 0.0f;
        for (int k : fixed) {
            switches[k].SetPosition(x, y);
            x += 32.0f;
        }
        for (int k : flowing) {
            if (!switches[k].visible) continue;
            switches[k].SetPosition(x, y);
            x += 32.0f;
        }
    };
    // The third group's pair fills the bottom row at x 1 and 33 and lifts every later row by 32.
    if (switches[swThirdFree].visible) {
        switches[swThirdFree].SetPosition(1, height - 32);
        switches[swThirdSwitch].SetPosition(33, height - 32);
        a = 32.0f;
    }
    // With the third group shown, the torpedo row lands at height - 64 and a becomes 64.
    const bool torpedoRow = switches[swTorpedoesFree].visible != 0;
    if (torpedoRow) {
        placeRow({swTorpedoesFree, swTorpedoesAllowed},
                 {swTorpedoSpeed, swTorpedoDepth, swTubesBow, swTubesPort, swTubesStarboard, swTubesStern,
                  swTube1, swTube1 + 1, swTube1 + 2, swTube1 + 3, swTube1 + 4, swTube1 + 5},
                 height - 32 - a);
        a += 32.0f;
    }
    const bool gunRow = switches[swGunsFree].visible != 0;
    if (gunRow) {
        placeRow({swGunsFree, swGunsAllowed},
                 {swGunOther, swGunClass2, swGunClass1, swShell3, swShell5, swShell6}, height - 32 - a);
        a += 32.0f;
    }
    // The general row; without a weapon row only its visible switches take places.
    if (gunRow || torpedoRow)
        placeRow({swAllFree, swPickTarget, swOwnTarget, swCentralFire}, {swCounterflooding, swJoinSquad},
                 height - 32 - a);
    else
        placeRow({}, {swAllFree, swPickTarget, swOwnTarget, swCentralFire, swCounterflooding, swJoinSquad},
                 height - 32 - a);
    // The tooltip line sits 54 above the top row's bottom-edge offset. For example, with the third
    // group, torpedo and gun rows all shown, a is 96, the general row is at height - 128 and
    // tooltips are at height - 150; logBaseY takes the same value.
    const float tipY = height - 54 - a;
    setTooltips(tipY);
    logBaseY = std::int32_t(tipY);
}

// Mirrors the ship record into the switches. Each set call passes enabled, visible and checked, in
// that order, which is the same triple the click code tests.
void cGameUIunit::refreshSwitches() {
    const cGameOneUnitData& u = gameUnits[shownShip];
    const unitGunneryFlags& g = u.gunnery;
    auto set = [&](int k, bool e, bool v, bool c) { switches[k].SetState(e, v, c); };
    // A sinking ship hides and disables every switch; Layout still runs so the hidden rows give up
    // their height.
    if (u.physics.isSinking) {
        for (auto& s : switches)
            s.SetState(false, false, false);
        Layout(&width, &height);
        return;
    }
    const bool all = g.allWeaponsFree != 0;
    // With no weapons, the weapon switches and the four general ones are hidden; counterflooding
    // and squad joining are left for refresh to set.
    if (u.weapons.empty()) {
        for (int k = swGunsFree; k <= swThirdSwitch; ++k)
            set(k, false, false, false);
        set(swAllFree, false, false, false);
        set(swPickTarget, false, false, false);
        set(swOwnTarget, false, false, false);
        set(swCentralFire, false, false, false);
        Layout(&width, &height);
        return;
    }
    // Own-target and central-fire stay visible but accept clicks only while some gun or tube can
    // be used.
    const bool anyUsable = g.usableGuns || g.usableTubes;
    set(swAllFree, true, true, all);
    set(swPickTarget, true, true, targetPickMode != 0);
    set(swOwnTarget, anyUsable, true, u.ownTargetChoice != 0);
    set(swCentralFire, anyUsable, true, u.centralFireDirection != 0);

    // A group's "free" switch shows checked while all weapons are free, even if the group's own
    // flag is off.
    const bool guns = g.hasGuns != 0, gunsUsable = g.usableGuns != 0;
    set(swGunsFree, gunsUsable, guns, g.gunsFree || all);
    set(swGunsAllowed, gunsUsable, guns, g.gunFire != 0);
    set(swShell3, gunsUsable, guns, u.wantedShellType == 3);
    set(swShell5, gunsUsable, guns, u.wantedShellType == 5);
    set(swShell6, gunsUsable, guns, u.wantedShellType == 6);
    // Gun classes 0, 1 and 2 map to the three consecutive switches from swGunClass1, the same
    // index that applySwitch writes back.
    for (int c = 0; c < 3; ++c)
        set(swGunClass1 + c, g.usableGunClass[c] != 0, g.hasGunClass[c] != 0, g.gunGroupFire[c] != 0);

    const bool tubes = g.hasTubes != 0, tubesUsable = g.usableTubes != 0;
    const bool torpedoesFree = g.torpedoesFree || all;
    set(swTorpedoesFree, tubesUsable, tubes, torpedoesFree);
    set(swTorpedoesAllowed, tubesUsable, tubes, g.torpedoFire != 0);
    // Sector and single-tube switches are hidden whenever torpedoes are free, including through
    // all-weapons-free.
    for (int d = 0; d < 4; ++d)
        set(swTubesBow + d, g.usableTubeDirection[d] != 0, g.hasTubeDirection[d] && !torpedoesFree,
            g.torpedoSectorFire[d] != 0);
    set(swTorpedoSpeed, g.bothSpeedSettings && tubesUsable, g.bothSpeedSettings && tubes,
        g.torpedoSpeedSetting != 0);
    set(swTorpedoDepth, tubesUsable, tubes, g.torpedoDepthSetting == 0);
    for (int i = 0; i < 6; ++i)
        set(swTube1 + i, g.usableTube[i] != 0, g.tubePresent[i] && !torpedoesFree, g.tubeFire[i] != 0);

    const bool third = g.hasKind2 != 0, thirdUsable = g.usableKind2 != 0;
    set(swThirdFree, thirdUsable, third, g.thirdGroupFree || all);
    set(swThirdSwitch, thirdUsable, third, g.thirdGroupSwitch != 0);
    // Layout must follow the state changes because row placement reads visibility.
    Layout(&width, &height);
}

// Shows at most kMaxEngines engines; the offset table is picked by the engine count minus one, so
// a single engine's lever sits at hub + (36, -12).
void cGameUIunit::updateTelegraph() {
    telegraphState& t = telegraph;
    const cGameOneUnitData& u = gameUnits[shownShip];
    const auto& engines = u.devices.steamEngines;
    t.engines = std::min<int>(int(engines.size()), kMaxEngines);
    // Indicator places around the hub by the number of engines.
    static const float offsets[kMaxEngines][kMaxEngines][2] = {
        {{36, -12}},
        {{-14, 26}, {14, 26}},
        {{0, 22}, {-20, 40}, {20, 40}},
        {{-36, 34}, {-12, 34}, {12, 34}, {36, 34}},
    };
    for (int e = 0; e < t.engines; ++e) {
        const cUnitSteamEngine& engine = engines[std::size_t(e)];
        // The engine's output, not the order: an engine gathers its revolutions over time, and one that
        // lost power or its screws turns slower than the telegraph asks.
        const float ratio = engine.maximumOutput > 0.0f ? engine.output / engine.maximumOutput : 0.0f;
        // A zero maximum gives 0, a non-finite ratio (NaN or infinity) gives 0, and anything else
        // is held in -1 .. 1.
        const float setting = std::isfinite(ratio) ? std::clamp(ratio, -1.0f, 1.0f) : 0.0f;
        // Full ahead (1) tilts the lever by pi / 2, and full astern tilts it the same amount the
        // other way.
        const float angle = setting * kPi / 2.0f;
        // The lever's pivot is (4, 28) inside its cell, so subtracting it puts the pivot exactly
        // at hub + offset.
        t.leverX[e] = t.hubX + offsets[t.engines - 1][e][0] - 4.0f;
        t.leverY[e] = t.hubY + offsets[t.engines - 1][e][1] - 28.0f;
        t.levers[e].SetTransform(t.leverX[e], t.leverY[e], angle, false);
        t.leverColours[e] = engine.outOfAction ? 0xE0E0E0E0u : 0xFFFFFFFFu;
        char text[16];
        // |angle| * 19.098593 equals |setting| * 30, so full power shows 30 and half power shows
        // 15.
        std::snprintf(text, sizeof text, "%d", int(std::fabs(angle) * 19.098593f));
        t.numbers[e] = text;
        // One colour for astern, one for stopped and one for ahead, all chosen from the sign of
        // the clamped setting.
        t.numberColours[e] = setting < 0.0f ? 0xFFFF0000u : setting == 0.0f ? 0xFFD0D0D0u : 0xFF00FF00u;
    }
    char speed[32];
    // The factor is about 1 / kKnot, turning metres per second into knots: 10 m/s prints as
    // "19.4", and moving astern prints without a sign.
    std::snprintf(speed, sizeof speed, "%0.1f", double(std::fabs(u.physics.speed) * 1.9438444f));
    t.speedText = speed;
    const float order = std::clamp(u.devices.engineTelegraph, -1.0f, 1.0f);
    t.face.SetTransform(t.hubX - 64, t.hubY - 64, 0, false);
    t.faceRu.SetTransform(t.hubX - 64, t.hubY - 64, 0, false);
    t.hub.SetTransform(t.hubX - 16, t.hubY - 16, 0, false);
    // An order of 1 turns the needle by 1.9635 rad (about 112.5 degrees); the grip turns with it
    // plus a quarter turn, so it stays across the needle.
    t.orderNeedle.SetTransform(t.hubX - 8, t.hubY - 56, order * 1.9634955f, false);
    t.orderGrip.SetTransform(t.hubX - 56, t.hubY - 8, order * 1.9634955f + kPi / 2.0f, false);
}

// logBaseY is cleared first, so a hidden window reports 0 until Layout sets it again.
void cGameUIunit::refresh(std::int32_t ship, float step) {
    logBaseY = 0;
    // A focused ship of -1 (none) or past the array hides the window.
    if (!validShip(ship)) {
        visible = 0;
        return;
    }
    // shownShip is kept even for an inactive ship, so the next refresh still reads this index.
    shownShip = ship;
    cGameOneUnitData& u = gameUnits[ship];
    if (!u.active) {
        visible = 0;
        return;
    }
    visible = 1;
    refreshSwitches();
    // A sinking ship also clears the last switches and the spare, hides the telegraph and zeroes
    // the dial, rudder and steam bar.
    if (u.physics.isSinking) {
        for (cGameUIbutton* b : {&switches[swCounterflooding], &switches[swJoinSquad], &spare})
            b->SetState(false, false, false);
        telegraph.shown = 0;
        dial.Update(0, 0, false, false);
        rudder.Update(0, 0, 0, false, false, step);
        level.Update(0, false);
        Layout(&width, &height);
        return;
    }
    // Counterflooding is shown only while the UseContrflood setting is on, and is enabled only
    // when the ship also allows it.
    switches[swCounterflooding].SetState(u.counterfloodingAllowed && UseContrflood, UseContrflood != 0,
                                         u.counterfloodingOn != 0);
    // Joining is offered only to a ship outside every squad, and is shown only when its side has
    // at least one squad.
    const bool sideHasSquads = u.side >= 0 && u.side < gameSide::kSides && gameSides[u.side].squadCount > 0;
    const bool inSquad = squadOf(ship) != nullptr;
    switches[swJoinSquad].SetState(!inSquad, sideHasSquads && !inSquad, !inSquad && squadJoinMode != 0);
    // This second Layout is needed because refreshSwitches laid out the rows before
    // counterflooding and joining changed visibility.
    Layout(&width, &height);
    // The telegraph's positions and text are computed before it is marked shown for this frame.
    updateTelegraph();
    telegraph.shown = !interfaceHidden;
    const bool steering = !u.steeringLost;
    // Steering loss reaches the dial and rudder as a flag while their readings are still shown.
    dial.Update(u.physics.heading, u.physics.courseOrder, true, steering);
    rudder.Update(u.devices.rudderPosition, u.devices.helmCommand, u.devices.rudderMotion, true, steering,
                  step);
    // The bar beside the telegraph shows the steam the boilers hold.
    level.Update(u.devices.steamLevel, true);
}

// A null ship pointer becomes -1, which hides the window; a null step becomes 0.
void cGameUIunit::SelectShip(const std::int32_t* ship, const float* step) {
    refresh(ship ? *ship : -1, step ? *step : 0.0f);
}

void cGameUIunit::RefreshShip(const std::int32_t* ship) {
    refresh(ship ? *ship : -1, 0.0f);
}

// It runs after the button handled the click, so checked already holds the new state.
// Counterflooding and squad joining ignore it and toggle the model instead, then copy the result
// back.
void cGameUIunit::applySwitch(int k) {
    cGameOneUnitData& u = gameUnits[shownShip];
    unitGunneryFlags& g = u.gunnery;
    const std::uint8_t on = switches[k].checked;
    // Because group switches show checked while all weapons are free, turning a group off must
    // also clear all-weapons-free, or the switch would stay checked.
    auto dropAllFree = [&]() {
        if (!on && g.allWeaponsFree) {
            g.allWeaponsFree = 0;
            switches[swAllFree].SetChecked(false);
        }
    };
    switch (k) {
    case swAllFree:
        g.allWeaponsFree = on;
        break;
    case swPickTarget:
        targetPickMode = on;
        break;
    case swOwnTarget:
        u.ownTargetChoice = on;
        // Her own choice in place of the target the player gave her.
        if (on) u.fireControl.playerTarget = -1;
        break;
    case swCentralFire:
        u.centralFireDirection = on;
        break;
    case swGunsFree:
        g.gunsFree = on;
        dropAllFree();
        break;
    case swGunsAllowed:
        g.gunFire = on;
        break;
    case swShell3:
    case swShell5:
    case swShell6: {
        // The three checks are read back from wantedShellType, so if setShellType keeps another
        // type, that type's switch stays the checked one.
        const std::int32_t type = k == swShell3 ? 3 : k == swShell5 ? 5 : 6;
        u.setShellType(&type);
        for (int s : {swShell3, swShell5, swShell6})
            switches[s].SetChecked(u.wantedShellType == (s == swShell3 ? 3 : s == swShell5 ? 5 : 6));
        break;
    }
    case swGunClass1:
    case swGunClass2:
    case swGunOther:
        g.gunGroupFire[k - swGunClass1] = on;
        break;
    case swTorpedoesFree:
        g.torpedoesFree = on;
        dropAllFree();
        break;
    case swTorpedoesAllowed:
        g.torpedoFire = on;
        break;
    case swTubesBow:
    case swTubesStern:
        // Sector indices 0 .. 3 follow the switch order from swTubesBow: bow, port, starboard,
        // stern. Bow and stern switch on their own.
        g.torpedoSectorFire[k - swTubesBow] = on;
        break;
    case swTubesPort:
    case swTubesStarboard: {
        const int other = k == swTubesPort ? swTubesStarboard : swTubesPort;
        g.torpedoSectorFire[k - swTubesBow] = on;
        // Port and starboard tubes fire one side at a time.
        if (on) {
            g.torpedoSectorFire[other - swTubesBow] = 0;
            switches[other].SetChecked(false);
        }
        break;
    }
    case swTorpedoSpeed:
        g.torpedoSpeedSetting = on;
        break;
    case swTorpedoDepth:
        // On means depth setting 0, matching the inverted display in refreshSwitches.
        g.torpedoDepthSetting = on ? 0 : 1;
        break;
    case swThirdFree:
        g.thirdGroupFree = on;
        dropAllFree();
        break;
    case swThirdSwitch:
        g.thirdGroupSwitch = on;
        break;
    case swCounterflooding: {
        // Asks for the opposite of the ship's current state; the switch then shows whatever
        // setCounterflooding left.
        const bool want = !u.counterfloodingOn;
        u.setCounterflooding(&want);
        switches[k].SetChecked(u.counterfloodingOn != 0);
        break;
    }
    case swJoinSquad:
        squadJoinMode = squadJoinMode ? 0 : 1;
        switches[k].SetChecked(squadJoinMode != 0);
        break;
    default:
        if (k >= swTube1 && k <= swTube6) g.tubeFire[k - swTube1] = on;
        break;
    }
}

// telegraphValue turns the pointer's offset from the hub into an order value, and shipOrdered then
// records the change for the ship with leaderSpeed::telegraph.
void cGameUIunit::setEngineOrderAt(int x, int y) {
    if (!validShip(shownShip)) return;
    const float v = telegraphValue(float(x) - telegraph.hubX, float(y) - telegraph.hubY);
    gameUnits[shownShip].setEngineOrder(&v);
    shipOrdered(shownShip, leaderSpeed::telegraph, true);
}

// A left press on the ring arms it; moving more than 2 pixels while pressed starts a drag, which
// sets orders while the pointer stays on the ring; a left release on the ring or during a drag
// sets the final order.
bool cGameUIunit::telegraphMouse(const plat::window::Message& message, int x, int y, std::uint8_t* over) {
    telegraphState& t = telegraph;
    if (!t.shown || !validShip(shownShip)) return false;
    const float dx = float(x) - t.hubX, dy = float(y) - t.hubY;
    const bool inRect = t.rect.contains(float(x), float(y));
    const uiMouseEvent event = uiMouseEventOf(message);
    const bool left = (message.button & plat::window::kButtonLeft) != 0;
    // Leaving the telegraph's rectangle ends any press or drag, and the event is not taken.
    if (!inRect) {
        if (t.dragging) {
            // Leaving while dragging sets the order for the last point.
            setEngineOrderAt(x, y);
            t.dragging = 0;
        }
        t.pressed = 0;
        return false;
    }
    const bool ring = inTelegraphRing(dx, dy);
    const bool hub = dx * dx + dy * dy <= 256.0f;
    if (event == uiMouseEvent::Press && left) {
        if (ring) {
            t.pressed = 1;
            t.pressX = x;
            t.pressY = y;
            return true;
        }
        // A press on the hub (radius 16) is taken but sets no order.
        return hub;
    }
    if (event == uiMouseEvent::Release && left) {
        const bool act = ring || t.dragging;
        if (act) setEngineOrderAt(x, y);
        t.pressed = t.dragging = 0;
        return act;
    }
    if (event == uiMouseEvent::Move) {
        if (ring) uiSetFlag(over);
        // The distance counts x and y steps together: a press at (100, 100) followed by a move to
        // (102, 101) gives 3 and starts dragging.
        if (t.pressed && !t.dragging && std::abs(x - t.pressX) + std::abs(y - t.pressY) > 2) t.dragging = 1;
        if (t.dragging && ring) setEngineOrderAt(x, y);
        return ring || t.dragging;
    }
    return ring;
}

// Switches come first, then the telegraph, the dial and the rudder; the first one that acts ends
// the search.
bool cGameUIunit::OnClick(const plat::window::Message& message, const int* px, const int* py,
                          std::uint8_t* over) {
    if (!visible || !validShip(shownShip)) return false;
    const int x = *px, y = *py;
    bool acted = false;
    for (int k = 0; k < swCount && !acted; ++k) {
        cGameUIbutton& b = switches[k];
        if (!b.visible || !b.enabled) continue;
        if (b.HandleMouse(message, x, y, over)) {
            applySwitch(k);
            acted = true;
        }
    }
    // A switch change can alter other switches (all-free, shells, tube sides), so the whole ship
    // is re-read.
    if (acted) {
        RefreshShip(&shownShip);
        return true;
    }
    if (telegraphMouse(message, x, y, over)) acted = true;
    float course = 0.0f;
    if (!acted && dial.HandleMouse(message, x, y, &course, over)) {
        gameUnits[shownShip].setCourseOrder(course);
        shipOrdered(shownShip, leaderSpeed::kept, true);
        acted = true;
    }
    if (!acted && rudder.HandleMouse(message, x, y)) acted = true;
    if (acted) return true;
    // With nothing changed, the event still counts as taken while the pointer is over any visible
    // switch, the dial, the rudder or the shown telegraph.
    for (const auto& b : switches)
        if (b.visible && b.pointerInside) return true;
    return (dial.visible && dial.pointerInside) || (rudder.visible && rudder.pointerInside) ||
           (telegraph.shown && telegraph.rect.contains(float(x), float(y)));
}

// The steam bar draws before the sprite batch, and the telegraph numbers and speed are drawn as
// text after End.
void cGameUIunit::Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite, gameD3Dfont* tooltipFont) {
    if (!visible || !sprite) return;
    level.Render(device);
    sprite->Begin(plat::gfx::SPRITE_ALPHABLEND);
    for (auto& s : switches)
        s.RenderWithTooltip(sprite, tooltipFont);
    telegraphState& t = telegraph;
    if (t.shown) {
        (uiLanguage == 0 ? t.faceRu : t.face).Draw(sprite, nullptr, 0xFFFFFFFFu);
        for (int e = 0; e < t.engines; ++e)
            t.levers[e].Draw(sprite, nullptr, t.leverColours[e]);
        t.orderNeedle.Draw(sprite, nullptr, 0xFFFFFFFFu);
        t.orderGrip.Draw(sprite, nullptr, 0xFFFFFFFFu);
        t.hub.Draw(sprite, nullptr, 0xFFFFFFFFu);
    }
    rudder.Render(sprite);
    dial.Render(sprite);
    sprite->End();
    if (t.shown && tooltipFont) {
        for (int e = 0; e < t.engines; ++e)
            tooltipFont->DrawText(t.leverX[e] + 4, t.leverY[e] + 38, t.numberColours[e], t.numbers[e].c_str(),
                                  fontCentreX | fontCentreY, cGameUIbutton::kShadowColour, 1.0f);
        // The speed in knots is centred under the telegraph's rectangle.
        tooltipFont->DrawText(t.hubX, t.rect.bottom + 12, 0xFFFFFF00u, t.speedText.c_str(),
                              fontCentreX | fontCentreY, cGameUIbutton::kShadowColour, 1.0f);
    }
    // Drawing ends with the camera's projection set on the device.
    if (device) device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}

// Only the steam bar is told that the device was lost.
void cGameUIunit::Invalidate() {
    level.Invalidate();
}

// Switches, the spare button and the steam bar are restored; the telegraph sprites, dial and
// rudder are not touched.
void cGameUIunit::Restore(plat::gfx::Device* device) {
    for (auto& s : switches)
        s.Restore();
    spare.Restore();
    level.Restore(device);
}

// Releases every sprite and control that Create set up; the destructor also calls it.
void cGameUIunit::Release() {
    for (auto& s : switches)
        s.Release();
    spare.Release();
    telegraphState& t = telegraph;
    for (cGameDXsprite* s : {&t.face, &t.faceRu, &t.hub, &t.orderNeedle, &t.orderGrip})
        s->Release();
    for (auto& l : t.levers)
        l.Release();
    dial.Release();
    rudder.Release();
    level.Release();
}
