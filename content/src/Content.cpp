// File helpers of the content generator's writers.
#include "Content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace content {

// A failed folder creation is ignored here. It then shows up as a stream failure at the check
// below, so one message covers both cases.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "content: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ok may be null. Callers should test ok rather than an empty result, since an empty file also
// reads as an empty string.
std::string readFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    if (ok) *ok = bool(in);
    if (!in) std::fprintf(stderr, "content: cannot read %s\n", path.c_str());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace content
