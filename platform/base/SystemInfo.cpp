// The system line from uname.
#include "platform/base/SystemInfo.h"

#include <sys/utsname.h>

namespace plat {

std::string systemLine() {
    utsname u{};
    if (uname(&u) != 0) return "unknown system";
    return std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
}

} // namespace plat
