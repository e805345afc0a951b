// Detached workers on the platform's threads, handed their start record through an auto-reset event.
#include "common/core/cThread.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/core/cSysFiles.h"

namespace {
thread_local std::string workerName;
std::atomic<std::intptr_t> nextHandle{1};
} // namespace

cThread::cThread(const char* threadName)
    : name(threadName && *threadName ? threadName : ""),
      startEvent(std::make_shared<plat::AutoResetEvent>()) {}

void cThread::waitStarted() {
    if (threadHandle > 0 && startEvent) startEvent->Wait();
    startEvent.reset();
    threadHandle = 0;
}

void threadTrampoline(cThread* record) {
    // Everything the worker needs is copied before the creator is released; the record may be gone
    // the moment the event is set.
    std::string name = record->name;
    std::shared_ptr<plat::AutoResetEvent> event = record->startEvent;
    std::function<void()> callback = record->callback;
    event->Set();
    workerName = name;
    if (callback) callback();
}

std::intptr_t startThread(cThreadEntry entry, cThread* record) {
    if (!entry || !record || !record->startEvent) {
        sysFiles.logPrintf("startThread: no entry or start record for thread \"%s\"\n",
                           record ? record->name.c_str() : "");
        return -1;
    }
    if (!plat::startDetachedThread(record->name, [entry, record] { entry(record); })) {
        const int error = errno;
        sysFiles.logPrintf("startThread: the system refused a new thread for \"%s\": %s\n", record->name.c_str(),
                           std::strerror(error));
        return -1;
    }
    return nextHandle.fetch_add(1);
}

const std::string& currentThreadName() {
    return workerName;
}
