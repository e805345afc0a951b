// The content generator: writes the game's complete main folder, deterministically.
#include "CairoCanvas.h"
#include "Content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace content {

namespace {
// order sorts the writers, name breaks ties, and name also appears in the failure message.
struct Writer {
    const char* name;
    int order;
    WriterFn fn;
};

// A function-local static, so WriterRegistration objects built during static initialisation of
// other files always find the list already constructed.
std::vector<Writer>& writers() {
    static std::vector<Writer> list;
    return list;
}

// An empty string stays empty, so the empty checks in main still see a missing folder.
std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}
} // namespace

WriterRegistration::WriterRegistration(const char* name, int order, WriterFn fn) {
    writers().push_back({name, order, fn});
}

} // namespace content

int main(int argc, char** argv) {
    content::Context ctx;
    // Arguments are read in flag/value pairs. A pair with an unknown flag is skipped, and a lone
    // trailing argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--source"))
            ctx.sourceFolder = content::withSlash(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--effects"))
            ctx.effectsFolder = content::withSlash(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--out"))
            ctx.outFolder = content::withSlash(argv[i + 1]);
    }
    // --effects is not required.
    if (ctx.sourceFolder.empty() || ctx.outFolder.empty()) {
        std::fprintf(stderr, "usage: tessarin_content --source DIR --effects DIR --out DIR\n");
        return 2;
    }
    // The copy is sorted, so the registry itself keeps its registration order.
    auto list = content::writers();
    std::sort(list.begin(), list.end(), [](const content::Writer& a, const content::Writer& b) {
        return a.order != b.order ? a.order < b.order : std::strcmp(a.name, b.name) < 0;
    });
    for (const auto& w : list) {
        // The first writer that fails stops the run with exit code 1, and the later writers do not
        // run.
        if (!w.fn(ctx)) {
            std::fprintf(stderr, "content: the %s writer failed\n", w.name);
            return 1;
        }
    }
    content::releaseTextCaches();
    return 0;
}
