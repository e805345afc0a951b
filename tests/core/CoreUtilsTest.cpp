// Angles, the battle-time text, the quadratic solver and the string helpers.
#include "common/core/coreUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

TEST(CoreUtils, WrapAngle2Pi) {
    // This is the float nearest 2 pi, and the expected results are written against this exact
    // value.
    const float twoPi = 6.2831855f;
    struct Case {
        float in;
        bool strict;
        float out;
    };
    // In strict mode exactly 2 pi wraps to 0, while non-strict mode keeps it. A tiny negative such
    // as -1e-9 must give 0, not a value that rounds up to 2 pi.
    const Case cases[] = {
        {twoPi, true, 0.0f},   {twoPi, false, twoPi}, {-1.0f, true, twoPi - 1.0f}, {1.5f, true, 1.5f},
        {3 * twoPi + 0.5f, true, 0.5f}, {-twoPi, true, 0.0f}, {-2 * twoPi, false, 0.0f}, {-1e-9f, true, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(wrapAngle2Pi(c.in, c.strict), c.out, 1e-5f) << c.in;
    // Whatever comes in, a strict result stays in [0, 2 pi).
    for (float a : {-1e-7f, -6.2831855e3f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        // Infinity, NaN and 1e30, whose float spacing is far wider than 2 pi, still have to land
        // inside the strict range.
        float r = wrapAngle2Pi(a, true);
        EXPECT_TRUE(r >= 0.0f && r < twoPi) << a << " -> " << r;
    }
}

TEST(CoreUtils, GameTimeText) {
    std::string s;
    // Only hour, minute and whole seconds are printed, two digits each; 59.9 seconds is cut to 59,
    // not rounded to 60.
    gameTimeToString(s, gameDateTime{1904, 2, 8, 7, 5, 59.9f});
    EXPECT_EQ(s, "07:05:59");
}

TEST(CoreUtils, SolveQuadratic) {
    float a = 42, b = 42;
    // The arguments read as x^2 + p x + q = 0, with the roots written into the two references.
    // p=1, q=1 has no real root. p=2, q=1 gives the double root -1 in both. p=-1, q=-6 gives 3
    // first, then -2.
    EXPECT_EQ(solveQuadratic(a, b, 1.0f, 1.0f), 0);
    EXPECT_EQ(a, 42); // left alone without real roots
    EXPECT_EQ(solveQuadratic(a, b, 2.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(a, -1.0f);
    EXPECT_FLOAT_EQ(b, -1.0f);
    EXPECT_EQ(solveQuadratic(a, b, -1.0f, -6.0f), 2);
    EXPECT_FLOAT_EQ(a, 3.0f);
    EXPECT_FLOAT_EQ(b, -2.0f);
}

TEST(CoreUtils, SplitLinesAndWords) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitLines("a\r\n\r\nb"), (V{"a", "", "b"}));
    // A lone carriage return ends a line but a lone line feed does not, and a trailing line end
    // adds no empty last line.
    EXPECT_EQ(splitLines("a\rb\nc\r"), (V{"a", "b\nc"}));
    EXPECT_EQ(splitLines(""), V{});
    // Runs of spaces count as one separator, and leading or trailing spaces give no empty words.
    EXPECT_EQ(splitWords("  ab  c "), (V{"ab", "c"}));
    EXPECT_EQ(splitWords("   "), V{});
}

TEST(CoreUtils, ReplaceAndFind) {
    std::string s = "152 мм, мм";
    // Replacement works on bytes, so multi-byte UTF-8 text is matched, and every occurrence is
    // replaced.
    replaceInString(s, "мм", "mm");
    EXPECT_EQ(s, "152 mm, mm");
    std::string grow = "aa";
    replaceInString(grow, "a", "aa"); // the search continues behind the inserted text
    EXPECT_EQ(grow, "aaaa");
    // A null replacement deletes every match, while an empty pattern leaves the string as it is.
    replaceInString(grow, "a", nullptr);
    EXPECT_EQ(grow, "");
    std::string keep = "abc";
    replaceInString(keep, "", "x");
    EXPECT_EQ(keep, "abc");

    // Returns the byte index of the last match, or -1; for "ship_l1.x" the match starts at index
    // 5.
    EXPECT_EQ(rfindSubstring("ship_l1.x", "_l"), 5);
    EXPECT_EQ(rfindSubstring("_l1_l2", "_l"), 4);
    EXPECT_EQ(rfindSubstring("_lonly", "_l"), -1); // a match at the start alone does not count
    EXPECT_EQ(rfindSubstring("none", "_l"), -1);

    std::string out = "old";
    // The third argument decides: an empty one clears the output, a non-empty one copies the value
    // into it.
    stringOrEmpty(out, "value", "");
    EXPECT_EQ(out, "");
    stringOrEmpty(out, "value", "t");
    EXPECT_EQ(out, "value");

    // The copy is heap memory that the caller releases with free(); a null source gives null.
    char* copy = strDuplicate("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    std::free(copy);
    EXPECT_EQ(strDuplicate(nullptr), nullptr);
}
