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

bool sanitizeVec3(float v[3], const std::source_location& where) {
    bool kept = true;
    for (int i = 0; i < 3; ++i)
        kept = sanitizeFloat(v[i], where) && kept;
    return kept;
}

float normalizeVec3(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return 0.0f;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return length;
}

float signOf(float value) {
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
