// Frame-name conventions of the model files: one table of prefix rules and one of control-point codes.
// A new convention is one row.
#include "common/engine/frameNames.h"

#include <climits>
#include <cstring>

namespace {

// Which models a row holds for.
enum class Scope : std::uint8_t { all, hull, other };
// Where a row takes the sub-type from: its own value, the first number, or the control-point code.
enum class SubFrom : std::uint8_t { fixed, firstNumber, controlCode };
// Where a row takes the link from: none (-1), the second number, or the first number but at least 0.
enum class LinkFrom : std::uint8_t { none, secondNumber, firstAtLeastZero };

constexpr int kAnyNumber = INT_MIN;

struct FrameNameRule {
    const char* code; // the whole prefix, or its first five characters for five-letter codes
    Scope scope;
    int firstNumber; // the first number the row needs, kAnyNumber for any
    std::uint8_t type;
    SubFrom subFrom;
    std::uint8_t subType;
    LinkFrom linkFrom;
    bool compartmentFromFirst = false; // rooms: the first number is the compartment kind
};

// Rows are tried in order; the first that matches the prefix, scope and first number applies.
// Five-letter codes compare the first five characters of a prefix of five or more.
const FrameNameRule kFrameNameRules[] = {
    // Systems of mounts and device visuals.
    {"BXS", Scope::other, 1, kFrameSystem, SubFrom::fixed, 39, LinkFrom::none},         // artillery
    {"BXS", Scope::other, 2, kFrameSystem, SubFrom::fixed, 39, LinkFrom::none},         // torpedo
    {"BXS", Scope::other, 3, kFrameSystem, SubFrom::fixed, 46, LinkFrom::secondNumber}, // searchlight
    {"BXS", Scope::other, 4, kFrameSystem, SubFrom::fixed, 42, LinkFrom::secondNumber}, // funnel
    {"BXS", Scope::other, 5, kFrameSystem, SubFrom::fixed, 43, LinkFrom::secondNumber}, // mast
    {"BXS", Scope::other, 6, kFrameSystem, SubFrom::fixed, 44, LinkFrom::secondNumber}, // rangefinder
    {"BXS", Scope::other, 7, kFrameSystem, SubFrom::fixed, 45, LinkFrom::secondNumber}, // drivewheel
    {"BXS", Scope::other, kAnyNumber, kFrameSystem, SubFrom::fixed, 38, LinkFrom::none},
    // Systems in hull models: weapons are separate models, devices are positions.
    {"BXS", Scope::hull, 1, kFrameNonuse, SubFrom::fixed, 38, LinkFrom::none},
    {"BXS", Scope::hull, 2, kFrameNonuse, SubFrom::fixed, 38, LinkFrom::none},
    {"BXS", Scope::hull, 4, kFrameSystem, SubFrom::fixed, 42, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 5, kFrameSystem, SubFrom::fixed, 43, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 10, kFrameSystem, SubFrom::fixed, 47, LinkFrom::secondNumber}, // vent
    {"BXS", Scope::hull, 3, kFrameCtrlPoint, SubFrom::fixed, 69, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 6, kFrameCtrlPoint, SubFrom::fixed, 67, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 7, kFrameCtrlPoint, SubFrom::fixed, 68, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 8, kFrameCtrlPoint, SubFrom::fixed, 70, LinkFrom::secondNumber},
    {"BXS", Scope::hull, 9, kFrameCtrlPoint, SubFrom::fixed, 71, LinkFrom::secondNumber},
    {"BXS", Scope::hull, kAnyNumber, kFrameSystem, SubFrom::fixed, 38, LinkFrom::none},
    // Armour plates: the part kind, in one byte.
    {"ARM", Scope::all, kAnyNumber, kFrameArmour, SubFrom::firstNumber, 0, LinkFrom::none},
    // Objects; hull models only mark the devices that have visuals of their own.
    {"BXO", Scope::hull, 15, kFrameNonuse, SubFrom::fixed, 0, LinkFrom::none},
    {"BXO", Scope::hull, 16, kFrameNonuse, SubFrom::fixed, 0, LinkFrom::none},
    {"BXO", Scope::hull, 18, kFrameNonuse, SubFrom::fixed, 0, LinkFrom::none},
    {"BXO", Scope::hull, 19, kFrameNonuse, SubFrom::fixed, 0, LinkFrom::none},
    {"BXO", Scope::hull, 23, kFrameNonuse, SubFrom::fixed, 0, LinkFrom::none},
    {"BXO", Scope::all, kAnyNumber, kFrameObject, SubFrom::firstNumber, 0, LinkFrom::secondNumber},
    {"BXR", Scope::all, kAnyNumber, kFrameRoom, SubFrom::fixed, 1, LinkFrom::secondNumber, true},
    {"BXZ", Scope::all, kAnyNumber, kFrameZone, SubFrom::fixed, 0, LinkFrom::none},
    {"GZN", Scope::all, kAnyNumber, kFrameMainZone, SubFrom::fixed, 0, LinkFrom::none},
    {"XYZ", Scope::all, kAnyNumber, kFrameCtrlPoint, SubFrom::controlCode, 0, LinkFrom::secondNumber},
    // Visual parts; in hull models the device parts are positions with the device letters.
    {"MO", Scope::hull, 15, kFrameCtrlPoint, SubFrom::fixed, 68, LinkFrom::secondNumber},
    {"MO", Scope::hull, 16, kFrameCtrlPoint, SubFrom::fixed, 67, LinkFrom::secondNumber},
    {"MO", Scope::hull, 18, kFrameCtrlPoint, SubFrom::fixed, 70, LinkFrom::secondNumber},
    {"MO", Scope::hull, 19, kFrameCtrlPoint, SubFrom::fixed, 71, LinkFrom::secondNumber},
    {"MO", Scope::hull, 23, kFrameCtrlPoint, SubFrom::fixed, 69, LinkFrom::secondNumber},
    {"MO", Scope::all, kAnyNumber, kFrameVisual, SubFrom::firstNumber, 0, LinkFrom::secondNumber},
    // Five-letter codes.
    {"MOUNT", Scope::all, kAnyNumber, kFrameSystem, SubFrom::fixed, 40, LinkFrom::firstAtLeastZero},
    {"BARRE", Scope::all, kAnyNumber, kFrameSystem, SubFrom::fixed, 41, LinkFrom::firstAtLeastZero},
    {"ANTEN", Scope::all, kAnyNumber, kFrameVisual, SubFrom::fixed, 49, LinkFrom::secondNumber},
    {"LINKE", Scope::all, kAnyNumber, kFrameVisual, SubFrom::fixed, 50, LinkFrom::secondNumber},
    {"TRANS", Scope::all, kAnyNumber, kFrameVisual, SubFrom::fixed, 87, LinkFrom::secondNumber},
};

struct ControlPointCode {
    const char* code;
    std::uint8_t subType;
    bool hullOnly;
};

const ControlPointCode kControlPointCodes[] = {
    {"FL", 51, false}, {"FS", 52, false},  {"WL", 53, false},  {"SC", 54, false},  {"GN", 62, false},
    {"WP", 55, false}, {"FA0", 56, false}, {"FA1", 57, false}, {"LN0", 58, false}, {"LN1", 59, false},
    {"GF", 60, false}, {"GC", 63, false},  {"GR", 61, false},  {"RF", 67, false},  {"RFO", 64, false},
    {"SM", 66, false}, {"SL", 69, true},   {"DW", 68, true},   {"ET", 73, true},   {"CP", 74, true},
    {"LB", 70, true},  {"LS", 71, true},   {"LTSL", 76, true}, {"LTR", 77, true},  {"LTL", 78, true},
    {"LTB", 81, true}, {"LTS", 80, true},
};
constexpr std::uint8_t kOtherControlPoint = 75;

// Leading digits with an optional sign after optional blanks (the run time's atoi), 0 when none;
// clamped instead of overflowing, since names are outside input.
int leadingNumber(const std::string& text, std::size_t from = 0, std::size_t to = std::string::npos) {
    if (to > text.size()) to = text.size();
    std::size_t i = from;
    while (i < to && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < to && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < to && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

bool ruleMatches(const FrameNameRule& rule, const std::string& prefix, bool hull, int first) {
    if (rule.scope == Scope::hull && !hull) return false;
    if (rule.scope == Scope::other && hull) return false;
    if (rule.firstNumber != kAnyNumber && rule.firstNumber != first) return false;
    const std::size_t n = std::strlen(rule.code);
    if (n == 5) return prefix.size() >= 5 && prefix.compare(0, 5, rule.code) == 0;
    return prefix == rule.code;
}

} // namespace

std::string upperCaseCopy(std::string& text) {
    for (char& ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z')
            ch = char(c - 32);
        else if (c >= 0xE0) // Cyrillic а..я
            ch = char(c - 32);
        else if (c == 0xB8) // ё
            ch = char(0xA8);
    }
    return text;
}

void splitFrameName(const std::string& name, std::string& prefix, std::string& middle, std::string& last,
                    int& firstNumber, int& secondNumber) {
    std::string upper = name;
    upperCaseCopy(upper);
    const std::size_t first = upper.find('_');
    if (first == std::string::npos || first <= 1) {
        prefix = middle = last = upper;
        firstNumber = secondNumber = -1;
        if (first != std::string::npos || upper.size() < 2) return;
        const std::size_t at = upper.size() - 2;
        const int value = leadingNumber(upper, at);
        if (value != 0 || upper.compare(at, 2, "00") == 0) firstNumber = secondNumber = value;
        return;
    }
    const std::size_t lastUnderscore = upper.rfind('_');
    prefix = upper.substr(0, first);
    if (lastUnderscore == first) {
        middle = last = upper.substr(first + 1);
        firstNumber = secondNumber = leadingNumber(middle);
        return;
    }
    middle = upper.substr(first + 1, lastUnderscore - first - 1);
    last = upper.substr(lastUnderscore + 1);
    firstNumber = leadingNumber(middle);
    secondNumber = leadingNumber(last);
}

std::uint8_t controlPointSubType(const std::string& code, bool hull) {
    for (const ControlPointCode& c : kControlPointCodes)
        if (code == c.code && (hull || !c.hullOnly)) return c.subType;
    return kOtherControlPoint;
}

void parseFrameName(const std::string& upperName, std::uint8_t incomingType, bool hull, std::uint8_t& type,
                    std::uint8_t& subType, std::int32_t& link, std::uint8_t& compartmentKind) {
    type = incomingType;
    subType = 0;
    link = -1;
    compartmentKind = kNoCompartmentKind;
    std::string prefix, middle, last;
    int a = -1, b = -1;
    splitFrameName(upperName, prefix, middle, last, a, b);
    for (const FrameNameRule& rule : kFrameNameRules) {
        if (!ruleMatches(rule, prefix, hull, a)) continue;
        type = rule.type;
        switch (rule.subFrom) {
        case SubFrom::fixed:
            subType = rule.subType;
            break;
        case SubFrom::firstNumber:
            subType = std::uint8_t(a); // the low byte, as the part kinds are stored
            break;
        case SubFrom::controlCode:
            subType = controlPointSubType(middle, hull);
            break;
        }
        switch (rule.linkFrom) {
        case LinkFrom::none:
            break;
        case LinkFrom::secondNumber:
            link = b;
            break;
        case LinkFrom::firstAtLeastZero:
            link = a < 0 ? 0 : a;
            break;
        }
        if (rule.compartmentFromFirst) compartmentKind = std::uint8_t(a);
        return;
    }
}

bool isWallSubType(std::uint8_t subType) {
    return subType == 1 || subType == 20 || subType == 21 || (subType >= 24 && subType <= 32) ||
           subType == 36 || subType == 37;
}
