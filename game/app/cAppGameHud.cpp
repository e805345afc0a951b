// The two HUD text pages, built on the tick's timers and drawn by the overlay every frame: the statistics
// page at the right edge and the selected ship's page at the left. Building formats every text once; the
// overlay only walks the used slots.
#include "game/app/cAppGame.h"

#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameD3Dfont.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/libTex.h"
#include "common/gunnery/cShellsArray.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/cGameScenario.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameSide.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "game/app/overlayTexts.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dx = plat::dx;

namespace {

constexpr std::uint32_t kWhite = 0xffffffffu, kYellow = 0xffffff00u, kRed = 0xffff0000u, kCyan = 0xff00ffffu,
                        kOrange = 0xffff8000u, kGrey = 0xff808080u, kLightGrey = 0xffd0d0d0u,
                        kLightGreen = 0xff80ff80u, kAmber = 0xffffd010u, kPaleCyan = 0xff80ffffu;
constexpr float kToKnots = 1.9438444f, kToCables = 0.005399568f, kToDegrees = 57.29578f;
const char* const kRule62 = "--------------------------------------------------------------";
const char* const kRule72 = "------------------------------------------------------------------------";

// Clamps the unit count into 0..kMaxUnits before comparing, so a negative count makes every index
// invalid and a count above kMaxUnits never lets an index reach past the unit array.
bool validShip(int ship) {
    return ship >= 0 && ship < std::clamp(unitCount, 0, kMaxUnits);
}

// The texts of the page written in the program are in the UI's code page, as the table's are.
const std::string& cp(const char* utf8) {
    // The result lives in one buffer per thread and is overwritten by the next call, so each
    // caller copies it into its own std::string before calling again.
    static thread_local std::string out;
    out = plat::utf8ToCp1251(utf8);
    return out;
}

// Falls back to the class name of the ship's technical data when it has no name of its own, and to
// an empty string when it has no technical data or the index is invalid.
std::string shipName(int ship) {
    if (!validShip(ship)) return std::string();
    const cGameOneUnitData& u = gameUnits[ship];
    if (!u.name.empty()) return u.name;
    return u.techDataIndex >= 0 ? unitTechLib.get(u.techDataIndex).className() : std::string();
}

// The fire control holds 0 until its first contact has ranged the target, and the distance of the ship it
// ranged until its next check has ranged a target picked since.
bool rangeKnown(const cUnitFireControl& fc) {
    // A distance still at FLT_MAX also counts as unknown, so such a value is never printed as a
    // range.
    return fc.distanceOf == fc.target && fc.targetDistance > 0.0f && fc.targetDistance != FLT_MAX;
}

float distanceOf(const cGameOneUnitData& a, const cGameOneUnitData& b) {
    return vec3Length(a.position - b.position);
}

// The text is cut to 259 characters, and the pattern's conversions must match the types passed,
// since snprintf does no checking of its own.
template <class... A> std::string format(const char* pattern, A... args) {
    char text[260];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// With no font the width is 0, so a table measured without a font keeps every column at its least
// place.
float textWidth(const gameD3Dfont* font, const std::string& text) {
    float w = 0.0f, h = 0.0f;
    if (font) font->GetTextExtent(text.c_str(), w, h);
    return w;
}

// The texts of a table on the page, by column: each column starts right of the widest text of every
// column before it, and never left of its own usual place, so in either language no text runs into the
// next one on its row.
class pageTable {
  public:
    // One text of a table: its column indexes the x vector that columns() returns, and its y is
    // fixed when it is added, while the table is being built.
    struct cell {
        int column;
        float y;
        std::uint32_t colour;
        std::string text;
    };
    explicit pageTable(const gameD3Dfont* font, float pad) : font(font), pad(pad) {}
    void add(int column, float y, std::uint32_t colour, std::string text) {
        cells.push_back({column, y, colour, std::move(text)});
    }
    // x of each column from the least places given.
    std::vector<float> columns(const std::vector<float>& least) const {
        // x starts as a copy of the least places and is only ever pushed right.
        std::vector<float> widest(least.size(), 0.0f), x(least);
        for (const cell& c : cells)
            if (c.column >= 0 && std::size_t(c.column) < widest.size())
                widest[std::size_t(c.column)] =
                    std::max(widest[std::size_t(c.column)], textWidth(font, c.text));
        float reach = 0.0f;
        bool any = false;
        // For example, with least {10, 50}, pad 8 and a widest text of 60 in column 0: reach
        // becomes 10 + 60 + 8 = 78, so column 1 moves from 50 to 78. A column with no text takes
        // the reach but does not push later columns any further.
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (any) x[k] = std::max(x[k], reach);
            if (widest[k] > 0.0f) {
                reach = std::max(reach, x[k] + widest[k] + pad);
                any = true;
            }
        }
        return x;
    }
    std::vector<cell> cells;

  private:
    const gameD3Dfont* font;
    float pad;
};

} // namespace

// Formats one text into the slot at index on the chosen page and marks it used. It returns false
// without touching any slot when that page is absent or the index lies outside 0..kHudTextSlots-1.
// Callers advance their slot counter only on true, so once the slots run out every later text is
// dropped.
bool cAppGame::putTextSlot(bool statsPage, int index, float x, float y, std::uint32_t colour,
                           std::uint32_t fontFlags, bool bold, const char* format, ...) {
    hudTextSlot* page = statsPage ? statsPageText.get() : unitPageText.get();
    if (!page || index < 0 || index >= kHudTextSlots) return false;
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hudTextSlot& slot = page[index];
    slot.used = 1;
    slot.text = text;
    slot.x = x, slot.y = y;
    slot.colour = colour;
    slot.fontFlags = fontFlags;
    slot.bold = bold ? 1 : 0;
    return true;
}

void cAppGame::buildStatsText() {
    // If the lock is held, the build is skipped and the previous texts stay on screen. Every slot
    // is cleared before filling, so rows left over from a longer earlier build never remain.
    if (!statsPageText || !frameLock.TryEnter()) return;
    for (int i = 0; i < kHudTextSlots; ++i)
        statsPageText[i].used = 0, statsPageText[i].text.clear();
    const float S = uiTextScale, W = float(backBufferDesc.width);
    // The columns are measured in from the right edge: with a width of 1920 and a scale of 1 they
    // sit at 1575, 1695 and 1770.
    const float col1 = W - 345.0f * S, col2 = W - 225.0f * S, col3 = W - 150.0f * S;
    int slot = 0;
    // Rows are 9 scaled units apart from the top, so with a scale of 1.5 row 5 lies at 67.5.
    auto row = [&](int k) { return float(k) * 9.0f * S; };
    auto label = [&](int k, float x, const char* text) {
        putTextSlot(true, slot++, x, row(k), kYellow, 0, false, "%s", text);
    };
// Draws a white value in the next free slot, taking a printf pattern and its arguments. It is
// undefined again once the page is built.
#define VALUE(k, x, ...) putTextSlot(true, slot++, x, row(k), kWhite, 0, false, __VA_ARGS__)
    putTextSlot(true, slot++, col1, row(2), kYellow, 0, false, "%s", deviceStats);
    putTextSlot(true, slot++, col1, row(3), kYellow, 0, false, "%s", frameStats);
    label(5, col1, "video (usd + fr):");
    VALUE(5, col3, "%u ( %u + %u )", unsigned(texMemStartMB), unsigned(texMemUsedMB), unsigned(texMemFreeMB));
    label(6, col1, "scenario time:");
    const gameCalendar& c = battleCalendar;
    VALUE(6, col2, "%02u.%02u.%4u %02u:%02u", unsigned(c.day), unsigned(c.month), unsigned(c.year),
          unsigned(c.hour), unsigned(c.minute));
    label(7, col1, "game time step:");
    VALUE(7, col2, "%.1f", double(gameSpeed));
    // The rows above this one are always shown. Camera, weather, particle, shell and viewport rows
    // are added only while the full statistics page is shown.
    if (statsPageShown) {
        const cGameCamera& cam = gameCamera;
        const cGameEnvironment& e = gameEnvironment;
        label(8, col1, "count dip / tri:");
        VALUE(8, col2, "%u / %u", lastFrameDrawCalls, lastFrameTriangles);
        label(9, col1, "libs cnt (ssm / tex)");
        VALUE(9, col2, "%u / %u", unsigned(sysMeshLib.usedCount()), unsigned(texLib.usedCount()));
        label(10, col1, "game timer:");
        VALUE(10, col2, "%.1f", double(stopwatchSeconds(false)));
        label(11, col1, "mouse (shft/ctrl):");
        VALUE(11, col2, "%u : %u  %s %s", unsigned(lastMouseX), unsigned(lastMouseY),
              shiftDown ? "SHFT" : "      ", ctrlDown ? "CTRL" : " ");
        label(12, col1, "rendered units:");
        VALUE(12, col2, "%u", unsigned(unitsDrawn));
        label(13, col1, "camera");
        label(14, col2, "eye pos:");
        VALUE(14, col3, "%.1f, %.1f, %.1f", double(cam.eye.x), double(cam.eye.y), double(cam.eye.z));
        label(15, col2, "look to:");
        VALUE(15, col3, "%.1f, %.1f, %.1f", double(cam.target.x), double(cam.target.y), double(cam.target.z));
        label(16, col2, "distance:");
        const float reach = vec3Length(cam.target - cam.eye);
        // The pattern holds Cyrillic unit names, so it is converted to the UI code page first. It
        // then takes the distance twice: once as it stands and once multiplied by kToCables.
        const std::string distance = cp("%.1f м ( %0.1f каб )");
        VALUE(16, col3, distance.c_str(), double(reach), double(reach * kToCables));
        label(17, col1, "weather");
        label(18, col2, "power");
        label(18, col3, "direct.");
        label(19, col1, "wind:");
        VALUE(19, col2, "%.1f ( %.1f )", double(e.windSpeed), double(e.windSpeedTarget));
        VALUE(19, col3, "%.1f ( %.1f )", double(e.windDirection * kToDegrees),
              double(e.windDirectionTarget * kToDegrees));
        label(20, col1, "waves:");
        VALUE(20, col2, "%.1f (%.1f)", double(e.wavePower), double(e.wavePowerTarget));
        VALUE(20, col3, "%.1f (%.1f)", double(e.waveDirection * kToDegrees),
              double(e.waveDirectionTarget * kToDegrees));
        label(21, col1, "wave, len / ht / prd:");
        VALUE(21, col2, "%.1f / %.1f / %.1f", double(e.waveLength), double(e.waveHeight),
              double(e.wavePeriod));
        label(22, col1, "particles");
        label(22, col3, "draw / total");
        label(23, col2, "bbd:");
        VALUE(23, col3, "%u / %u", unsigned(bbdParticles.drawnCount),
              unsigned(std::max(0, bbdParticles.activeCount)));
        label(24, col2, "foam:");
        VALUE(24, col3, "%u / %u", unsigned(bbdFoam.drawnCount), unsigned(std::max(0, bbdFoam.activeCount)));
        label(25, col1, "shells sys (ttl [shl/trp/prt]:");
        const unsigned shells = unsigned(std::max(0, ShellSys.shellsAlive)),
                       torpedoes = unsigned(std::max(0, ShellSys.torpedoesAlive)),
                       fragments = unsigned(std::max(0, ShellSys.fragmentsAlive));
        VALUE(25, col3, "%u [ %us / %ut / %up ]", shells + torpedoes + fragments, shells, torpedoes,
              fragments);
        label(26, col1, "viewport (min/max), kbt:");
        // The preset index is capped at the last preset, so a larger current index still reads a
        // valid viewport.
        const cameraPreset& view =
            cam.GetViewport(std::min<int>(cam.currentPreset, cGameCamera::kPresetCount - 1));
        VALUE(26, col2, "%.3f / %.3f", double(view.nearPlane * kToCables), double(view.farPlane * kToCables));
        // Two points 50 m either side of the look-to point, across the view, as far apart on the screen.
        label(27, col1, "projected 100m, pix (per dist):");
        // (z, 0, -x) is the forward direction turned a right angle in the horizontal plane, so the
        // two points lie side by side across the view.
        dx::Vector3 across{cam.forward.z, 0.0f, -cam.forward.x};
        across = vec3Normalize(across);
        const dx::Vector3 a = dx::Vec3TransformCoord(cam.target - across * 50.0f, cam.viewProj),
                          b = dx::Vec3TransformCoord(cam.target + across * 50.0f, cam.viewProj);
        // The transformed x values span -1..1 across the view, so half the viewport width turns
        // their difference into pixels. A zero viewport width falls back to the back buffer's
        // width.
        const float pixels =
            std::fabs(a.x - b.x) * 0.5f * float(view.width ? view.width : backBufferDesc.width);
        VALUE(27, col2, "%0.1f (%0.1f)", double(pixels), double(reach));
    }
#undef VALUE
    // Every path that entered the lock leaves it here.
    frameLock.Leave();
}

void cAppGame::buildUnitInfoText() {
    if (!unitPageText || !frameLock.TryEnter()) return;
    for (int i = 0; i < kHudTextSlots; ++i)
        unitPageText[i].used = 0, unitPageText[i].text.clear();
    // The first unit that is both active and selected, the one with the lowest index, is the one
    // described.
    int ship = -1;
    for (int i = 0; i < std::clamp(unitCount, 0, kMaxUnits); ++i)
        if (gameUnits[i].active && gameUnits[i].selected) {
            ship = i;
            break;
        }
    // With no selected ship the page stays empty, because its slots were already cleared.
    if (ship < 0) {
        frameLock.Leave();
        return;
    }
    const cGameOneUnitData& u = gameUnits[ship];
    // A default record stands in when the ship has no technical data index, so the fields read
    // below always exist.
    static const unitTechData noTechData;
    const unitTechData& t = u.techDataIndex >= 0 ? unitTechLib.get(u.techDataIndex) : noTechData;
    const float S = uiTextScale;
    const float X0 = 10.0f;
    // The values start right of the widest label, so a long label (or the other language's) never runs
    // into its value.
    float X1 = 85.0f * S + 10.0f;
    // For example, with a scale of 1 the values start at 95. A label 120 wide pushes them to 10 +
    // 120 + 8 = 138.
    if (fontSmall) {
        const std::string labels[] = {getUIText(78) + ":",
                                      getUIText(79) + ":",
                                      getUIText(83) + ":",
                                      getUIText(86) + ":",
                                      getUIText(87) + " (" + getUIText(88) + ")",
                                      getUIText(89) + " (" + getUIText(186) + "):",
                                      getUIText(92) + ":",
                                      getUIText(93) + ":",
                                      getUIText(94) + ":",
                                      getUIText(99) + ":",
                                      " " + getUIText(131) + ":"};
        for (const std::string& text : labels) {
            float w = 0.0f, h = 0.0f;
            fontSmall->GetTextExtent(text.c_str(), w, h);
            X1 = std::max(X1, X0 + w + 8.0f * S);
        }
    }
    // The course column starts right of the speed header above the speeds, in either language.
    float step = 45.0f * S;
    // The column step is widened to the speed header's width plus padding whenever that header is
    // longer than 45 scaled units.
    if (fontSmall) {
        float w = 0.0f, h = 0.0f;
        fontSmall->GetTextExtent(getUIText(90).c_str(), w, h);
        step = std::max(step, w + 8.0f * S);
    }
    // X(1) is the value column X1, and each later column lies one step further right.
    auto X = [&](int n) { return X1 + step * float(n - 1); };
    int slot = 0;
    float y = 48.0f;
    const float rowH = 9.0f * S, gap = 5.0f * S;
    // The page ends above the bottom panel and its tooltips.
    const float bottom = float(panelLogBaseY());
    // A text that would cross the bottom limit is dropped, but callers still advance y, so every
    // row below it is dropped too.
    auto put = [&](float x, std::uint32_t colour, bool bold, const char* format, auto... args) {
        if (y + rowH > bottom) return;
        if (putTextSlot(false, slot, x, y, colour, 0, bold, format, args...)) ++slot;
    };
    auto label = [&](int id) { put(X0, kYellow, false, "%s:", getUIText(id).c_str()); };
    std::string a, b, c;

    put(X0, kWhite, true, "%s", shipName(ship).c_str());
    y += rowH;
    // The type and the nation in the language shown now, not the one the technical data was read in.
    const std::string typeName = getShipTypeName(t.shipType), nationName = getNationName(t.nationId);
    // Type and nation are joined with a comma only when both are known. If only one is known it
    // stands alone, and if neither is, the row stays blank.
    if (!typeName.empty() && !nationName.empty())
        put(X0, kWhite, false, "%s, %s", typeName.c_str(), nationName.c_str());
    else if (!typeName.empty() || !nationName.empty())
        put(X0, kWhite, false, "%s", (typeName.empty() ? nationName : typeName).c_str());
    y += rowH + gap;
    label(78);
    // The metre in the chosen language.
    a = getUIText(187);
    // Length, beam and draught come from the technical data. The value in parentheses is the
    // draught minus the ship's current height, position.y.
    put(X1, kWhite, false, "%0.1f x %0.1f x %0.1f (%0.1f) %s", double(t.length), double(t.beam),
        double(t.draught), double(t.draught - u.position.y), a.c_str());
    y += rowH;
    label(79);
    // Word 0 counts the torpedo tubes and word 1 the guns. A negative word is shown as 0.
    const unsigned tubes = unsigned(std::max(0, u.summaryWords[0])),
                   guns = unsigned(std::max(0, u.summaryWords[1]));
    a = getUIText(81), b = getUIText(82);
    // Guns are listed before tubes. A ship with neither shows text 80 in light grey.
    if (guns > 0 && tubes > 0)
        put(X1, kWhite, false, "%u %s, %u %s", guns, a.c_str(), tubes, b.c_str());
    else if (guns > 0)
        put(X1, kWhite, false, "%u %s", guns, a.c_str());
    else if (tubes > 0)
        put(X1, kWhite, false, "%u %s", tubes, b.c_str());
    else
        put(X1, kLightGrey, false, "%s", getUIText(80).c_str());
    y += rowH;
    label(83);
    // Both counts write into the same intact and damaged variables, but only their totals are
    // printed here.
    std::int32_t intact = 0, damaged = 0;
    const int engines = u.devices.countSteamEngines(intact, damaged),
              boilers = u.devices.countBoilers(intact, damaged);
    a = getUIText(84), b = getUIText(85);
    put(X1, kWhite, false, "%s %i (%s), %s %i (%s)", a.c_str(), engines,
        getSteamEngineKindName(t.steamEngineKind), b.c_str(), boilers, getBoilerKindName(t.boilerKind));
    y += rowH;
    label(86);
    a = getUIText(199);
    put(X1, kWhite, false, "%.f %s (%s)", double(u.devices.coalOnBoard), a.c_str(),
        getFuelKindName(u.physics.fuelType));
    y += rowH;
    a = getUIText(87), b = getUIText(88);
    put(X0, kYellow, false, "%s (%s)", a.c_str(), b.c_str());
    const float use = u.devices.coalUse;
    // The coal drawn is tonnes an hour, so its unit is that and not the miles of the range texts.
    a = getUIText(258), b = getUIText(303);
    // Hours left are coal on board divided by the hourly use, so 600 on board at 12 an hour gives
    // 50. With no use the hours read 0.
    put(X1, kWhite, false, "%.f %s (%.2f %s)", double(use > 0.0f ? u.devices.coalOnBoard / use : 0.0f),
        a.c_str(), double(use), b.c_str());
    y += rowH;
    a = getUIText(89), b = getUIText(186);
    put(X0, kYellow, false, "%s (%s):", a.c_str(), b.c_str());
    // The living crew (those still to be posted among them) and the full complement.
    put(X1, kWhite, false, "%u (%u)", unsigned(std::max<int>(u.crew.strength, 0)),
        unsigned(std::max<int>(u.crew.complement, 0)));
    y += rowH + gap;
    // Header row for the columns below: text 90 stands above the speeds at X1 and text 91 above
    // the courses at X(2).
    put(X1, kYellow, false, "%s", getUIText(90).c_str());
    put(X(2), kYellow, false, "%s", getUIText(91).c_str());
    y += rowH;
    const std::string degrees = cp("%.f°");
    label(92);
    // The ordered speed and course come first, then the actual speed and heading on the next row.
    put(X1, kWhite, false, "%.1f", double(u.physics.speedOrder * kToKnots));
    put(X(2), kWhite, false, degrees.c_str(), double(u.physics.courseOrder * kToDegrees));
    y += rowH;
    label(93);
    put(X1, kWhite, false, "%.1f", double(u.physics.speed * kToKnots));
    put(X(2), kWhite, false, degrees.c_str(), double(u.physics.heading * kToDegrees));
    y += rowH + gap;
    label(94);
    // Both angles are rounded to whole degrees. A zero heel shows "|" and a zero trim "--".
    // Otherwise the magnitude is printed, and the sign picks which side's text follows it.
    const float heel = roundToDecimals(u.rotationAngles.z * kToDegrees, 0),
                trim = roundToDecimals(u.rotationAngles.y * kToDegrees, 0);
    const std::string withSide = cp("%.f° %s");
    const std::string heelText =
        heel == 0.0f ? std::string("|")
                     : format(withSide.c_str(), double(std::fabs(heel)), getUIText(heel > 0 ? 136 : 137).c_str());
    const std::string trimText =
        trim == 0.0f ? std::string("--")
                     : format(withSide.c_str(), double(std::fabs(trim)), getUIText(trim > 0 ? 97 : 98).c_str());
    put(X(2), kWhite, false, "%s", heelText.c_str());
    // The trim starts right of the heel, however long the side's name is.
    put(std::max(X(3), X(2) + textWidth(fontSmall.get(), heelText) + 8.0f * S), kWhite, false, "%s",
        trimText.c_str());
    y += rowH;
    // The water-taken row appears only when the total is nonzero, so a dry ship's page is one row
    // shorter.
    if (u.physics.totalWater != 0.0) {
        label(99);
        put(X(2), kWhite, false, "%.f %s", u.physics.totalWater, getUIText(199).c_str());
        y += rowH;
    }
    y += gap;
    // While a target is being picked, the header turns into an amber prompt in place of the usual
    // label.
    if (targetPickMode)
        put(X0, kAmber, false, "%s...", getUIText(100).c_str());
    else
        put(X0, kYellow, false, " %s:", getUIText(131).c_str());
    const int target = u.fireControl.target;
    // The target row has three cases: no valid target in grey, a target not yet ranged with "---",
    // and a ranged target in bold with its distance.
    if (!validShip(target)) {
        put(X1, kGrey, false, "%s", getUIText(101).c_str());
    } else if (!rangeKnown(u.fireControl)) {
        put(X1, kLightGrey, false, "%s (---)", shipName(target).c_str());
    } else {
        const std::string name = shipName(target);
        put(X1, kWhite, true, "%s (%.1f %s)", name.empty() ? "NONAME" : name.c_str(),
            double(u.fireControl.targetDistance * kToCables), getUIText(195).c_str());
    }
    y += rowH;
    // Neighbours are the squad members directly before and after this ship. If the ship is not
    // found in the squad (a negative place), neither is shown.
    if (const gameSquad* squad = squadOf(ship)) {
        const int place = squad->findMember(ship), count = squad->count;
        auto neighbour = [&](int other, int text) {
            if (!validShip(other)) return;
            a = getUIText(text);
            put(X1, kYellow, false, "%s %s (%0.1f %s)", a.c_str(), shipName(other).c_str(),
                double(distanceOf(u, gameUnits[other]) * kToCables), getUIText(195).c_str());
            y += rowH;
        };
        // For example, a ship at place 0 of 3 shows only its next neighbour, and one at place 2 of
        // 3 shows only its previous one.
        if (place > 0 && place < count) neighbour(squad->members[place - 1], 102);
        if (place >= 0 && place < count - 1) neighbour(squad->members[place + 1], 103);
    }

    // The state tables and the hit list continue from the current slot and y. Each returns the
    // next free slot and moves y past what it wrote.
    if (unitStateView) {
        y += 2.0f * rowH;
        a = getUIText(104);
        put(X0, kYellow, false, "%s: %.1f, %.1f, %.1f", a.c_str(), double(u.position.x), double(u.position.y),
            double(u.position.z));
        y += rowH;
        slot = putStateViewTables(slot, y, ship);
        slot = putHitList(slot, y, ship);
    }
    frameLock.Leave();
}

// Adds the state table of the first set view mode and returns the next free slot. Modes are tried
// in the order 2, 1, 0, 3, so only one table is shown even when several modes are set.
int cAppGame::putStateViewTables(int slot, float& y, int ship) {
    const cGameOneUnitData& u = gameUnits[ship];
    const float S = uiTextScale, X0 = 10.0f, X1 = 85.0f * S + 10.0f, rowH = 9.0f * S, pad = 8.0f * S;
    const float bottom = float(panelLogBaseY());
    auto X = [&](int n) { return X1 + 45.0f * S * float(n - 1); };
    auto put = [&](float x, std::uint32_t colour, const char* format, auto... args) {
        if (y + rowH > bottom) return;
        if (putTextSlot(false, slot, x, y, colour, 0, false, format, args...)) ++slot;
    };
    auto text = [](int id) { return getUIText(id); };
    const gameD3Dfont* font = fontSmall.get();
    // The cells of a table, placed once every row is known; the least place of column k is X0 for 0, else
    // X(k).
    auto putTable = [&](const pageTable& table, int columns) {
        std::vector<float> least(std::size_t(columns), X0);
        for (int k = 1; k < columns; ++k)
            least[std::size_t(k)] = X(k);
        const std::vector<float> x = table.columns(least);
        for (const pageTable::cell& c : table.cells) {
            if (c.y + rowH > bottom) continue;
            if (putTextSlot(false, slot, x[std::size_t(c.column)], c.y, c.colour, 0, false, "%s", c.text.c_str()))
                ++slot;
        }
    };
    y += 10.0f * S;
    if (stateViewModes[2]) {
        pageTable table(font, pad);
        table.add(0, y, kYellow, text(105) + ":");
        const auto& engines = u.devices.steamEngines;
        const int n = int(engines.size());
        // Each text shows an engine's turning rate scaled by a fixed factor, to one decimal.
        auto turning = [&](int k) { return format("%.1f", double(engines[std::size_t(k)].turningRate * 19.098593f)); };
        // With two or more engines the columns run from the highest index down: column 2 shows the
        // last engine and the rightmost column shows engine 0.
        if (n == 1) {
            table.add(2, y, kWhite, turning(0));
        } else if (n == 2) {
            table.add(2, y, kYellow, text(106));
            table.add(3, y, kYellow, text(107));
            y += rowH;
            table.add(2, y, kWhite, turning(1));
            table.add(3, y, kWhite, turning(0));
        } else if (n >= 3) {
            table.add(2, y, kYellow, text(106));
            table.add(3, y, kYellow, text(108));
            table.add(4, y, kYellow, text(107));
            y += rowH;
            table.add(2, y, kWhite, turning(2));
            table.add(3, y, kWhite, turning(1));
            table.add(4, y, kWhite, turning(0));
        }
        y += rowH + 5.0f * S;
        put(X0, kWhite, "%s", kRule62);
        y += rowH;
        table.add(0, y, kYellow, " " + text(109));
        table.add(1, y, kYellow, "|  " + text(110));
        table.add(2, y, kYellow, "|  " + text(111));
        table.add(3, y, kYellow, "|  " + text(112));
        y += rowH;
        put(X0, kWhite, "%s", kRule62);
        y += rowH;
        using counter = std::int32_t (cUnitDevices::*)(std::int32_t&, std::int32_t&) const;
        // Each row pairs a label text with a counting method. A device class whose total is 0 or
        // less gets no row.
        const std::pair<int, counter> classes[] = {
            {113, &cUnitDevices::countBoilers},         {114, &cUnitDevices::countSteamEngines},
            {115, &cUnitDevices::countPropellers},      {116, &cUnitDevices::countSteeringEngines},
            {117, &cUnitDevices::countRudderPosts},     {118, &cUnitDevices::countRudders},
            {119, &cUnitDevices::countDynamos},         {120, &cUnitDevices::countPumps},
            {121, &cUnitDevices::countRangefinderPosts}};
        for (const auto& [id, count] : classes) {
            std::int32_t intact = 0, damaged = 0;
            const std::int32_t total = (u.devices.*count)(intact, damaged);
            if (total <= 0) continue;
            table.add(0, y, kWhite, " " + text(id));
            // With precision 0, a count of 0 prints no digits, so a zero intact or damaged count
            // leaves just the bar.
            table.add(1, y, kWhite, format("|    %.0i", int(total)));
            table.add(2, y, kLightGreen, format("|    %.0i", int(intact)));
            table.add(3, y, kAmber, format("|    %.0i", int(damaged)));
            y += rowH;
        }
        // Five columns are needed because a ship with three or more engines puts its third header
        // and value in column 4.
        putTable(table, 5);
    } else if (stateViewModes[1]) {
        // A ship without guns gets no gunnery table at all.
        if (!u.gunnery.hasGuns) return slot;
        const cUnitFireControl& fc = u.fireControl;
        if (validShip(fc.target)) {
            pageTable target(font, pad);
            target.add(0, y, kYellow, text(131) + ":");
            const dx::Vector3& p = gameUnits[fc.target].position;
            if (rangeKnown(fc))
                target.add(1, y, kWhite,
                           format("%.1f, %.1f, %.1f (png%.1f , ds %.1f%s (%.1f%s))", double(p.x), double(p.y),
                                  double(p.z), double(fc.bearing * kToDegrees),
                                  double(fc.targetDistance * kToCables), text(195).c_str(),
                                  double(fc.targetDistance), text(187).c_str()));
            else
                target.add(1, y, kWhite, format("%.1f, %.1f, %.1f (---)", double(p.x), double(p.y), double(p.z)));
            putTable(target, 2);
            y += rowH;
        }
        if (!validShip(fc.target))
            put(X0, kWhite, "%s", text(124).c_str());
        else if (u.gunnery.centralFireActive)
            put(X0, kYellow, "%s", text(122).c_str());
        else
            put(X0, kLightGreen, "%s", text(123).c_str());
        y += rowH;
        if (fc.rangefinderDevice >= 0 &&
            std::size_t(fc.rangefinderDevice) < u.devices.rangefinderPosts.size()) {
            put(X0, kWhite, "%s: %s", text(125).c_str(),
                getRangefinderKindName(std::uint8_t(
                    u.devices.rangefinderPosts[std::size_t(fc.rangefinderDevice)].rangefinderKind)));
            y += rowH;
        }
        if (u.pickList.count <= 0) return slot;
        put(X0, kWhite, "%s", kRule72);
        y += rowH;
        pageTable table(font, pad);
        const int headers[] = {126, 127, 128, 129, 130, 131};
        for (int k = 0; k < 6; ++k)
            table.add(k, y, kYellow, text(headers[k]));
        y += rowH;
        const std::string cfd = text(148);
        // The loop stops once a row would cross the bottom limit, so mounts further down the list
        // are not listed.
        for (int r = 0; r < u.pickList.count && y + rowH <= bottom; ++r) {
            const int m = u.pickList[r].mountIndex;
            // A pick entry whose mount index falls outside the weapon list is skipped.
            if (m < 0 || std::size_t(m) >= u.weapons.size()) continue;
            const cUnitWeapon& w = u.weapons[std::size_t(m)];
            const weaponRec& rec = weaponLib.getWeapon(std::uint32_t(std::max(w.weaponId, 0)));
            table.add(0, y, kYellow, rec.shortName());
            // A mount's barrels take one row each, and the next mount starts below its last barrel.
            int rows = 1;
            if (w.outOfAction)
                table.add(1, y, kRed, text(132));
            else if (w.hidden)
                table.add(1, y, kOrange, text(133));
            else if (!w.manned)
                table.add(1, y, kOrange, text(134));
            else {
                // Each barrel gets its own row for its reload wait and its current and ordered
                // elevation. A reload wait of FLT_MAX prints "n/a".
                const int barrels = int(w.barrels.size());
                for (int k = 0; k < barrels; ++k) {
                    const float row = y + float(k) * rowH;
                    const float wait = w.getReloadWait(k);
                    table.add(1, row, kWhite, wait == FLT_MAX ? std::string("n/a") : format("%.1f", double(wait)));
                    const cUnitBarrel& b = w.barrels[std::size_t(k)];
                    table.add(7, row, kWhite, format("%.1f", double(b.elevation * kToDegrees)));
                    table.add(8, row, kWhite, format("%.1f", double(b.orderedElevation * kToDegrees)));
                }
                rows = std::max(1, barrels);
                double share = 0.0;
                // The share is rounds left over rounds at start across the whole magazine, so 30
                // of 120 gives 25.0. A missing magazine or a zero starting stock shows 0.0.
                if (w.magazine >= 0 && std::size_t(w.magazine) < u.magazines.size()) {
                    double now = 0.0, full = 0.0;
                    for (const auto& [id, entry] : u.magazines[std::size_t(w.magazine)].stock)
                        now += entry.rounds, full += entry.roundsAtStart;
                    share = full > 0.0 ? now * 100.0 / full : 0.0;
                }
                table.add(2, y, kWhite, format("%.1f", share));
                table.add(3, y, kWhite, format("%i", int(w.chosenShell)));
                // A mount with no target shows dashes for both its activity and its target.
                if (w.target < 0) {
                    table.add(4, y, kWhite, "- - -");
                    table.add(5, y, kWhite, "- - -");
                } else {
                    static const char* const words[] = {"run/f", "run/f", "chrgn", "w/drp", "turng", "?????"};
                    table.add(4, y, kWhite, words[int(mountActivityOf(u, w))]);
                    table.add(5, y, kWhite, w.centrallyDirected ? cfd : shipName(w.target));
                }
                table.add(6, y, kWhite, format("%.1f", double(w.traverse * kToDegrees)));
            }
            y += float(rows) * rowH;
        }
        // Nine columns are needed because the barrel elevations sit in columns 7 and 8.
        putTable(table, 9);
    } else if (stateViewModes[0]) {
        // The columns start right of the widest text before them in either language, never closer than
        // the page's usual step: the labels and headers are longer than one step.
        auto width = [&](const std::string& s) { return textWidth(font, s); };
        const std::string flooding = text(135) + ":", upper = text(138) + ":", lower = text(139) + ":";
        // The fore column clears the widest of the flooding, upper and lower labels and is never
        // left of X(2). The aft column follows at least one usual step further right.
        const float fore = std::max(
                        {X(2), X0 + width(flooding) + pad, X1 + width(upper) + pad, X1 + width(lower) + pad}),
                    aft = fore + std::max(45.0f * S, width(text(95)) + pad);
        put(X0, kYellow, "%s", flooding.c_str());
        put(fore, kYellow, "%s", text(95).c_str());
        put(aft, kYellow, "%s", text(96).c_str());
        y += rowH;
        const cUnitPhisic& p = u.physics;
        // Each figure joins two zones: water 30 + 10 in a capacity of 100 + 100 gives 20.0. A zero
        // capacity gives 0.
        auto percent = [&](int a, int b) {
            const float cap = p.zoneCapacity[a] + p.zoneCapacity[b];
            return cap > 0.0f ? double((p.zoneWater[a] + p.zoneWater[b]) * 100.0f / cap) : 0.0;
        };
        put(X1, kYellow, "%s", upper.c_str());
        put(fore, kCyan, "%.1f", percent(1, 5));
        put(aft, kCyan, "%.1f", percent(2, 6));
        y += rowH;
        put(X1, kYellow, "%s", lower.c_str());
        put(fore, kCyan, "%.1f", percent(0, 4));
        put(aft, kCyan, "%.1f", percent(3, 7));
        y += rowH;
        // Without compartments only the zone table is shown.
        if (p.compartments.empty()) return slot;
        y += rowH;
        put(X0, kYellow, "%s:", text(140).c_str());
        y += rowH;
        const std::string numbered = cp(" %s № %s");
        struct roomRow {
            std::string name;
            const cUnitCompartment* room;
        };
        std::vector<roomRow> rows;
        // Compartment rows come from the pick entries of frame type 4, matched on kind and number.
        // Every compartment that matches an entry adds a row.
        for (int r = 0; r < u.pickList.count; ++r) {
            const hitRecord& h = u.pickList[r];
            if (h.frameType != 4) continue;
            for (const cUnitCompartment& room : p.compartments) {
                if (room.kind != h.compartmentKind || room.number != h.linkNumber) continue;
                char number[16], name[160];
                // Numbers are shown from one, with two digits, so compartment 0 reads "01".
                std::snprintf(number, sizeof number, "%02d", room.number + 1);
                std::snprintf(name, sizeof name, numbered.c_str(), getCompartmentKindName(room.kind), number);
                rows.push_back({name, &room});
            }
        }
        const std::string headers[4] = {"| " + text(141), "| " + text(142), "| " + text(143),
                                        "| " + text(144)};
        float column[4];
        column[0] = X(2);
        for (const roomRow& row : rows)
            column[0] = std::max(column[0], X0 + width(row.name) + pad);
        // Each column starts right of the previous header plus padding, and never less than one
        // usual step from it.
        for (int k = 1; k < 4; ++k)
            column[k] = column[k - 1] + std::max(45.0f * S, width(headers[k - 1]) + pad);
        put(X0, kWhite, "%s", kRule72);
        y += rowH;
        for (int k = 0; k < 4; ++k)
            put(column[k], kYellow, "%s", headers[k].c_str());
        y += rowH;
        put(X0, kWhite, "%s", kRule72);
        y += rowH;
        for (const roomRow& row : rows) {
            const cUnitCompartment& room = *row.room;
            put(X0, kYellow, "%s", row.name.c_str());
            put(column[0], kWhite, "|  %.1f", double(room.capacity));
            const float f = room.fillRatio;
            // A room with no water leaves its water cell blank. Above 0.6 full the figure is cyan,
            // above 0.2 pale cyan, and otherwise white.
            if (f != 0.0f)
                put(column[1],
                    f > 0.6f   ? kCyan
                    : f > 0.2f ? kPaleCyan
                               : kWhite,
                    "| %.1f", double(f * room.capacity));
            put(column[2], kWhite, "|  %.0i", int(room.holesTouched));
            put(column[3], kWhite, "|  %.0i", int(room.holesPlugged));
            y += rowH;
        }
    } else if (stateViewModes[3]) {
        put(X0, kWhite, "%s", kRule72);
        y += rowH;
        pageTable table(font, pad);
        table.add(1, y, kYellow, "|   " + text(145));
        table.add(3, y, kYellow, "|   " + text(146));
        y += rowH;
        put(X0, kWhite, "%s", kRule72);
        y += rowH;
        // A plate's kind is its frame's sub-kind and its make the armour class of its mesh; a part of the
        // hull that is no plate has class 0.
        for (int r = 0; r < u.pickList.count && y + rowH <= bottom; ++r) {
            const hitRecord& h = u.pickList[r];
            // Only pick entries of frame type 7 with a nonzero armour class are listed. Their
            // kind, thickness and make each go into their own column.
            if (h.frameType != 7 || !h.armourClass) continue;
            table.add(0, y, kYellow, getArmorKindName(h.subType));
            table.add(1, y, kWhite, format("|   %000.f %s", double(h.armourThickness), text(188).c_str()));
            table.add(3, y, kYellow, std::string("|   ") + getArmorMakeName(h.armourClass));
            y += rowH;
        }
        putTable(table, 4);
    }
    return slot;
}

// Lists up to 15 distinct hits, starting at the scroll position, each with its shell name and
// firing ship, and returns the next free slot.
int cAppGame::putHitList(int slot, float& y, int ship) {
    const cGameOneUnitData& u = gameUnits[ship];
    const float S = uiTextScale, X0 = 10.0f, X2 = 130.0f * S + 10.0f, rowH = 9.0f * S;
    const float bottom = float(panelLogBaseY());
    const int n = int(u.physics.distinctHits.size());
    // The first mark shown: never past the last one (a first index of n would list nothing).
    if (n == 0)
        infoScroll = 0;
    else if (infoScroll >= n)
        infoScroll = n - 1;
    if (n <= 0) return slot;
    // For example, with 40 hits and a scroll of 30, marks 31 to 40 are listed. A negative scroll
    // starts the list at the first mark.
    const int first = std::max(0, infoScroll), last = std::min(n, first + 15);
    auto put = [&](float x, std::uint32_t colour, const char* format, auto... args) {
        if (y + rowH > bottom) return;
        if (putTextSlot(false, slot, x, y, colour, 0, false, format, args...)) ++slot;
    };
    // The firing ship's column starts right of the longest shell name listed.
    pageTable table(fontSmall.get(), 8.0f * S);
    table.add(0, y, kYellow, getUIText(147));
    table.add(1, y, kWhite, format("( %i )", n));
    y += rowH;
    put(X0, kWhite, "%s", kRule62);
    y += rowH;
    for (int i = first; i < last; ++i) {
        const cUnitHitMark& m = u.physics.distinctHits[std::size_t(i)];
        table.add(0, y, kYellow,
                  format("%i: %s", i + 1, weaponLib.getShell(std::uint32_t(std::max(m.shellType, 0))).name().c_str()));
        table.add(1, y, kWhite, validShip(m.firingShip) ? shipName(m.firingShip) : std::string("---"));
        y += rowH;
    }
    // Column 1 never starts left of X2, and moves right when a shell name is longer than the space
    // before it.
    const std::vector<float> x = table.columns({X0, X2});
    for (const pageTable::cell& c : table.cells) {
        if (c.y + rowH > bottom) continue;
        if (putTextSlot(false, slot, x[std::size_t(c.column)], c.y, c.colour, 0, false, "%s", c.text.c_str()))
            ++slot;
    }
    return slot;
}
