// The squadron command panel: rows of the shown squadron, the order controls, and the copy of the
// squadron's order that a click changes and hands back as one order when it differs.
#include "game/ui/cGameUIsquadCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/coreUtils.h"
#include "common/core/uiTextTable.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameSide.h"
#include "game/ui/appGlobals.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Sprite.h"

// A non-zero value hides the panel at its next Update, which sets visible from it.
std::uint8_t interfaceHidden = 0;

namespace {

// Turn buttons in their stored order, with their angles (rad) and formation steps.
constexpr float kTurnAngles[6] = {-3.1315928f, -1.5707964f, -0.7853982f, 0.7853982f, 1.5707964f, 3.1315928f};
// These run parallel to kTurnAngles, button by button: the 45° turns move the formation one code,
// the 90° turns two and the near-half turns four.
constexpr std::int32_t kTurnSteps[6] = {-4, -2, -1, 1, 2, 4};
constexpr float kTurnCells[6] = {768, 800, 832, 864, 896, 928};
constexpr int kTurnTips[6] = {62, 60, 58, 59, 61, 63};
// The formation buttons' tooltips, in the order of their codes 1, 7, 3, 8, 2.
constexpr int kFormationTips[5] = {53, 56, 57, 54, 55};
// The order a click tries them in: -45, +45, -90, +90, -179.4, +179.4.
constexpr int kTurnClickOrder[6] = {2, 3, 1, 4, 0, 5};

// Member slots can hold indices outside gameUnits, so each one is tested before use.
bool validShip(std::int32_t s) {
    return s >= 0 && s < kMaxUnits;
}

// The returned string lives until the end of the statement it is used in, so c_str() stays usable
// for that call.
std::string uiText(int id) {
    return getUIText(id);
}

} // namespace

// Formation codes 1 to 8 form a ring that the steps turn. Codes 4, 5 and 6 are folded onto 8, 1
// and 2, and only that fold returns true, which tells the caller to re-sort the members. Example:
// 2 + 2 = 4 becomes 8 and returns true; 1 + 2 = 3 stays 3 and returns false; 1 − 1 wraps through
// the added 8 to 8. A zero step or a code outside 1 to 8 leaves the formation unchanged and
// returns false.
bool rotateFormation(std::int32_t& formation, std::int32_t steps) {
    if (steps == 0 || formation < 1 || formation > 8) return false;
    const std::int32_t turned = ((formation - 1 + steps % 8) % 8 + 8) % 8 + 1;
    switch (turned) {
    case 4:
        formation = 8;
        return true;
    case 5:
        formation = 1;
        return true;
    case 6:
        formation = 2;
        return true;
    default:
        formation = turned;
        return false;
    }
}

// The panel is hidden first, then the dial and every button are released.
cGameUIsquadCommand::~cGameUIsquadCommand() {
    visible = 0;
    Release();
}

// Null when the shown side or squad index is out of range, including a squad index at or past the
// side's squadCount or kMaxSquads.
gameSquad* cGameUIsquadCommand::shownSquadRecord() const {
    if (shownSide < 0 || shownSide >= gameSide::kSides) return nullptr;
    gameSide& s = gameSides[shownSide];
    if (shownSquad < 0 || shownSquad >= std::min<int>(s.squadCount, gameSide::kMaxSquads)) return nullptr;
    return &s.squads[shownSquad];
}

int cGameUIsquadCommand::rowsUsed() const {
    const gameSquad* q = shownSquadRecord();
    // The member count, clamped to the rows available; 0 when no squadron is shown.
    return q ? std::clamp<int>(q->count, 0, kRows) : 0;
}

cGameUIbutton& cGameUIsquadCommand::formationButton(std::int32_t code) {
    for (int k = 0; k < 5; ++k)
        if (kFormationCodes[k] == code) return formations[k];
    // An unknown code falls back to the first button, code 1.
    return formations[0];
}

// The buttons are made once here at rough places. Layout, called at the end, moves them for the
// screen size, and through placeOrderLine it places the order line and the turns, which are
// created at y 0.
void cGameUIsquadCommand::Create(plat::gfx::Device* device, const float* w, const float* h) {
    width = *w;
    height = *h;
    const float cx = width / 2.0f;
    dial.Create(device, cx, height - 80.0f, 160.0f, 160.0f);
    // Codes 1, 7, 3, 8, 2: places, cells and tooltips. Both lines abreast show the abreast picture; their
    // places and tooltips tell them apart.
    const float places[5][2] = {{cx - 16, height - 192},
                                {cx - 80, height - 172},
                                {cx + 48, height - 172},
                                {cx - 48, height - 188},
                                {cx + 16, height - 188}};
    const float cells[5] = {608, 672, 672, 640, 704};
    for (int k = 0; k < 5; ++k)
        formations[k].Create(device, places[k][0], places[k][1], cells[k], 160, 1, true, true, k == 0,
                             uiText(kFormationTips[k]).c_str(), 5, height - 24);
    for (int k = 0; k < 6; ++k)
        turns[k].Create(device, 320 + 32.0f * float(k), 0, kTurnCells[k], 160, 0, true, false, false,
                        uiText(kTurnTips[k]).c_str(), 5, 0);
    speedUp.Create(device, cx - 16, height - 124, 992, 160, 0, true, true, false, nullptr, 0, 0);
    speedDown.Create(device, cx - 16, height - 92, 960, 160, 0, true, true, false, nullptr, 0, 0);
    // Layout repeats these insets after each move of the two speed buttons.
    speedUp.InsetHitRect(0, 12);
    speedDown.InsetHitRect(0, 12);
    orderedSpeed.Create(device, 320, height - 32, 416, 160, 1, true, true, false, uiText(66).c_str(), 5, 0);
    orders.Create(device, 288, 0, 576, 160, 1, true, true, false, uiText(270).c_str(), 5, 0);
    const float modeCells[5][2] = {{384, 0}, {608, 160}, {832, 320}, {864, 320}, {896, 320}};
    for (int k = 0; k < 5; ++k)
        targetModes[k].Create(device, k == 0 ? 448 : 288 + 32.0f * float(k), 0, modeCells[k][0],
                              modeCells[k][1], 1, k != 0, false, false, uiText(265 + k).c_str(), 5, 0);
    for (row& r : rows) {
        // The row buttons are made at y 0; Layout stacks the rows.
        r.formation.Create(device, 0, 0, 160, 320, 1, true, false, false, uiText(64).c_str(), 5, 0);
        r.name.CreateMenuButton(device, 160, 16, 7, "", true, false, nullptr, 0, 0);
        r.select.Create(device, 288, 0, 576, 160, 1, true, false, false, uiText(65).c_str(), 5, 0);
        r.ahead.Create(device, 320, 0, 64, 320, 0, true, false, false, uiText(67).c_str(), 5, 0);
        r.remove.Create(device, 352, 0, 0, 0, 1, true, false, false, uiText(68).c_str(), 5, 0);
    }
    Layout(w, h);
}

// The rows stack upward from the bottom edge, 32 apart: with height 600, row 0 is at 568 and row 2
// at 504. With no squadron shown, all kRows rows are counted for the order line.
void cGameUIsquadCommand::Layout(const float* w, const float* h) {
    width = *w;
    height = *h;
    const float cx = width / 2.0f;
    dial.SetPosition(cx, height - 80.0f, 160.0f, 160.0f);
    const float places[5][2] = {{cx - 16, height - 192},
                                {cx - 80, height - 172},
                                {cx + 48, height - 172},
                                {cx - 48, height - 188},
                                {cx + 16, height - 188}};
    for (int k = 0; k < 5; ++k)
        formations[k].SetPosition(places[k][0], places[k][1]);
    speedUp.SetPosition(cx - 16, height - 124);
    speedUp.InsetHitRect(0, 12);
    speedDown.SetPosition(cx - 16, height - 92);
    speedDown.InsetHitRect(0, 12);
    for (int u = 0; u < kRows; ++u) {
        const float y = height - 32.0f - 32.0f * float(u);
        rows[u].formation.SetPosition(0, y);
        rows[u].name.SetCentre(160, y + 16);
        rows[u].select.SetPosition(288, y);
        rows[u].ahead.SetPosition(320, y);
        rows[u].remove.SetPosition(352, y);
    }
    const int shown = shownSquadRecord() ? rowsUsed() : kRows;
    // orderedSpeed sits at the topmost used row's height, 32 × shown above the bottom edge.
    orderedSpeed.SetPosition(320, height - 32.0f * float(shown));
    speedTextX = cx;
    speedTextY = height - 80.0f;
    placeOrderLine(shown);
}

// top is the height of the row just above the topmost used row; the order buttons go one row above
// that and the turns two. Example: height 600 with three rows gives top 472, the order line at
// 440, the turns at 408 and the tooltips at 480.
void cGameUIsquadCommand::placeOrderLine(int shown) {
    const float top = height - 32.0f - 32.0f * float(shown);
    const float tipY = height - 32.0f * float(shown) - 24.0f;
    orders.SetPosition(288, top - 32);
    orders.SetTooltipPos(5, tipY);
    for (int k = 0; k < 5; ++k) {
        targetModes[k].SetPosition(k == 0 ? 448 : 288 + 32.0f * float(k), top - 32);
        targetModes[k].SetTooltipPos(5, tipY);
    }
    for (int k = 0; k < 6; ++k) {
        turns[k].SetPosition(320 + 32.0f * float(k), top - 64);
        turns[k].SetTooltipPos(5, tipY);
    }
    for (row& r : rows)
        for (cGameUIbutton* b : {&r.formation, &r.select, &r.ahead, &r.remove})
            b->SetTooltipPos(5, tipY);
    orderedSpeed.SetTooltipPos(5, tipY);
    for (auto& f : formations)
        f.SetTooltipPos(5, tipY);
    // The message log stands above the order buttons (and the turns while they are shown), clear of them.
    const float highest = orders.checked ? top - 64.0f : top - 32.0f;
    // With the numbers above, logBaseY is 398 while the orders button is checked and 430
    // otherwise.
    logBaseY = std::int32_t(highest - 10.0f);
}

void cGameUIsquadCommand::SetTexts() {
    // Only the texts change; each tooltip keeps the place it has.
    auto set = [](cGameUIbutton& b, int id) { b.SetTooltip(uiText(id).c_str(), b.tooltipX, b.tooltipY); };
    for (int k = 0; k < 5; ++k)
        set(formations[k], kFormationTips[k]);
    for (int k = 0; k < 6; ++k)
        set(turns[k], kTurnTips[k]);
    set(orderedSpeed, 66);
    set(orders, 270);
    for (int k = 0; k < 5; ++k)
        set(targetModes[k], 265 + k);
    for (row& r : rows) {
        set(r.formation, 64);
        set(r.select, 65);
        set(r.ahead, 67);
        set(r.remove, 68);
    }
}

void cGameUIsquadCommand::showFormation(std::int32_t code) {
    // Exactly one formation button ends up checked: the one for code, or the first button for an
    // unknown code.
    cGameUIbutton& on = formationButton(code);
    for (auto& f : formations)
        f.SetChecked(&f == &on);
}

// The target-mode buttons and the turns are shown only while the orders button is checked, and the
// button matching the squadron's mode is checked; mode 0 has no shown button.
void cGameUIsquadCommand::refreshOrders() {
    const gameSquad* q = shownSquadRecord();
    const bool open = orders.checked != 0;
    for (int k = 0; k < 5; ++k) {
        const bool show = open && k != 0;
        targetModes[k].SetVisible(show);
        targetModes[k].SetChecked(show && q && q->mode == k);
    }
    for (auto& t : turns)
        t.SetVisible(open);
}

void cGameUIsquadCommand::Update(const std::int32_t* side, const std::int32_t* squad, const float* step) {
    (void)step;
    // A null pointer counts as -1, which hides the panel below.
    const std::int32_t s = side ? *side : -1, i = squad ? *squad : -1;
    const bool validSide = s >= 0 && s < gameSide::kSides;
    if (!validSide || gameSides[s].squadCount == 0 || i < 0 ||
        i >= std::min<int>(gameSides[s].squadCount, gameSide::kMaxSquads)) {
        // Forgetting the shown squadron makes the next valid call count as a change.
        shownSide = shownSquad = -1;
        visible = 0;
        return;
    }
    gameSquad& q = gameSides[s].squads[i];
    bool shownChanged = false;
    // Switching squadrons forces the captions, the target distribution and the layout below to run
    // again.
    if (s != shownSide || i != shownSquad) {
        q.changed = 1;
        shownChanged = true;
    }
    shownSide = s;
    shownSquad = i;
    const int count = std::clamp<int>(q.count, 0, gameSquad::kMaxMembers);
    const int shown = rowsUsed();
    if (q.changed) {
        // A squadron larger than the rows shows its leader and the ships next in line.
        for (int u = 0; u < shown; ++u) {
            // The rows run bottom-up against the member list: with three rows shown, rows[0] holds
            // members[2] and rows[2] holds members[0]. OnClick maps the rows the same way.
            const std::int32_t m = q.members[shown - 1 - u];
            rows[u].name.SetCaption(validShip(m) ? gameUnits[m].name.c_str() : "");
        }
        q.distributeTargets();
        q.changed = 0;
        Layout(&width, &height);
    }
    // This is checked after the refresh above, so captions and layout stay current while the
    // interface is hidden.
    visible = !interfaceHidden;
    if (!visible) return;

    const std::int32_t leader = q.leader;
    const bool leaderValid = validShip(leader);
    dial.Update(leaderValid ? gameUnits[leader].physics.heading : 0.0f, q.course, true, true);
    showFormation(q.formation);
    // speedDown is enabled only above a fixed lowest speed, and speedUp only while the leader can
    // go faster than the ordered speed; with no valid leader, speedUp is disabled.
    speedDown.SetEnabled(q.speed > 1.9438444f);
    speedUp.SetEnabled(leaderValid && gameUnits[leader].physics.maxSpeedAhead > q.speed);
    // Rows past the squadron's size are hidden; Render skips any row whose formation button is
    // hidden.
    for (int u = shown; u < kRows; ++u)
        for (cGameUIbutton* b :
             {&rows[u].formation, &rows[u].name, &rows[u].select, &rows[u].ahead, &rows[u].remove})
            b->SetVisible(false);
    for (int u = 0; u < shown; ++u) {
        const int index = shown - 1 - u;
        const std::int32_t m = q.members[index];
        // A row whose member index is invalid keeps the state it had.
        if (!validShip(m)) continue;
        const cGameOneUnitData& ship = gameUnits[m];
        const bool steerable = !ship.steeringLost && !ship.physics.isSinking;
        const bool keeps = ship.tactic.inSquad != 0;
        row& r = rows[u];
        r.name.SetState(steerable, true, false);
        r.formation.SetState(steerable, true, keeps);
        // A sinking ship's row cannot be selected.
        r.select.SetEnabledVisible(!ship.physics.isSinking, !ship.physics.isSinking);
        // A selection does not carry over to another squadron.
        if (shownChanged) r.select.SetChecked(false);
        if (r.select.checked) {
            // The move-ahead button appears only on the selected row and not for index 0; it works
            // only while the ship keeps its place in the squadron.
            r.ahead.SetEnabledVisible(index > 0 && keeps, index > 0);
        } else {
            r.ahead.SetEnabledVisible(false, false);
        }
        r.remove.SetEnabledVisible(r.select.checked != 0, r.select.checked != 0);
    }
    (void)count;
    orderedSpeed.SetState(true, true, q.freeManoeuvre == 0);
    // Below a small threshold the speed shows text 259 instead of a number; above it, the number
    // is rounded to a whole value and followed by text 196.
    if (q.speed >= 0.005399568f) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.f%s", double(q.speed * 1.9438444f), uiText(196).c_str());
        speedText = buffer;
    } else {
        speedText = uiText(259);
    }
    // This runs on each Update because the orders button may have been toggled, which moves
    // logBaseY.
    placeOrderLine(shown);
}

// The controls are tried in a fixed order, and the first that takes the message ends the search.
// Course and formation change only local copies, which are applied at the end through one
// applyOrder when they differ. Free manoeuvre, speed, mode, member changes and kept formations are
// written straight into the squadron. Returns true when a control acted; otherwise returns whether
// the pointer is over a visible button.
bool cGameUIsquadCommand::OnClick(const plat::window::Message& message, const int* px, const int* py,
                                  std::uint8_t* over) {
    if (!visible) return false;
    gameSquad* q = shownSquadRecord();
    if (!q) return false;
    const int x = *px, y = *py;
    std::int32_t formation = q->formation;
    float course = q->course, speed = q->speed, interval = q->interval, fifth = q->fifthValue;
    // setSpeed writes q->speed at once, so a speed change is found by comparing against this copy.
    const float speedBefore = q->speed;
    bool acted = false, keepSelection = false;

    float picked = 0.0f;
    // The dial hands back the picked course through picked.
    if (dial.HandleMouse(message, x, y, &picked, over)) {
        course = picked;
        acted = true;
    }
    if (!acted && orderedSpeed.HandleMouse(message, x, y, over)) {
        q->freeManoeuvre = orderedSpeed.checked ? 0 : 1;
        acted = true;
    }
    // Codes 1, 8, 7, 2, 3.
    for (int k : {0, 3, 1, 4, 2}) {
        if (acted) break;
        if (formations[k].HandleMouse(message, x, y, over)) {
            formation = kFormationCodes[k];
            showFormation(formation);
            acted = true;
        }
    }
    for (int k : kTurnClickOrder) {
        if (acted) break;
        if (turns[k].HandleMouse(message, x, y, over)) {
            // Turns are taken from the squadron's current course, not from a course picked earlier
            // in this call. Example: a +90° turn (step 2) from formation 3 gives 5, which is
            // folded to 1, and the members are re-sorted; from formation 1 it gives 3 with no
            // sort.
            course = wrapAngle2Pi(q->course + kTurnAngles[k], false);
            if (rotateFormation(formation, kTurnSteps[k])) q->sortMembers();
            showFormation(formation);
            // A turn closes the order line, which hides the turns and the target modes again.
            orders.SetChecked(false);
            refreshOrders();
            acted = true;
        }
    }
    if (!acted && speedDown.HandleMouse(message, x, y, over)) {
        q->setSpeed(q->speed - kKnot);
        acted = true;
    }
    if (!acted && speedUp.HandleMouse(message, x, y, over)) {
        q->setSpeed(q->speed + kKnot);
        acted = true;
    }
    if (!acted && orders.HandleMouse(message, x, y, over)) {
        refreshOrders();
        acted = true;
    }
    for (int k = 0; k < 5 && !acted; ++k) {
        if (targetModes[k].HandleMouse(message, x, y, over)) {
            // The clicked index is the mode number; refreshOrders checks the button whose index
            // equals q->mode.
            q->mode = std::int8_t(k);
            // The squadron's order replaces the targets the player gave its ships one by one.
            for (int i = 0; i < q->count; ++i)
                if (validShip(q->members[i])) gameUnits[q->members[i]].fireControl.playerTarget = -1;
            // Targets are handed out again under the new mode, after the ships' own targets have
            // been cleared.
            q->distributeTargets();
            orders.SetChecked(false);
            refreshOrders();
            acted = true;
        }
    }
    const int shown = rowsUsed();
    for (int u = 0; u < shown && !acted; ++u) {
        row& r = rows[u];
        // The same bottom-up mapping as in Update: row u holds members[shown − 1 − u].
        std::int32_t index = shown - 1 - u;
        const std::int32_t m = q->members[index];
        if (r.formation.HandleMouse(message, x, y, over)) {
            // The player's word: it holds until the player gives it back.
            q->keepFormation(m, r.formation.checked != 0);
            acted = true;
        } else if (r.name.HandleMouse(message, x, y, over)) {
            // A click on a name changes nothing, but it keeps any row selection.
            acted = keepSelection = true;
        } else if (r.ahead.HandleMouse(message, x, y, over)) {
            q->moveMember(index, false);
            acted = true;
        } else if (r.select.HandleMouse(message, x, y, over)) {
            // Selection works like radio buttons across the rows; keepSelection stops the clearing
            // below.
            for (int o = 0; o < kRows; ++o)
                if (o != u) rows[o].select.SetChecked(false);
            acted = keepSelection = true;
        } else if (r.remove.HandleMouse(message, x, y, over)) {
            q->removeAt(index);
            // With fewer than two members left, navigationMode is set to 0.
            if (q->count < 2) navigationMode = 0;
            acted = true;
        }
    }
    if (!acted) {
        // When no control acted, the message still counts as used if the pointer is over any
        // visible button of the panel, the dial aside.
        auto overAny = [&]() {
            for (cGameUIbutton* b : {&speedDown, &speedUp, &orderedSpeed, &orders})
                if (b->visible && b->pointerInside) return true;
            for (auto* group : {formations, turns, targetModes})
                for (int k = 0; k < (group == formations || group == targetModes ? 5 : 6); ++k)
                    if (group[k].visible && group[k].pointerInside) return true;
            for (int u = 0; u < shown; ++u)
                for (cGameUIbutton* b :
                     {&rows[u].formation, &rows[u].name, &rows[u].select, &rows[u].ahead, &rows[u].remove})
                    if (b->visible && b->pointerInside) return true;
            return false;
        };
        return overAny();
    }
    // Any other action clears every row's selection.
    if (!keepSelection)
        for (row& r : rows)
            r.select.SetChecked(false);
    (void)speed;
    // The copies of interval and fifthValue are not changed in this method, so a new formation,
    // course or speed is what makes differs true.
    const bool differs = formation != q->formation || course != q->course || speedBefore != q->speed ||
                         interval != q->interval || fifth != q->fifthValue;
    // A single order carries the formation code as a float, together with the course and the
    // interval.
    if (differs) q->applyOrder(false, 1, float(formation), course, interval);
    return true;
}

void cGameUIsquadCommand::Render(plat::gfx::Device* device, plat::gfx::Sprite* sprite,
                                 gameD3Dfont* tooltipFont, gameD3Dfont* captionFont) {
    // Nothing is drawn while the panel is hidden or without a sprite.
    if (!visible || !sprite) return;
    sprite->Begin(plat::gfx::SPRITE_ALPHABLEND);
    dial.Render(sprite);
    speedDown.Render(sprite);
    speedUp.Render(sprite);
    for (auto& f : formations)
        f.RenderWithTooltip(sprite, tooltipFont);
    for (auto& t : turns)
        t.RenderWithTooltip(sprite, tooltipFont);
    // Row buttons are drawn only for rows whose formation button is visible, which Update sets for
    // the used rows.
    for (row& r : rows) {
        if (!r.formation.visible) continue;
        r.ahead.RenderWithTooltip(sprite, tooltipFont);
        r.name.RenderWithCaption(sprite, captionFont, tooltipFont);
        r.formation.RenderWithTooltip(sprite, tooltipFont);
        r.select.RenderWithTooltip(sprite, tooltipFont);
        r.remove.RenderWithTooltip(sprite, tooltipFont);
    }
    orderedSpeed.RenderWithTooltip(sprite, tooltipFont);
    orders.RenderWithTooltip(sprite, tooltipFont);
    // The target-mode buttons are drawn only while the order line is open.
    if (orders.checked)
        for (auto& t : targetModes)
            t.RenderWithTooltip(sprite, tooltipFont);
    sprite->End();
    // The speed text is drawn after End, centred on the dial's centre as Layout set it.
    if (tooltipFont)
        tooltipFont->DrawText(speedTextX, speedTextY, 0xFFFFFF00u, speedText.c_str(),
                              fontCentreX | fontCentreY, cGameUIbutton::kShadowColour, 1.0f);
    // The device's projection is set to gameCamera's after the panel has been drawn.
    if (device) device->SetTransform(plat::gfx::TS_PROJECTION, &gameCamera.projection);
}

void cGameUIsquadCommand::Invalidate() {
    // Buttons hold nothing a lost device takes away.
}

// Visits every button of the panel, the rows included; the dial is not among them.
template <class F> void cGameUIsquadCommand::forEachButton(F f) {
    for (auto* b : {&speedDown, &speedUp, &orderedSpeed, &orders})
        f(*b);
    for (auto* group : {&formations, &targetModes})
        for (auto& b : *group)
            f(b);
    for (auto& b : turns)
        f(b);
    for (row& r : rows)
        for (cGameUIbutton* b : {&r.formation, &r.name, &r.select, &r.ahead, &r.remove})
            f(*b);
}

void cGameUIsquadCommand::Restore(plat::gfx::Device* device) {
    (void)device;
    Invalidate();
    // Each button is restored; the dial is left as it is.
    forEachButton([](cGameUIbutton& b) { b.Restore(); });
}

void cGameUIsquadCommand::Release() {
    Invalidate();
    // The dial is released first, then every button.
    dial.Release();
    forEachButton([](cGameUIbutton& b) { b.Release(); });
}
