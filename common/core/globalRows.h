// The rows of a program's global-object unit: each object is built in the order its unit lists it and
// torn down in the reverse order, and a guard in front of each row records both, so the order can be
// read back and a teardown that touches a row already gone is caught.
#pragma once
#include <cstddef>

class globalRowGuard {
  public:
    // Built just before its row: records the row as built.
    globalRowGuard(const char* label, const void* object, std::size_t size);
    // Runs just after its row's teardown: records it (and writes "torn down: <label>" to the trace
    // descriptor when one is set); under AddressSanitizer the row's storage is then poisoned, so any
    // later teardown that still reaches it is reported.
    ~globalRowGuard();
    globalRowGuard(const globalRowGuard&) = delete;
    globalRowGuard& operator=(const globalRowGuard&) = delete;

  private:
    const char* label;
    const void* object;
    std::size_t size;
};

// The labels of the rows built so far, in the order they were built.
int globalRowsBuilt();
const char* globalRowLabel(int index);
// A descriptor that the teardown writes one line per row to; -1 (the default) for none.
void traceGlobalTeardown(int fd);

#define TESSARIN_ROW_CAT2(a, b) a##b
#define TESSARIN_ROW_CAT(a, b) TESSARIN_ROW_CAT2(a, b)
// One row: TESSARIN_GLOBAL("label", type, name) or, with constructor arguments, TESSARIN_GLOBAL("label",
// type, name, (arguments)). The guard stands in front of the object, so it is built first and torn down
// last.
#define TESSARIN_GLOBAL(label, type, name, ...)                                                              \
    extern type name;                                                                                        \
    static globalRowGuard TESSARIN_ROW_CAT(globalRow, __LINE__)(label, &name, sizeof name);                  \
    type name __VA_ARGS__
// A row of several objects (the sides, the ships): TESSARIN_GLOBAL_ARRAY("label", type, name, count).
#define TESSARIN_GLOBAL_ARRAY(label, type, name, count)                                                      \
    extern type name[count];                                                                                 \
    static globalRowGuard TESSARIN_ROW_CAT(globalRow, __LINE__)(label, name, sizeof name);                   \
    type name[count]
