// The record of built and torn-down global rows, kept in plain constant-initialised storage so that it
// is usable before and after every row.
#include "common/core/globalRows.h"

#include <cstring>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TESSARIN_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#else
// Without AddressSanitizer nothing is poisoned; the arguments are only cast to void.
#define TESSARIN_POISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr int kMaxRows = 256;
// Only the label pointers are kept, so each label must outlive the record; rows past the 256th are
// not recorded, though their guards still trace and poison.
const char* builtRows[kMaxRows] = {};
int builtCount = 0;
int traceFd = -1;

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        // A failed or empty write ends the line silently; partial writes continue from where they
        // stopped.
        if (n <= 0) return;
        text += n;
        length -= std::size_t(n);
    }
}

} // namespace

globalRowGuard::globalRowGuard(const char* label, const void* object, std::size_t size)
    : label(label), object(object), size(size) {
    if (builtCount < kMaxRows) builtRows[builtCount++] = label;
}

globalRowGuard::~globalRowGuard() {
    if (traceFd >= 0) {
        // 11 is the length of "torn down: ".
        writeAll(traceFd, "torn down: ", 11);
        writeAll(traceFd, label, std::strlen(label));
        writeAll(traceFd, "\n", 1);
    }
    TESSARIN_POISON(object, size);
}

int globalRowsBuilt() {
    return builtCount;
}

const char* globalRowLabel(int index) {
    return index >= 0 && index < builtCount ? builtRows[index] : "";
}

void traceGlobalTeardown(int fd) {
    traceFd = fd;
}
