// The battle set-up: offered classes, the two columns, nations, sliders, and the scenario they make.
#include "game/ui/gameScreenChooseSet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/libUnitTech.h"
#include "game/ui/screenText.h"
#include "platform/gfx/Sprite.h"

namespace {

// The title and the three slider captions in Render are drawn with this colour, this shadow colour
// and these flags.
constexpr std::uint32_t kTextColour = 0xFFFFFF00u, kShadowColour = 0xFF101010u;
constexpr std::uint32_t kTextFlags = 0x1808u;
constexpr float kDiagonal = 0.70710677f; // cos 45 degrees
constexpr float kCable = 185.2f;         // m
constexpr float kCourse = 0.7853982f;    // rad
// Ten knots in metres a second (10 × 1852 / 3600), the speed every ship in the built scenario
// starts at.
constexpr float kTenKnots = 5.1444445f;  // m/s
constexpr float kMile = 1852.0f;         // m

// The generator's 15-bit range (0 to 32767) the weather's scales are made for; the C library's own
// range may be far wider.
int rand15() {
    // Masking keeps the low 15 bits, so the result stays within 0 to 32767 whatever RAND_MAX is.
    return std::rand() & 0x7FFF;
}

// Byte-wise order of two names; a name that begins a longer one comes first.
int compareBytes(const std::string& a, const std::string& b) {
    // std::string::compare may return any negative or positive value; the result is brought down
    // to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// True when class a comes before class b, or ties with it.
bool comesFirstOrTies(const unitTechData& a, const unitTechData& b) {
    // Ship types sort ascending first. Within a type the class names are compared pair by pair,
    // and the first unequal pair decides.
    if (a.shipType != b.shipType) return a.shipType < b.shipType;
    const std::size_t n = std::min(a.classNames.size(), b.classNames.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int c = compareBytes(a.classNames[i], b.classNames[i]);
        if (c != 0) return c < 0;
    }
    // With every shared name equal, the shorter list comes first: {"A"} against {"A","B"} gives
    // true. Equal lists also give true, so sortShipTypes exchanges tied classes as well.
    return a.classNames.size() <= b.classNames.size();
}

} // namespace

gameScreenChooseSet::gameScreenChooseSet() {
    // The screen begins with a scenario holding only the sea and no ships.
    gameScenario.resetJustSea();
}

gameScreenChooseSet::~gameScreenChooseSet() {
    // The qualified call runs this class's release, which also releases the base's objects. The
    // start and back buttons follow separately, because ReleaseDeviceObjects does not touch them.
    gameScreenChooseSet::ReleaseDeviceObjects();
    startButton.Release();
    backButton.Release();
}

void gameScreenChooseSet::Create(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite, gameD3Dfont* large,
                                 gameD3Dfont* medium, gameD3Dfont* small, std::uint32_t colour,
                                 std::int32_t w, std::int32_t h, const char*) {
    // Builds the screen from nothing: scenario reset, all three lists and the three class vectors
    // emptied, the offered classes read from the data folder, the buttons made, and everything
    // placed by layOut(true). The unnamed last argument is ignored; the base always receives the
    // same background file.
    gameScenario.resetJustSea();
    gameScreenBase::Create(dev, newSprite, large, medium, small, colour, w, h, "back_menus.tga");
    device = dev;
    playerList.Clear();
    enemyList.Clear();
    availableList.Clear();
    availableShips.clear();
    playerShips.clear();
    enemyShips.clear();
    laidOut = false;
    std::vector<std::string> files;
    // A failed listing or an empty folder returns here. laidOut then stays false, so Render draws
    // only the title and HandleInput answers keys but no mouse.
    if (listSubfolders(sysFiles.dataFolder, "*.dtx", files) < 0 || files.empty()) return;
    for (const std::string& file : files) {
        // Names of four characters or fewer are skipped; the rest lose their last four characters
        // before the lookup, so "ship.dtx" is looked up as "ship".
        if (file.size() <= 4) continue;
        const std::int32_t index = unitTechLib.getOrLoad(file.substr(0, file.size() - 4));
        if (index < 0) continue;
        const unitTechData& t = unitTechLib.get(index);
        // Only classes with class names, a model and a file name are offered. shipTypeLabel shows
        // "BAD MODEL" for the first two missing, and buildScenario takes the scenario's class name
        // from fileName.
        if (!t.classNames.empty() && !t.modelName.empty() && !t.fileName.empty())
            availableShips.push_back(index);
    }
    // The sizes must be set before layOut reads them.
    width = float(w), height = float(h), halfWidth = width / 2.0f, halfHeight = height / 2.0f;
    sortShipTypes(availableShips);
    // The controls exist from here on; layOut places them, and places them again for every new size.
    const std::string back = getUIText(163), backTip = getUIText(165), start = getUIText(162),
                      startTip = getUIText(164);
    // Both buttons are made at the origin; layOut sets their centres and tooltip positions.
    backButton.CreateMenuButton(dev, 0.0f, 0.0f, 4, back.c_str(), true, true, backTip.c_str(), 0.0f, 0.0f);
    startButton.CreateMenuButton(dev, 0.0f, 0.0f, 4, start.c_str(), true, true, startTip.c_str(), 0.0f, 0.0f);
    // The box is made closed with text 166. layOut makes it again, keeping its text and whether it
    // is open.
    messageBox.Create(dev, halfWidth, halfHeight, getUIText(166).c_str(), 4, messageBoxResult252);
    messageBox.open = 0;
    laidOut = true;
    layOut(true);
}

// fresh is true only from Create: the lists are emptied and refilled, the icon buttons start
// disabled and the flags take the scenario's countries. From Resize it is false, and every control
// keeps its contents and state.
void gameScreenChooseSet::layOut(bool fresh) {
    cGameUIlist* lists[] = {&playerList, &enemyList, &availableList};
    // The columns, the sliders and the button row keep the distances they have on a window 1100 pixels
    // wide or more, and close up on a narrower screen so that nothing leaves it.
    const float k = std::clamp((width - 20.0f) / 1100.0f, 0.5f, 1.0f);
    const float r = fontRowHeight(fontMedium);
    // The lists run from 120 down to bottom. Subtracting the remainder makes that height a whole
    // number of rows plus 20 pixels: a height of 768 with rows of 20 gives fmod(378, 20) = 18, so
    // bottom = 500 and the height is 380 = 18 × 20 + 20.
    const float bottom = height - 250.0f - std::fmod(height - 390.0f, r);
    // The player's column sits on the left, the enemy's on the right and the offered classes in
    // the middle. They are 275k, 275k and 325k pixels wide.
    playerList.CreateInRect(device, halfWidth - 550.0f * k, halfWidth - 275.0f * k, 120.0f, bottom, r, false);
    enemyList.CreateInRect(device, halfWidth + 275.0f * k, halfWidth + 550.0f * k, 120.0f, bottom, r, false);
    availableList.CreateInRect(device, halfWidth - 162.5f * k, halfWidth + 162.5f * k, 120.0f, bottom, r,
                               false);
    if (fresh) {
        for (cGameUIlist* list : lists)
            list->Clear();
        // The middle list is filled in the order of availableShips, so its line i is class
        // availableShips[i].
        fillShipList(availableList, availableShips);
        availableList.Select(0);
    }

    // The icon buttons stand in two stacks, between the middle list and each side's column. Each
    // entry holds its atlas cell and the text id of its tooltip.
    const float y0 = (height - 370.0f) / 2.0f + 24.0f, xL = halfWidth - 234.75f * k,
                xR = halfWidth + 218.75f * k;
    struct iconPlace {
        cGameUIbutton* button;
        float x, y, cellX, cellY;
        int tip;
    };
    const iconPlace icons[] = {
        {&addToPlayerButton, xL, y0, 448, 0, 50},           {&addToEnemyButton, xR, y0, 480, 0, 50},
        {&removeFromPlayerButton, xL, y0 + 48, 480, 0, 68}, {&removeFromEnemyButton, xR, y0 + 48, 448, 0, 68},
        {&clearPlayerButton, xL, y0 + 112, 896, 160, 271},  {&clearEnemyButton, xR, y0 + 112, 800, 160, 271},
    };
    for (const iconPlace& p : icons) {
        // A button laid out again keeps whether it can be used.
        const bool enabled = p.button->enabled != 0;
        p.button->SetAtlasCell(device, p.x, p.y, p.cellX, p.cellY, 0);
        p.button->SetEnabledVisible(!fresh && enabled, true);
        const std::string tip = getUIText(p.tip);
        // All six tooltips appear at one place, above the middle column.
        p.button->SetTooltip(tip.c_str(), halfWidth - 162.5f * k, 96.0f);
        p.button->UpdateAtlasCell();
    }
    // On a fresh screen the check marks show the countries the scenario holds after its reset.
    for (int n = 1; n <= 7; ++n) {
        cGameUIbutton& b = nationButtons[n - 1];
        // A fresh screen checks only the flag of the scenario's country; a later layout keeps each
        // flag's own check.
        const bool checked = fresh ? n == gameScenario.playerCountry : b.checked != 0;
        b.Create(device, halfWidth - 524.5f * k + 32.0f * float(n - 1), 88.0f, 512.0f + 32.0f * float(n),
                 320.0f, 1, true, true, checked, getNationName(u8(n)), halfWidth - 524.5f * k, 64.0f);
    }
    // The eight enemy flags end within the enemy column however close the columns stand.
    const float enemyFlags = halfWidth + std::min(284.5f * k, 550.0f * k - 8.0f * 32.0f);
    // The enemy flags cover countries 0 to 7, starting at kFirstEnemyButton. The flag for country
    // 0 is the one HandleInput falls back to.
    for (int n = 0; n <= 7; ++n) {
        cGameUIbutton& b = nationButtons[kFirstEnemyButton + n];
        const bool checked = fresh ? n == gameScenario.enemyCountry : b.checked != 0;
        b.Create(device, enemyFlags + 32.0f * float(n), 88.0f, 512.0f + 32.0f * float(n), 320.0f, 1, true, true,
                 checked, getNationName(u8(n)), enemyFlags, 64.0f);
    }
    buttonsX = halfWidth;
    // Sliders, Back and Start are all placed from this base, 220 pixels above the bottom.
    sliderBase = height - 220.0f;
    const float S = sliderBase;
    backButton.SetCentre(halfWidth - 412.5f * k, S + 16.0f);
    backButton.SetTooltipPos(halfWidth - 412.5f * k - 64.0f, S + 34.0f);
    startButton.SetCentre(halfWidth + 412.5f * k, S + 16.0f);
    startButton.SetTooltipPos(halfWidth + 412.5f * k - 64.0f, S + 34.0f);
    const float sliderLeft = halfWidth - 275.0f * k, sliderRight = halfWidth + 275.0f * k;
    // The distance is in cables (buildScenario multiplies it by kCable), from 2 to 65. Visibility
    // is in miles, from 0.5 to 11, and wind runs from 0.5 to 8. The current values are passed in,
    // so a new layout keeps them.
    distanceSlider.Create(device, sliderLeft, sliderRight, S - 10.0f, S + 22.0f, 2.0f, 65.0f, enemyDistance);
    visibilitySlider.Create(device, sliderLeft, sliderRight, S + 44.0f, S + 76.0f, 0.5f, 11.0f,
                            visibilityMiles);
    windSlider.Create(device, sliderLeft, sliderRight, S + 98.0f, S + 130.0f, 0.5f, 8.0f, windStrength);
    for (cGameUIslide* s : {&distanceSlider, &visibilitySlider, &windSlider}) {
        s->visible = 1;
        s->enabled = 1;
        s->Update();
    }
    // An open question stays open, centred on the new size.
    const std::uint8_t open = messageBox.open;
    const std::string text = messageBox.text;
    messageBox.Create(device, halfWidth, halfHeight, text.c_str(), 4, messageBoxResult252);
    messageBox.open = open;
}

std::string gameScreenChooseSet::shipTypeLabel(std::int32_t classIndex) const {
    // The label is the type abbreviation plus the quoted class name. A display number is added as
    // four digits, so 7 becomes " (0007)".
    if (classIndex < 0) return "BAD INDEX";
    const unitTechData& t = unitTechLib.get(classIndex);
    if (t.classNames.empty() || t.modelName.empty()) return "BAD MODEL";
    std::string label = std::string(getShipTypeAbbrev(t.shipType)) + " '" + t.className() + "'";
    if (t.displayNumber != 0) {
        char number[24];
        std::snprintf(number, sizeof number, " (%04i)", int(t.displayNumber));
        label += number;
    }
    return label;
}

void gameScreenChooseSet::fillShipList(cGameUIlist& list, const std::vector<std::int32_t>& classes) {
    // Lines are added in vector order, so a list's selection index is also the index into the
    // vector it shows.
    list.Clear();
    for (std::int32_t c : classes)
        list.AddLine(fontMedium, shipTypeLabel(c).c_str());
}

void gameScreenChooseSet::sortShipTypes(std::vector<std::int32_t>& classes) {
    // Exchange sort: each slot p takes any later class that comes before it or ties with it, so
    // the finished vector runs in comesFirstOrTies order.
    for (std::size_t p = 0; p + 1 < classes.size(); ++p)
        for (std::size_t q = p + 1; q < classes.size(); ++q)
            if (comesFirstOrTies(unitTechLib.get(classes[q]), unitTechLib.get(classes[p])))
                std::swap(classes[p], classes[q]);
}

void gameScreenChooseSet::addTo(std::vector<std::int32_t>& ships, cGameUIlist& list, std::int32_t& sel,
                                cGameUIbutton& removeButton, cGameUIbutton& clearButton) {
    // With nothing chosen in the middle list, or a stale index, nothing is added. The same class
    // may be added any number of times.
    if (availableSel < 0 || availableSel >= std::int32_t(availableShips.size())) return;
    ships.push_back(availableShips[std::size_t(availableSel)]);
    fillShipList(list, ships);
    // The ship just added is the line shown chosen, and the one a removal takes out.
    sel = std::int32_t(ships.size()) - 1;
    list.Select(sel);
    removeButton.SetEnabled(true);
    clearButton.SetEnabled(true);
    removeButton.UpdateAtlasCell();
    clearButton.UpdateAtlasCell();
}

void gameScreenChooseSet::removeFrom(std::vector<std::int32_t>& ships, cGameUIlist& list, std::int32_t& sel,
                                     cGameUIbutton& removeButton, cGameUIbutton& clearButton) {
    // Without a chosen ship, nothing is removed.
    if (sel < 0 || sel >= std::int32_t(ships.size())) return;
    ships.erase(ships.begin() + sel);
    fillShipList(list, ships);
    // Removing the last entry moves the selection up one: three ships with the third chosen leave
    // two, with the second chosen. Emptying the column leaves -1 and selects nothing.
    if (sel >= std::int32_t(ships.size())) --sel;
    // The line shown chosen is the one the next removal takes out.
    if (sel >= 0) list.Select(sel);
    removeButton.SetEnabled(!ships.empty());
    clearButton.SetEnabled(!ships.empty());
    removeButton.UpdateAtlasCell();
    clearButton.UpdateAtlasCell();
}

void gameScreenChooseSet::addToPlayer() {
    addTo(playerShips, playerList, playerSel, removeFromPlayerButton, clearPlayerButton);
}
void gameScreenChooseSet::addToEnemy() {
    addTo(enemyShips, enemyList, enemySel, removeFromEnemyButton, clearEnemyButton);
}
void gameScreenChooseSet::removeFromPlayer() {
    removeFrom(playerShips, playerList, playerSel, removeFromPlayerButton, clearPlayerButton);
}
void gameScreenChooseSet::removeFromEnemy() {
    removeFrom(enemyShips, enemyList, enemySel, removeFromEnemyButton, clearEnemyButton);
}

void gameScreenChooseSet::buildScenario() {
    cGameScenario& s = gameScenario;
    // Player ships fill the first units and enemy ships the rest, in column order.
    const std::size_t np = playerShips.size(), ne = enemyShips.size();
    s.units.clear();
    s.unitCount = 0;
    if (np + ne > 0) {
        s.units.assign(np + ne, cGameScenarioUnit());
        s.unitCount = std::int32_t(np + ne);
        // Steps down a 45-degree line from (a, b). Each ship moves back by its half length, is
        // placed, then moves back its half length plus a cable. Two ships of half length 100 from
        // the origin land at about (-70.7, -70.7) and (-343.1, -343.1), one cable apart hull to
        // hull.
        auto place = [&](std::size_t first, const std::vector<std::int32_t>& column, int side, int squad,
                         float a, float b) {
            for (std::size_t i = 0; i < column.size(); ++i) {
                cGameScenarioUnit& u = s.units[first + i];
                const unitTechData& t = unitTechLib.get(column[i]);
                const float h = t.halfLength;
                // The scenario names a class by its file without the extension.
                u.shipFileName =
                    t.fileName.size() > 4 ? t.fileName.substr(0, t.fileName.size() - 4) : t.fileName;
                u.side = side;
                u.squad = squad;
                // Only the first ship of a column of two or more is flagged.
                u.squadFlag = (i == 0 && column.size() >= 2) ? 1 : 0;
                a -= h * kDiagonal;
                b -= h * kDiagonal;
                u.x = a;
                u.z = b;
                u.course = kCourse;
                u.speed = kTenKnots;
                a -= (h + kCable) * kDiagonal;
                b -= (h + kCable) * kDiagonal;
            }
        };
        // The player's line starts at the origin. It forms squad 0 with two or more ships and gets
        // -1 with one; the enemy's gets 1 or 0. Ten cables put the enemy's start at (-1309.6,
        // 1309.6). Both lines steer the same course.
        place(0, playerShips, 0, np >= 2 ? 0 : -1, 0.0f, 0.0f);
        const float d = enemyDistance * kCable * kDiagonal;
        place(np, enemyShips, 1, ne >= 2 ? 1 : 0, -d, d);
        // Ships of one class on one side are told apart by the class's ship names, in turn.
        for (std::size_t i = 0; i + 1 < s.units.size(); ++i) {
            if (s.units[i].nameId >= 0) continue;
            // shipFileName is the class file without its extension, as getOrLoad was given in
            // Create.
            const std::int32_t index = unitTechLib.getOrLoad(s.units[i].shipFileName);
            if (index < 0) continue;
            const unitTechData& t = unitTechLib.get(index);
            const int m = t.shipNameCount;
            if (m <= 0 || !t.hasShipNames) continue;
            int c = 0;
            for (std::size_t j = i + 1; j < s.units.size(); ++j) {
                if (s.units[j].side != s.units[i].side || s.units[j].shipFileName != s.units[i].shipFileName)
                    continue;
                if (c < 0) {
                    c = 0;
                    continue;
                }
                s.units[j].nameId = c;
                if (++c >= m) c = -1;
            }
        }
    }
    s.scenarioFlag0 = 1;
    cGameEnvironment& env = gameEnvironment;
    env.fogStart = 0.0f;
    // Fog spreads from the ship out to the chosen visibility in metres: 5 miles give 9260 m.
    env.fogEnd = visibilityMiles * kMile;
    // The chosen visibility also decides how far ships find each other and when they are out of reach.
    env.visibility = env.fogEnd / cGameEnvironment::kUnitRange;
    env.visibilityDistance = env.fogEnd;
    // The wind and the waves share one random direction. Each target equals its current value, so
    // both start settled.
    const float direction = float(rand15()) * 0.0001917476f;
    env.windDirection = env.windDirectionTarget = direction;
    // The added random part stays below 0.5: a setting of 4 gives at most 4 + 32767 / 65536 ≈
    // 4.49998. The wave power is three quarters of the wind speed.
    env.windSpeed = env.windSpeedTarget = windStrength + float(rand15()) / 65536.0f;
    env.wavePower = env.wavePowerTarget = 0.75f * env.windSpeed;
    env.waveDirection = env.waveDirectionTarget = direction;
}

void gameScreenChooseSet::openMessage(int textId) {
    // While the box is open, HandleInput passes all input to it.
    messageBox.text = getUIText(textId);
    messageBox.open = 1;
}

// The checks run in order: ships on both sides, different countries, then at least one armed
// class. Each failure opens a message and keeps the scenario as it was.
bool gameScreenChooseSet::start() {
    // An empty column gives a sea that is won or lost before a shot: each side needs a ship.
    if (playerShips.empty() || enemyShips.empty()) {
        openMessage(kEmptyColumnText);
        return false;
    }
    // No player flag checked means country 0, and the enemy's fallback is also 0, so that pair is
    // refused here too.
    if (gameScenario.playerCountry == gameScenario.enemyCountry) {
        openMessage(166);
        return false;
    }
    bool armed = false;
    // Armed means at least one class in either column has a mount.
    for (const auto* column : {&playerShips, &enemyShips})
        for (std::int32_t c : *column)
            if (unitTechLib.get(c).mountCount > 0) armed = true;
    if (!armed) {
        openMessage(272);
        return false;
    }
    buildScenario();
    return true;
}

// True only when the screen is to be left: Escape, Back, or a Start that passes every check. Mouse
// input is offered to the controls in a fixed order, and the first to take it ends the call.
bool gameScreenChooseSet::HandleInput(const plat::window::Message& msg, int*, std::int32_t x, std::int32_t y,
                                      std::int32_t wheel, std::uint8_t* over, std::uint8_t* dragging) {
    using plat::window::Key;
    using plat::window::MessageKind;
    if (messageBox.open) {
        // The box gets a copy, so the caller's over stays as it was. The box closes only when it
        // reports messageBoxResult252.
        std::uint8_t overCopy = over ? *over : 0;
        int result = -1;
        if (messageBox.HandleMouse(msg, x, y, &overCopy, &result) && result == messageBoxResult252)
            messageBox.open = 0;
        return false;
    }
    // The screen claims the pointer for every message it handles.
    if (over) *over = 1;
    if (msg.kind == MessageKind::KeyDown) {
        // Keys act on whichever list is under the pointer. Up and Down move its selection. Left
        // takes from the enemy or adds to the player; Right mirrors that.
        switch (msg.key) {
        case Key::Escape:
            gameScenario.resetJustSea();
            return true;
        case Key::Up:
        case Key::Down: {
            const int step = msg.key == Key::Up ? -1 : 1;
            struct column {
                cGameUIlist* list;
                std::int32_t* sel;
            };
            for (column c : {column{&playerList, &playerSel}, column{&enemyList, &enemySel},
                             column{&availableList, &availableSel}})
                if (c.list->HitTest(x, y)) {
                    // The selection is read back from the list, so the value the list accepts
                    // becomes sel.
                    c.list->Select(*c.sel + step);
                    *c.sel = c.list->selected;
                    break;
                }
            return false;
        }
        case Key::Left:
            if (enemyList.HitTest(x, y))
                removeFromEnemy();
            else if (availableList.HitTest(x, y))
                addToPlayer();
            return false;
        case Key::Right:
            if (playerList.HitTest(x, y))
                removeFromPlayer();
            else if (availableList.HitTest(x, y))
                addToEnemy();
            return false;
        default:
            return false;
        }
    }
    // Mouse input waits until Create has laid the screen out.
    if (!laidOut) return false;
    struct slider {
        cGameUIslide* s;
        float* value;
    };
    const slider sliders[] = {{&distanceSlider, &enemyDistance},
                              {&visibilitySlider, &visibilityMiles},
                              {&windSlider, &windStrength}};
    // A knob being dragged has the mouse until it is let go, wherever the pointer has gone.
    for (const slider& s : sliders)
        if (s.s->dragging) {
            // The value is rounded to tenths: 12.345 becomes 123.45, then 123, then 12.3.
            if (s.s->HandleMouse(msg, x, y, over, dragging) && s.s->changing)
                *s.value = std::round(s.s->value * 10.0f) * 0.1f;
            return false;
        }
    if (backButton.HandleMouse(msg, x, y, over)) {
        // Leaving resets the scenario to the sea alone, dropping the choices made here.
        gameScenario.resetJustSea();
        return true;
    }
    if (availableList.HandleMouse(msg, x, y, wheel, over, dragging)) {
        // A click on a line enables the add buttons, also on the line Up or Down had already reached.
        availableSel = availableList.selected;
        addToPlayerButton.SetEnabled(availableSel >= 0);
        addToEnemyButton.SetEnabled(availableSel >= 0);
        addToPlayerButton.UpdateAtlasCell();
        addToEnemyButton.UpdateAtlasCell();
        return false;
    }
    struct column {
        cGameUIlist* list;
        std::int32_t* sel;
        cGameUIbutton* removeButton;
        cGameUIbutton* clearButton;
        std::vector<std::int32_t>* ships;
    };
    for (column c :
         {column{&playerList, &playerSel, &removeFromPlayerButton, &clearPlayerButton, &playerShips},
          column{&enemyList, &enemySel, &removeFromEnemyButton, &clearEnemyButton, &enemyShips}}) {
        if (!c.list->HandleMouse(msg, x, y, wheel, over, dragging)) continue;
        // A new selection sets the remove button; a click that keeps the selection sets the clear
        // button from the column's contents.
        if (c.list->selected != *c.sel) {
            *c.sel = c.list->selected;
            c.removeButton->SetEnabled(*c.sel >= 0);
            c.removeButton->UpdateAtlasCell();
        } else {
            c.clearButton->SetEnabled(!c.ships->empty());
            c.clearButton->UpdateAtlasCell();
        }
        return false;
    }
    if (addToPlayerButton.HandleMouse(msg, x, y, over)) {
        addToPlayer();
        return false;
    }
    if (removeFromPlayerButton.HandleMouse(msg, x, y, over)) {
        removeFromPlayer();
        return false;
    }
    if (addToEnemyButton.HandleMouse(msg, x, y, over)) {
        addToEnemy();
        return false;
    }
    if (removeFromEnemyButton.HandleMouse(msg, x, y, over)) {
        removeFromEnemy();
        return false;
    }
    for (column c :
         {column{&playerList, &playerSel, &removeFromPlayerButton, &clearPlayerButton, &playerShips},
          column{&enemyList, &enemySel, &removeFromEnemyButton, &clearEnemyButton, &enemyShips}})
        if (c.clearButton->HandleMouse(msg, x, y, over)) {
            // Clearing empties the column, disables both buttons and leaves no selection.
            c.ships->clear();
            fillShipList(*c.list, *c.ships);
            c.removeButton->SetEnabled(false);
            c.clearButton->SetEnabled(false);
            c.removeButton->UpdateAtlasCell();
            c.clearButton->UpdateAtlasCell();
            *c.sel = -1;
            return false;
        }
    for (int n = 1; n <= 7; ++n) {
        cGameUIbutton& b = nationButtons[n - 1];
        if (!b.HandleMouse(msg, x, y, over)) continue;
        // The player flags act as a group of one: checking a flag unchecks the others. Unchecking
        // it leaves country 0 with no flag checked.
        for (int k = 1; k <= 7; ++k)
            if (k != n) nationButtons[k - 1].SetChecked(false);
        gameScenario.playerCountry = b.checked ? std::uint8_t(n) : 0;
        return false;
    }
    for (int n = 0; n <= 7; ++n) {
        cGameUIbutton& b = nationButtons[kFirstEnemyButton + n];
        if (!b.HandleMouse(msg, x, y, over)) continue;
        for (int k = 0; k <= 7; ++k)
            if (k != n) nationButtons[kFirstEnemyButton + k].SetChecked(false);
        // The enemy always has one flag checked. A click on flag 0, or one that unchecks a flag,
        // makes country 0 the enemy's and checks its flag.
        if (n != 0 && b.checked) {
            gameScenario.enemyCountry = std::uint8_t(n);
        } else {
            gameScenario.enemyCountry = 0;
            nationButtons[kFirstEnemyButton].SetChecked(true);
        }
        return false;
    }
    // Sliders not being dragged are tried last; a click here may start a drag.
    for (const slider& s : sliders)
        if (s.s->HandleMouse(msg, x, y, over, dragging)) {
            if (s.s->changing) *s.value = std::round(s.s->value * 10.0f) * 0.1f;
            return false;
        }
    if (startButton.HandleMouse(msg, x, y, over)) return start();
    return false;
}

void gameScreenChooseSet::Render(plat::gfx::Device* dev) {
    // The title is drawn in every case; everything else only once the screen is laid out.
    RenderBegin(dev);
    if (fontLarge) {
        const std::string title = getUIText(167);
        fontLarge->DrawText(halfWidth, 15.0f, kTextColour, title.c_str(), kTextFlags, kShadowColour, 1.0f);
    }
    if (laidOut) {
        if (fontMedium) {
            char line[256];
            const std::string t168 = getUIText(168), t195 = getUIText(195), t169 = getUIText(169),
                              t194 = getUIText(194), t170 = getUIText(170);
            // Distance is shown as a whole number and visibility to one decimal, each just above
            // its slider.
            std::snprintf(line, sizeof line, "%s: %0.0f %s", t168.c_str(), double(enemyDistance),
                          t195.c_str());
            fontMedium->DrawText(halfWidth, distanceSlider.sliderRect.top - 4.0f, kTextColour, line,
                                 kTextFlags, kShadowColour, 1.0f);
            std::snprintf(line, sizeof line, "%s: %0.1f %s", t169.c_str(), double(visibilityMiles),
                          t194.c_str());
            fontMedium->DrawText(halfWidth, visibilitySlider.sliderRect.top - 4.0f, kTextColour, line,
                                 kTextFlags, kShadowColour, 1.0f);
            std::snprintf(line, sizeof line, "%s: %0.0f", t170.c_str(), double(windStrength));
            fontMedium->DrawText(halfWidth, windSlider.sliderRect.top - 4.0f, kTextColour, line, kTextFlags,
                                 kShadowColour, 1.0f);
        }
        playerList.Render(dev, fontSmall, sprite);
        enemyList.Render(dev, fontSmall, sprite);
        availableList.Render(dev, fontSmall, sprite);
        // The buttons share one sprite batch. Sliders and the message box are drawn after End,
        // each with the sprite passed in, and the box last, on top.
        if (sprite && plat::SUCCEEDED(sprite->Begin(plat::gfx::SPRITE_ALPHABLEND))) {
            cGameUIbutton* icons[] = {&addToPlayerButton,     &addToEnemyButton,  &removeFromPlayerButton,
                                      &removeFromEnemyButton, &clearPlayerButton, &clearEnemyButton};
            if (fontSmall && fontMedium) {
                startButton.RenderWithCaption(sprite, fontMedium, fontSmall);
                backButton.RenderWithCaption(sprite, fontMedium, fontSmall);
                for (cGameUIbutton* b : icons)
                    b->RenderWithTooltip(sprite, fontSmall);
            } else {
                startButton.Render(sprite);
                backButton.Render(sprite);
                for (cGameUIbutton* b : icons)
                    b->Render(sprite);
            }
            for (cGameUIbutton& b : nationButtons)
                b.RenderWithTooltip(sprite, fontSmall);
            sprite->End();
        }
        if (sprite) {
            for (cGameUIslide* s : {&distanceSlider, &visibilitySlider, &windSlider})
                s->Render(dev, fontSmall, sprite);
            if (messageBox.open) messageBox.Render(dev, fontMedium, nullptr, sprite);
        }
    }
    RenderEnd(dev);
}

// Reaches the six icon buttons and every nation flag, but not Start or Back. The capture-free
// lambdas below convert to the plain function pointer.
void gameScreenChooseSet::forEachIconButton(void (*f)(cGameUIbutton&)) {
    for (cGameUIbutton* b : {&addToPlayerButton, &addToEnemyButton, &removeFromPlayerButton,
                             &removeFromEnemyButton, &clearPlayerButton, &clearEnemyButton})
        f(*b);
    for (cGameUIbutton& b : nationButtons)
        f(b);
}

// Releases every control except Start and Back, which only the destructor releases.
void gameScreenChooseSet::ReleaseDeviceObjects() {
    gameScreenBase::ReleaseDeviceObjects();
    forEachIconButton([](cGameUIbutton& b) { b.Release(); });
    playerList.Release();
    enemyList.Release();
    availableList.Release();
    distanceSlider.Release();
    visibilitySlider.Release();
    windSlider.Release();
    messageBox.Release();
}

void gameScreenChooseSet::RestoreDeviceObjects(plat::gfx::Device* dev, plat::gfx::Sprite* newSprite,
                                               gameD3Dfont* large, gameD3Dfont* medium, gameD3Dfont* small) {
    gameScreenBase::RestoreDeviceObjects(dev, newSprite, large, medium, small);
    // The device is kept again for the next layOut after a resize.
    device = dev;
    forEachIconButton([](cGameUIbutton& b) { b.Restore(); });
    playerList.Restore(dev);
    enemyList.Restore(dev);
    availableList.Restore(dev);
    distanceSlider.Restore(dev);
    visibilitySlider.Restore(dev);
    windSlider.Restore(dev);
    messageBox.Restore(dev);
}

// Unlike Release, this leaves every button alone and touches only the lists, sliders and message
// box.
void gameScreenChooseSet::InvalidateDeviceObjects() {
    gameScreenBase::InvalidateDeviceObjects();
    playerList.Invalidate();
    enemyList.Invalidate();
    availableList.Invalidate();
    distanceSlider.Invalidate();
    visibilitySlider.Invalidate();
    windSlider.Invalidate();
    messageBox.Invalidate();
}

void gameScreenChooseSet::Resize(std::int32_t w, std::int32_t h) {
    gameScreenBase::Resize(w, h);
    width = float(w), height = float(h), halfWidth = width / 2.0f, halfHeight = height / 2.0f;
    // Every control follows the new size, with the columns, choices and values it holds.
    if (laidOut && device) layOut(false);
}
