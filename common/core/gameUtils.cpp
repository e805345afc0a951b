// Small numeric helpers shared by the battle code.
#include "common/core/gameUtils.h"

#include <cfloat>
#include <cmath>

#include "common/core/cSysFiles.h"

namespace {

void report(const char* condition, const std::source_location& where) {
    sysFiles.logError("sanitizeFloat", "check failed: %s at %s:%u (%s)", condition, where.file_name(),
                      unsigned(where.line()), where.function_name());
}

} // namespace

// NaN is tested first, since it fails every comparison below; zero passes, as both later tests
// skip it.
bool sanitizeFloat(float& f, const std::source_location& where) {
    if (std::isnan(f)) {
        report("not a number", where);
        f = 0.0f;
        return false;
    }
    if (std::isinf(f)) {
        report("infinite", where);
        f = f > 0.0f ? FLT_MAX : -FLT_MAX;
        return false;
    }
    bool kept = true;
    // Any non-zero value under 1e-40 is also subnormal, so it is reported here before being zeroed
    // below: 1e-39 is reported and kept, 1e-41 is reported and becomes 0, and both return false.
    if (f != 0.0f && !std::isnormal(f)) {
        report("subnormal", where);
        kept = false;
    }
    if (f != 0.0f && std::fabs(f) < 1e-40f) {
        f = 0.0f;
        kept = false;
    }
    return kept;
}

bool checkFloat(const float* f) {
    if (!f) return false;
    // The report names the condition that failed, the source and its place there.
    auto failed = [](const char* condition, int line) {
        sysFiles.logError("checkFloat", "%s failed (gameUtils, %d)", condition, line);
        return false;
    };
    if (std::isnan(*f)) return failed("!_isnan(f)", 2273);
    if (!std::isfinite(*f)) return failed("_finite(f)", 2277);
    if (*f != 0.0f && !std::isnormal(*f))
        return failed("p == _FPCLASS_NZ || p == _FPCLASS_PZ || p == _FPCLASS_NN || p == _FPCLASS_PN", 2283);
    return true;
}

bool sanitizeVec3(float v[3], const std::source_location& where) {
    bool kept = true;
    // The call stands before && kept, so every component is still sanitised after an earlier one
    // fails.
    for (int i = 0; i < 3; ++i)
        kept = sanitizeFloat(v[i], where) && kept;
    return kept;
}

float normalizeVec3(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated test also rejects a NaN length, and overflowing squares give an infinite one;
    // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
    if (!(length > 0.0f) || !std::isfinite(length)) return 0.0f;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return length;
}

float signOf(float value) {
    // NaN fails both comparisons and gives 0.
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
