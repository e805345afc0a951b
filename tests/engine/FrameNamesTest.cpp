// Frame-name conventions: the splitter, the parser for hull and other models, the level paths.
#include "common/core/nameTables.h"
#include "common/engine/frameNames.h"
#include "common/engine/gameModelLod.h"

#include <gtest/gtest.h>

namespace {

// Expected outputs of splitFrameName for one name: the three text parts and the two numbers read
// from the middle and last parts.
struct SplitCase {
    const char* name;
    const char* prefix;
    const char* middle;
    const char* last;
    int first, second;
};
// Worked rows: "BXR_5_12" splits at the first and last underscore into BXR, 5, 12; with one
// underscore the tail is both middle and last; a middle that is not a number gives 0; an unsplit
// name keeps itself in all three parts with -1 numbers, except that a name with no underscore
// reads a number from its last two characters; the 14-digit number ends at 2147483647, the largest
// int.
const SplitCase kSplitCases[] = {
    {"BXR_5_12", "BXR", "5", "12", 5, 12},
    {"XYZ_FL_2", "XYZ", "FL", "2", 0, 2},
    {"BARREL1_3", "BARREL1", "3", "3", 3, 3},
    {"bxo_a_b_7", "BXO", "A_B", "7", 0, 7}, // upper case; the middle runs to the last underscore
    {"X_1_2", "X_1_2", "X_1_2", "X_1_2", -1, -1},
    {"_BXS_1", "_BXS_1", "_BXS_1", "_BXS_1", -1, -1},
    {"MOUNT12", "MOUNT12", "MOUNT12", "MOUNT12", 12, 12}, // no underscore: the last two characters
    {"GUN00", "GUN00", "GUN00", "GUN00", 0, 0},
    {"BXS", "BXS", "BXS", "BXS", -1, -1},
    {"A", "A", "A", "A", -1, -1},
    {"MOUNT_-3", "MOUNT", "-3", "-3", -3, -3},
    {"ARM_99999999999999", "ARM", "99999999999999", "99999999999999", 2147483647, 2147483647},
};

TEST(FrameNames, SplitsIntoPartsAndNumbers) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        std::string prefix, middle, last;
        // Both start at 99 so rows expecting 0 or -1 show that the splitter wrote the numbers.
        int first = 99, second = 99;
        splitFrameName(c.name, prefix, middle, last, first, second);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(middle, c.middle);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// Expected parseFrameName outputs for one name, read as a hull model when hull is set.
struct ParseCase {
    const char* name;
    bool hull;
    int type, subType, link, compartment;
};
// Every row of the conventions, for hull models and the others; incoming type 1 throughout.
const ParseCase kParseCases[] = {
    // Systems in mounts and device visuals.
    {"BXS_1_0", false, 6, 39, -1, 19},
    {"BXS_2_4", false, 6, 39, -1, 19},
    {"BXS_3_4", false, 6, 46, 4, 19},
    {"BXS_4_4", false, 6, 42, 4, 19},
    {"BXS_5_4", false, 6, 43, 4, 19},
    {"BXS_6_4", false, 6, 44, 4, 19},
    {"BXS_7_4", false, 6, 45, 4, 19},
    {"BXS_9_4", false, 6, 38, -1, 19},
    {"BXS", false, 6, 38, -1, 19},
    // Systems in hulls.
    {"BXS_1_4", true, 9, 38, -1, 19},
    {"BXS_2_4", true, 9, 38, -1, 19},
    {"BXS_3_4", true, 8, 69, 4, 19},
    {"BXS_4_4", true, 6, 42, 4, 19},
    {"BXS_5_4", true, 6, 43, 4, 19},
    {"BXS_6_4", true, 8, 67, 4, 19},
    {"BXS_7_4", true, 8, 68, 4, 19},
    {"BXS_8_4", true, 8, 70, 4, 19},
    {"BXS_9_4", true, 8, 71, 4, 19},
    {"BXS_10_4", true, 6, 47, 4, 19},
    {"BXS_11_4", true, 6, 38, -1, 19},
    // Armour, objects, rooms, zones.
    {"ARM_3", false, 7, 3, -1, 19},
    {"ARM_3", true, 7, 3, -1, 19},
    {"ARM_259", true, 7, 3, -1, 19}, // the low byte
    {"BXO_16_1", false, 5, 16, 1, 19},
    {"BXO_16_1", true, 9, 0, -1, 19},
    {"BXO_15_1", true, 9, 0, -1, 19},
    {"BXO_18_1", true, 9, 0, -1, 19},
    {"BXO_19_1", true, 9, 0, -1, 19},
    {"BXO_23_1", true, 9, 0, -1, 19},
    {"BXO_21_2", true, 5, 21, 2, 19},
    {"BXR_5_12", false, 4, 1, 12, 5},
    {"bxr_5_12", true, 4, 1, 12, 5},
    {"BXZ_1", true, 3, 0, -1, 19},
    {"BZN_1", true, 1, 0, -1, 19}, // the zone has one name: BXZ
    {"GZN_1", false, 2, 0, -1, 19},
    // Visual parts; in hulls the device parts are positions.
    {"MO_16_1", false, 0, 16, 1, 19},
    {"MO_15_1", true, 8, 68, 1, 19},
    {"MO_16_1", true, 8, 67, 1, 19},
    {"MO_18_1", true, 8, 70, 1, 19},
    {"MO_19_1", true, 8, 71, 1, 19},
    {"MO_23_1", true, 8, 69, 1, 19},
    {"MO_21_3", true, 0, 21, 3, 19},
    // Five-letter codes.
    {"MOUNT_2", false, 6, 40, 2, 19},
    {"MOUNTAIN_3", true, 6, 40, 3, 19},
    {"MOUNT_-3", false, 6, 40, 0, 19},
    {"BARREL_2", false, 6, 41, 2, 19},
    {"BARREL1_3", false, 6, 41, 3, 19},
    {"ANTEN_1_4", true, 0, 49, 4, 19},
    {"LINKED_1_4", true, 0, 50, 4, 19},
    {"TRANS_0", false, 0, 87, 0, 19},
    // No rule: the incoming type stays.
    {"HULL", true, 1, 0, -1, 19},
    {"X_1_2", true, 1, 0, -1, 19},
    {"MOUN_1", true, 1, 0, -1, 19},
    {"ARMOUR_1", true, 1, 0, -1, 19},
};

// Every row uses compartment 19 except BXR, whose compartment is the middle number (5 in
// "BXR_5_12") and whose link is the last; link -1 marks rows without a link. "ARM_259" keeps sub
// type 3, as 259 = 256 + 3, and "MOUNT_-3" gets link 0 although the splitter reads -3.
TEST(FrameNames, ParserCoversEveryConvention) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(std::string(c.name) + (c.hull ? " hull" : " other"));
        std::string upper = c.name;
        // The parser is given the upper-case copy, which is what lets the lower-case "bxr_5_12"
        // row match BXR.
        upperCaseCopy(upper);
        // All outputs start at 0, so each expected value, the kept incoming type of the no-rule
        // rows included, must be written by the parser.
        std::uint8_t type = 0, sub = 0, compartment = 0;
        std::int32_t link = 0;
        parseFrameName(upper, kFramePlain, c.hull, type, sub, link, compartment);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(sub, c.subType);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(compartment, c.compartment);
    }
}

// A control-point code with its expected sub type outside hulls and in hulls; the codes from SL on
// share 75 outside hulls, and the unknown QQ gets 75 in both.
struct CodeCase {
    const char* code;
    int other, hull;
};
const CodeCase kCodeCases[] = {
    {"FL", 51, 51},  {"FS", 52, 52},  {"WL", 53, 53},  {"SC", 54, 54},  {"GN", 62, 62},   {"WP", 55, 55},
    {"FA0", 56, 56}, {"FA1", 57, 57}, {"LN0", 58, 58}, {"LN1", 59, 59}, {"GF", 60, 60},   {"GC", 63, 63},
    {"GR", 61, 61},  {"RF", 67, 67},  {"RFO", 64, 64}, {"SM", 66, 66},  {"SL", 75, 69},   {"DW", 75, 68},
    {"ET", 75, 73},  {"CP", 75, 74},  {"LB", 75, 70},  {"LS", 75, 71},  {"LTSL", 75, 76}, {"LTR", 75, 77},
    {"LTL", 75, 78}, {"LTB", 75, 81}, {"LTS", 75, 80}, {"QQ", 75, 75},
};

TEST(FrameNames, ControlPointCodes) {
    for (const CodeCase& c : kCodeCases)
        for (bool hull : {false, true}) {
            // Each code sits in the middle part, so the trailing 4 is the link expected below; the
            // code is tried for both hull values and read as a kFrameVisual frame.
            const std::string name = std::string("XYZ_") + c.code + "_4";
            SCOPED_TRACE(name + (hull ? " hull" : " other"));
            std::uint8_t type = 0, sub = 0, compartment = 0;
            std::int32_t link = 0;
            parseFrameName(name, kFrameVisual, hull, type, sub, link, compartment);
            EXPECT_EQ(type, kFrameCtrlPoint);
            EXPECT_EQ(sub, hull ? c.hull : c.other);
            EXPECT_EQ(link, 4);
        }
}

TEST(FrameNames, UpperCaseCoversCyrillic) {
    // upperCaseCopy changes its argument in place and also returns it, so both the result and text
    // are checked; here E0 and FF drop by 0x20 and B8 by 0x10, beyond plain ASCII upper-casing.
    std::string text = "bxr_\xE0\xFF\xB8";
    EXPECT_EQ(upperCaseCopy(text), "BXR_\xC0\xDF\xA8");
    EXPECT_EQ(text, "BXR_\xC0\xDF\xA8");
}

TEST(FrameNames, WallSubTypesAreTheStructuresAmongThePartKinds) {
    // Part kinds by their names: the ship's structure is a wall, the devices in it are not.
    const struct {
        const char* name;
        bool wall;
    } kinds[] = {
        {"construction", true},  {"mast", true},
        {"funnel", true},        {"bridge", true},
        {"fore bridge", true},   {"after bridge", true},
        {"middle bridge", true}, {"navig.bridge", true},
        {"s/l platform", true},  {"compass platform", true},
        {"deflector", true},     {"house", true},
        {"forecastle", true},    {"poop", true},
        {"device", false},       {"boiler", false},
        {"steam engine", false}, {"propeller", false},
        {"rudder", false},       {"mounting", false},
        {"ammo", false},         {"boat", false},
        {"water pump", false},   {"searchlight", false},
        {"cooler", false},       {"e/telegraph", false},
        {"compass", false},
    };
    for (const auto& k : kinds) {
        int kind = -1;
        // Sub types 0 to 37 are scanned for the kind name, stopping at the first match; a name not
        // found leaves kind at -1 and fails the assertion below.
        for (int s = 0; s < 38 && kind < 0; ++s)
            if (std::string(getDeviceKindName(std::uint8_t(s))) == k.name) kind = s;
        ASSERT_GE(kind, 0) << k.name;
        EXPECT_EQ(isWallSubType(std::uint8_t(kind)), k.wall) << k.name;
    }
    // Systems, control points and visual parts come after the part kinds: none of them is a wall.
    for (int s = 38; s < 256; ++s)
        EXPECT_FALSE(isWallSubType(std::uint8_t(s))) << s;
}

// Expected levelPathsOf results: the paths of levels 1 and 2 and the roots of levels 0 and 2.
struct LevelCase {
    const char* path;
    const char* level1;
    const char* level2;
    const char* root0;
    const char* root2;
};
// "_l1" just before ".x" in the file name becomes "_l2" and "_l3", only the last one in
// "a_l1_l1.x"; roots are the file name without directory or extension, with either slash. Without
// that ending, or with a file name that is only "_l1", every path and root is the input path
// unchanged; "my_lods" in the directory is not taken for a level.
const LevelCase kLevelCases[] = {
    {"m/ships/bb_l1.x", "m/ships/bb_l2.x", "m/ships/bb_l3.x", "bb_l1", "bb_l3"},
    {"m/guns/gun.x", "m/guns/gun.x", "m/guns/gun.x", "m/guns/gun.x", "m/guns/gun.x"},
    {"my_lods/gun.x", "my_lods/gun.x", "my_lods/gun.x", "my_lods/gun.x", "my_lods/gun.x"},
    {"my_lods/x_l1.x", "my_lods/x_l2.x", "my_lods/x_l3.x", "x_l1", "x_l3"},
    {"hull_left.x", "hull_left.x", "hull_left.x", "hull_left.x", "hull_left.x"},
    {"a_l1_l1.x", "a_l1_l2.x", "a_l1_l3.x", "a_l1_l1", "a_l1_l3"},
    {"_l1.x", "_l1.x", "_l1.x", "_l1.x", "_l1.x"},
    {"m\\ships\\cr_l1.x", "m\\ships\\cr_l2.x", "m\\ships\\cr_l3.x", "cr_l1", "cr_l3"},
};

TEST(FrameNames, LevelPathsComeFromTheFileName) {
    for (const LevelCase& c : kLevelCases) {
        SCOPED_TRACE(c.path);
        std::string paths[3], roots[3];
        levelPathsOf(c.path, paths, roots);
        // Level 0 is always the input path itself.
        EXPECT_EQ(paths[0], c.path);
        EXPECT_EQ(paths[1], c.level1);
        EXPECT_EQ(paths[2], c.level2);
        EXPECT_EQ(roots[0], c.root0);
        EXPECT_EQ(roots[2], c.root2);
    }
}

} // namespace
