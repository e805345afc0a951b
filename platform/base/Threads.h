// Threads and locks with the semantics the game code is written against.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace plat {

// An event that releases exactly one waiter per Set and then resets itself.
class AutoResetEvent {
  public:
    void Set();
    void Wait();
    // False when the time ran out before the event was set.
    bool WaitFor(int milliseconds);

  private:
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

// A recursive lock: the owner may enter again, and TryEnter succeeds for it.
class CriticalSection {
  public:
    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }
    bool TryEnter() { return mutex.try_lock(); }

  private:
    std::recursive_mutex mutex;
};

class CriticalSectionLock {
  public:
    explicit CriticalSectionLock(CriticalSection& cs) : cs(cs) { cs.Enter(); }
    ~CriticalSectionLock() { cs.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  private:
    CriticalSection& cs;
};

// Starts a detached thread; false (and nothing runs, errno telling why) when the system refuses a
// new thread.
bool startDetachedThread(const std::string& name, std::function<void()> body);

// Calls body(0) to body(count - 1), each once, on the calling thread and up to threads - 1 helpers, and
// returns when every call has returned. Helpers the system refuses leave their share to the others.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

} // namespace plat
