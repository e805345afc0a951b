// The thread launcher: a named, detached worker started on a start record that the creator keeps on its
// stack only until the worker has copied it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Threads.h"

class cThread {
  public:
    explicit cThread(const char* threadName = nullptr);
    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    // Runs the callback on the object: record.setMethod(this, &cAppGame::OneTimeScenarioInit).
    template <class T> void setMethod(T* object, void (T::*method)()) {
        user = object;
        callback = [object, method] { (object->*method)(); };
    }

    // Waits until the worker has copied the record, then closes the event; returns at once when the
    // thread was never started.
    void waitStarted();

    std::string name;
    // Shared with the worker's copy, so that signalling it never touches the creator's stack.
    std::shared_ptr<plat::AutoResetEvent> startEvent;
    // startThread's result: -1 when no thread could be started. Kept pointer-wide so the failure value
    // is never cut and mistaken for a started thread.
    std::intptr_t threadHandle = -1;
    std::function<void()> callback;
    void* user = nullptr;
};

using cThreadEntry = void (*)(cThread* record);

// The thread entry of every worker: copies the record, signals the creator, runs the callback.
void threadTrampoline(cThread* record);

// Starts a detached worker running entry(record); returns a positive handle, or -1 (after a plain
// log line) when no thread could be started.
std::intptr_t startThread(cThreadEntry entry, cThread* record);

// The name of the worker the calling thread runs ("loadScen"); empty on the main thread.
const std::string& currentThreadName();
