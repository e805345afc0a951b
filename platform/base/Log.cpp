// The platform log sink.
#include "platform/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {
std::mutex sinkMutex;
LogSink& sinkRef() {
    // A function-local static, so the sink is built on first use and exists before any static
    // initialiser can log.
    static LogSink sink;
    return sink;
}
} // namespace

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinkRef() = std::move(sink);
}

void logLine(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Lines longer than 2047 characters are cut off.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        // The sink is copied under the lock and called outside it, so a sink that logs or calls
        // setLogSink does not block on the mutex.
        sink = sinkRef();
    }
    if (sink) sink(buffer);
    else fprintf(stderr, "%s\n", buffer);
}

} // namespace plat
