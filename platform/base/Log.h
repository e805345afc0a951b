// Where the platform layer's own messages go: the game installs its log here at start-up.
#pragma once
#include <functional>
#include <string>

namespace plat {

using LogSink = std::function<void(const std::string& line)>;

// Replaces the sink; an empty sink sends lines to standard error.
void setLogSink(LogSink sink);
// Formats like printf; texts from files must be passed as "%s" arguments.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace plat
