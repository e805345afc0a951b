// The content generator's frame: each writer registers itself and writes its part of the main folder.
#pragma once
#include <string>

namespace content {

struct Context {
    std::string sourceFolder;  // content/data/, ending with '/'
    std::string effectsFolder; // effects/ of the source tree
    std::string outFolder;     // the main folder being written
};

// A writer returns false after printing what went wrong; the generator then fails.
using WriterFn = bool (*)(const Context&);

// Writers run in ascending order, then by name.
struct WriterRegistration {
    WriterRegistration(const char* name, int order, WriterFn fn);
};

// Writes bytes to a file, creating its folder; false with a message on failure.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path, bool* ok = nullptr);

} // namespace content
