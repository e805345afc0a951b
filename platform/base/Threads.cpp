// Auto-reset events, detached threads and a parallel loop on the standard library.
#include "platform/base/Threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

// signalled is a bool, so two Sets before any Wait release only one waiter. Notifying after the
// lock is dropped lets the woken thread take the mutex at once.
void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
    }
    cv.notify_one();
}

void AutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also catches a Set made before Wait began; clearing the flag under the same
    // lock is what makes the reset automatic.
    cv.wait(lock, [this] { return signalled; });
    signalled = false;
}

bool AutoResetEvent::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled; }))
        return false;
    signalled = false;
    return true;
}

bool startDetachedThread(const std::string& name, std::function<void()> body) {
    try {
        std::thread t([name, body = std::move(body)] {
            // Linux limits thread names to 15 bytes.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            body();
        });
        t.detach();
        return true;
    } catch (const std::system_error& e) {
        // The error code of the refused thread is left in errno for the caller.
        errno = e.code().value();
        return false;
    }
}

void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each atomic increment hands out one index, so no index runs twice.
        for (std::size_t i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::thread> helpers;
    // Count 3 with 8 threads starts 2 helpers; count 0 starts none.
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    for (std::size_t k = 1; k < wanted; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
}

} // namespace plat
