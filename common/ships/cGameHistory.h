// The battle message log: events of the battle as timed, coloured lines that fade at the left of
// the screen, the newest at the bottom.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/core/coreUtils.h"

class gameD3Dfont;

struct historyEntry {
    std::uint8_t kind = 0; // 1 movement lost, 2 restored, 3 hit or ram, 4 device lost, 5 sinking
    std::string text;      // battle time, then the message (CP1251)
    std::uint32_t colour = 0xFF808080;
    std::int32_t side = -1;
    std::int32_t second = -1; // by kind: a side, or 0 funnel / 1 mast / -1 other device
    float timeLeft = 45.0f;   // s
    // Where the device name begins in a device-loss text; -1 when it names none. Other sides see
    // the text cut there, so a name of several words never shows its first word.
    std::int32_t deviceNameAt = -1;
};

struct historyLine {
    std::uint16_t visible = 0;
    float x = 0.0f, y = 0.0f;
    std::uint32_t colour = 0;
    std::string text;
};

class cGameHistory {
  public:
    static constexpr float kShowTime = 45.0f;
    static constexpr int kExamined = 35;
    static constexpr int kMaxLines = 34;

    virtual ~cGameHistory() = default;

    void addDeviceEvent(const std::uint8_t& deviceKind, const std::int32_t& deviceIndex,
                        const std::int32_t& ship, const gameDateTime& time);
    void addMovementEvent(const char* message, const std::int32_t& ship, const gameDateTime& time,
                          const bool& restored, const bool& named);
    void addHitEvent(const std::int32_t& shellType, const std::int32_t& firingShip,
                     const std::int32_t& hitShip, const gameDateTime& time);
    void addSinkingEvent(const char* message, const std::int32_t& ship, const gameDateTime& time);

    // Lays out the display lines from the newest entry upwards, starting half a spacing above y; no line
    // starts above top, and the older entries that find no room are not shown.
    void update(float& x, float& y, const std::int32_t& playerSide, const float& frameTime, float top = 0.0f);
    void addLine(int& count, const float& x, const float& y, const std::uint32_t& colour,
                 const std::string& text);
    void draw(gameD3Dfont* font);
    void clear();

    const std::vector<historyLine>& lines() const { return displayLines; }
    const std::vector<historyEntry>& allEntries() const { return entries; }

  private:
    void append(std::uint8_t kind, const std::string& message, std::int32_t side, std::int32_t second,
                const gameDateTime& time, std::int32_t deviceNameAt = -1);

    std::vector<historyLine> displayLines;
    std::vector<historyEntry> entries;
};

// The colour of an entry's line for the player's side (alpha still full).
std::uint32_t historyEntryColour(const historyEntry& entry, std::int32_t playerSide);

extern cGameHistory gameHistory;
