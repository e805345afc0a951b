// steady_clock read against a base taken at static initialisation.
#include "platform/base/Clock.h"

#include <chrono>
#include <thread>

namespace plat {

namespace {
// Set during static initialisation, so times measured before main count from that moment.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
}

double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

std::uint32_t millisecondsSinceStart() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart);
    // The count is narrowed to 32 bits, so it wraps to 0 after about 49.7 days.
    return std::uint32_t(ms.count());
}

void sleepMilliseconds(int ms) {
    // A zero or negative wait only yields the thread instead of sleeping.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else std::this_thread::yield();
}

} // namespace plat
