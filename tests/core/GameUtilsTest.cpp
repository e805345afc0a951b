// The float check and the small vector helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/core/gameUtils.h"
#include "tests/support/TestSupport.h"

namespace {

// A log of its own, closed afterwards, so the reports stay out of other tests' logs.
class GameUtils : public ::testing::Test {
  protected:
    // Points the shared sysFiles at a fresh scratch folder, so the log read below holds only this
    // test's reports.
    void SetUp() override { sysFiles.initFolders(testsupport::makeScratchSubfolder("gameutils")); }
    void TearDown() override { sysFiles.reset(); }
};

TEST_F(GameUtils, SanitizeFloatReplacesAndReportsWhere) {
    struct Case {
        float in, out;
        bool kept, reported;
    };
    // kept says whether the value was usable as it came, and reported says whether a log line was
    // added. NaN becomes 0, and the infinities become FLT_MAX with their sign.
    const Case cases[] = {
        {1.5f, 1.5f, true, false},     {0.0f, 0.0f, true, false},        {-0.0f, 0.0f, true, false},
        {NAN, 0.0f, false, true},      {INFINITY, FLT_MAX, false, true}, {-INFINITY, -FLT_MAX, false, true},
        {1e-41f, 0.0f, false, true},   // subnormal: reported and cleared
        {1e-39f, 1e-39f, false, true}, // subnormal above 1e-40: reported, kept
        {1e-30f, 1e-30f, true, false},
    };
    for (const Case& c : cases) {
        // Measuring the log before the call lets the test read exactly what that call appended.
        const std::size_t before = testsupport::readWholeFile(sysFiles.logFilePath).size();
        float f = c.in;
        EXPECT_EQ(sanitizeFloat(f), c.kept) << c.in;
        EXPECT_EQ(f, c.out) << c.in;
        const std::string added = testsupport::readWholeFile(sysFiles.logFilePath).substr(before);
        EXPECT_EQ(!added.empty(), c.reported) << c.in;
        if (c.reported) {
            // A report carries the caller's source file name, here this test file, so it points at
            // the call site.
            EXPECT_NE(added.find("GameUtilsTest.cpp"), std::string::npos) << added;
        }
    }
}

TEST_F(GameUtils, CheckFloatReportsTheFirstFailedConditionAndKeepsTheValue) {
    struct Case {
        float in;
        const char* condition; // null: passes
    };
    // Each condition text is matched verbatim in the log, so rewording a check inside checkFloat
    // changes what these cases expect.
    const Case cases[] = {
        {1.5f, nullptr},
        {-0.0f, nullptr},
        {-FLT_MAX, nullptr},
        {NAN, "!_isnan(f)"},
        {-INFINITY, "_finite(f)"},
        {1e-39f, "p == _FPCLASS_NZ || p == _FPCLASS_PZ || p == _FPCLASS_NN || p == _FPCLASS_PN"}};
    for (const Case& c : cases) {
        const std::size_t before = testsupport::readWholeFile(sysFiles.logFilePath).size();
        const float f = c.in;
        // checkFloat only reads through the pointer, and the value is const here, so it cannot be
        // replaced the way sanitizeFloat replaces it.
        EXPECT_EQ(checkFloat(&f), c.condition == nullptr) << c.in;
        const std::string added = testsupport::readWholeFile(sysFiles.logFilePath).substr(before);
        if (!c.condition) {
            EXPECT_TRUE(added.empty()) << added;
            continue;
        }
        // The report has the form "<condition> failed (gameUtils, ...", with the condition written
        // as source text.
        EXPECT_NE(added.find(std::string(c.condition) + " failed (gameUtils, "), std::string::npos) << added;
        // One report per value: the later conditions are not tested once one has failed.
        EXPECT_EQ(added.find("failed", added.find("failed") + 1), std::string::npos) << added;
    }
}

TEST_F(GameUtils, VectorHelpers) {
    float v[3] = {3, 0, 4};
    // Returns the length before scaling: {3, 0, 4} has length 5 and becomes {0.6, 0, 0.8}.
    EXPECT_FLOAT_EQ(normalizeVec3(v), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    float zero[3] = {0, 0, 0};
    // A zero vector returns 0 and its components stay 0.
    EXPECT_FLOAT_EQ(normalizeVec3(zero), 0.0f);
    EXPECT_FLOAT_EQ(zero[0], 0.0f);
    float bad[3] = {NAN, 1, 2};
    // A NaN component is replaced with 0 and the call returns false.
    EXPECT_FALSE(sanitizeVec3(bad));
    EXPECT_FLOAT_EQ(bad[0], 0.0f);
    EXPECT_EQ(signOf(-2.0f), -1.0f);
    // signOf gives exactly 0 for zero, not +1.
    EXPECT_EQ(signOf(0.0f), 0.0f);
    EXPECT_EQ(signOf(3.0f), 1.0f);
}

} // namespace
