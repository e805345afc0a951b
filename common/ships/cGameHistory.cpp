// The battle message log.
#include "common/ships/cGameHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/cSysFiles.h"
#include "common/core/nameTables.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "common/engine/gameD3Dfont.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libWeapons.h"

namespace {

// Out-of-range indices, such as -1 for "no ship", give null. The two helpers below then give an
// empty name and side -1.
const cGameOneUnitData* shipOf(std::int32_t ship) {
    return ship >= 0 && ship < kMaxUnits ? &gameUnits[ship] : nullptr;
}

std::string shipName(std::int32_t ship) {
    const cGameOneUnitData* unit = shipOf(ship);
    return unit ? unit->name : std::string();
}

std::int32_t shipSide(std::int32_t ship) {
    const cGameOneUnitData* unit = shipOf(ship);
    return unit ? unit->side : -1;
}

// Joins the parts with one blank before each, as every message begins with a blank.
std::string joined(std::initializer_list<std::string> parts) {
    // For {"A", "B"} the result is " A B". An empty part still adds its blank, leaving two blanks
    // in a row.
    std::string out;
    for (const std::string& p : parts) {
        out += ' ';
        out += p;
    }
    return out;
}

} // namespace

void cGameHistory::append(std::uint8_t kind, const std::string& message, std::int32_t side,
                          std::int32_t second, const gameDateTime& time, std::int32_t deviceNameAt) {
    historyEntry entry;
    entry.kind = kind;
    gameTimeToString(entry.text, time);
    // The device-name offset comes in relative to the message. Adding the time prefix's length
    // makes it index text: a 6-character prefix and an offset of 20 give 26.
    const std::int32_t prefix = std::int32_t(entry.text.size());
    entry.text += message;
    entry.side = side;
    entry.second = second;
    entry.deviceNameAt = deviceNameAt < 0 ? -1 : prefix + deviceNameAt;
    // Hits, damage and sinkings stay readable after the battle (the movement reports log themselves).
    if (kind >= 3) sysFiles.logPrintf("message log: %s\n", cSysFiles::logText(entry.text).c_str());
    entries.push_back(std::move(entry));
}

void cGameHistory::addDeviceEvent(const std::uint8_t& deviceKind, const std::int32_t& deviceIndex,
                                  const std::int32_t& ship, const gameDateTime& time) {
    const std::string name = shipName(ship);
    // Kinds 21 and 20 get fixed texts with second 0 and 1 and no device name. Other kinds get the
    // name after the head.
    if (deviceKind == 21) {
        append(4, joined({getUIText(207), name, getUIText(227)}), shipSide(ship), 0, time);
    } else if (deviceKind == 20) {
        append(4, joined({getUIText(207), name, getUIText(226)}), shipSide(ship), 1, time);
    } else {
        const std::string head = joined({getUIText(207), name, getUIText(112)});
        // The offset is the blank before the device name, so cutting there keeps exactly the head.
        append(4, head + " " + getDeviceKindName(deviceKind), shipSide(ship), -1, time,
               std::int32_t(head.size()));
    }
}

void cGameHistory::addMovementEvent(const char* message, const std::int32_t& ship, const gameDateTime& time,
                                    const bool& restored, const bool& named) {
    // A null message counts as empty text.
    const std::string text = message ? message : "";
    std::string out;
    if (named)
        out = " " + getUIText(228) + " '" + shipName(ship) + "': " + text;
    else
        out = joined({shipName(ship), text});
    // Kind 2 for a restored ship and 1 for a lost one. Both side and second hold the ship's side.
    append(restored ? 2 : 1, out, shipSide(ship), shipSide(ship), time);
}

void cGameHistory::addHitEvent(const std::int32_t& shellType, const std::int32_t& firingShip,
                               const std::int32_t& hitShip, const gameDateTime& time) {
    // A ram (-1) and a burst aboard (-2) name no catalogue shell.
    const shellRec* shell = shellType >= 0 ? &weaponLib.getShell(std::uint32_t(shellType)) : nullptr;
    const std::string shellName = shell ? shell->name() : std::string();
    std::int32_t second = -1;
    std::string out;
    // Only a hit by a known other ship that is not a ram records the shooter's side in second.
    // Every other case leaves -1.
    if (hitShip == firingShip) {
        if (shellType == -2)
            out = joined({getUIText(230), shipName(hitShip)});
        else
            out = joined({getUIText(231), shipName(hitShip), shellName});
    } else if (firingShip < 0) {
        // With no shooter the shell name gets text 233 in brackets. For a negative shellType the
        // name is empty, leaving just the brackets.
        out = joined({getUIText(232), shipName(hitShip), shellName + "(" + getUIText(233) + ")"});
    } else if (shellType == -1) {
        out = joined({getUIText(229), shipName(hitShip), getUIText(216), shipName(firingShip)});
    } else {
        out = joined({getUIText(232), shipName(hitShip), shellName, getUIText(216), shipName(firingShip)});
        second = shipSide(firingShip);
    }
    append(3, out, shipSide(hitShip), second, time);
}

void cGameHistory::addSinkingEvent(const char* message, const std::int32_t& ship, const gameDateTime& time) {
    append(5, joined({shipName(ship), message ? message : ""}), shipSide(ship), shipSide(ship), time);
}

std::uint32_t historyEntryColour(const historyEntry& entry, std::int32_t playerSide) {
    const std::int32_t side = entry.side, second = entry.second;
    switch (entry.kind) {
    case 1:
        return 0xFFFF0000;
    case 2:
        return 0xFF00FF00;
    case 3:
        // second is the shooter's side. With player side 0, a side-1 ship hit by a side-0 shooter
        // is green, and a side-0 ship hit by a side-1 shooter is orange. Hits with second -1 also
        // fall to orange unless the hit ship's side is -1.
        if (second == playerSide) return second == side ? 0xFFD08000 : 0xFF00FF00;
        return second == side ? 0xFF00FF00 : 0xFFFF8000;
    case 4:
        return side == playerSide ? 0xFFD08000 : 0xFF00FF00;
    case 5:
        return side == playerSide ? 0xFFFF0000 : 0xFF80FF80;
    default:
        // Kinds outside 1..5 keep the entry's own colour, grey by default.
        return entry.colour;
    }
}

void cGameHistory::update(float& x, float& y, const std::int32_t& playerSide, const float& frameTime,
                          float top) {
    const int n = int(entries.size());
    if (n == 0) return;
    // Only the newest 35 entries are looked at. Older ones are never drawn, though they stay in
    // entries until clear.
    const int first = n >= kExamined ? n - kExamined : 0;
    // With uiTextScale 1 the spacing is 9, so lines land at y - 4.5, y - 13.5 and so on. y is
    // returned moved past the last line placed.
    const float spacing = 9.0f * uiTextScale;
    displayLines.clear();
    y -= spacing / 2.0f;
    int count = 0;
    for (int i = n - 1; i >= first; --i) {
        historyEntry& entry = entries[std::size_t(i)];
        // Expired entries are skipped but kept, and only clear removes them.
        if (entry.timeLeft <= 0.0f) continue;
        std::string shown = entry.text;
        if (entry.side != playerSide) {
            // Movement reports of other sides are hidden entirely.
            if (entry.kind == 1 || entry.kind == 2) continue;
            if (entry.kind == 4 && entry.second == -1) {
                // Other sides learn that something was lost, not what.
                std::size_t cut =
                    entry.deviceNameAt >= 0 ? std::size_t(entry.deviceNameAt) : shown.rfind(' ');
                if (cut != std::string::npos && cut <= shown.size())
                    shown = shown.substr(0, cut) + " " + getUIText(225);
            }
        }
        std::uint32_t colour = historyEntryColour(entry, playerSide);
        float a = 0.0f;
        // Alpha is sqrt(timeLeft / 45): 11.25 s left gives 0.5, or 127. The frame that would reach
        // zero sets timeLeft to 0 and draws at alpha 0.
        if (entry.timeLeft > frameTime) {
            entry.timeLeft -= frameTime;
            const float ratio = entry.timeLeft / kShowTime;
            a = ratio > 0.0f ? std::sqrt(ratio) : 0.0f;
        } else {
            entry.timeLeft = 0.0f;
        }
        const std::uint32_t alpha = std::uint32_t(std::min(a, 1.0f) * 255.0f);
        colour = (colour & 0x00FFFFFF) | (alpha << 24);
        // A line that has no room fades all the same.
        if (y < top) continue;
        addLine(count, x, y, colour, shown);
        y -= spacing;
    }
}

void cGameHistory::addLine(int& count, const float& x, const float& y, const std::uint32_t& colour,
                           const std::string& text) {
    // Past 34 lines the text is dropped, while update still moves y for it.
    if (count >= kMaxLines) return;
    displayLines.push_back({1, x, y, colour, text});
    ++count;
}

void cGameHistory::draw(gameD3Dfont* font) {
    if (!font) return;
    for (const historyLine& line : displayLines) {
        // update only adds lines with visible 1, so the loop ends early only for lines made some
        // other way.
        if (!line.visible) break;
        font->DrawText(line.x, line.y, line.colour, line.text.c_str(), 0, 0xFF101010, 1.0f);
    }
}

void cGameHistory::clear() {
    displayLines.clear();
    entries.clear();
}
