// The test run starts every benchmark once, so that none of them rots, with TESSARIN_BENCH_BRIEF set: each
// then measures a small case (a small scenario, a small window, few records) in place of the full one that
// scripts/bench.sh takes.
#pragma once
#include <cstdlib>

namespace benchsupport {

inline bool briefRun() {
    static const bool brief = std::getenv("TESSARIN_BENCH_BRIEF") != nullptr;
    return brief;
}

// The full case's value, or the brief run's.
template <class T> T fullOrBrief(T full, T brief) {
    return briefRun() ? brief : full;
}

} // namespace benchsupport
