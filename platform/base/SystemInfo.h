// What the log says of the machine.
#pragma once
#include <string>

namespace plat {

// One line naming the operating system, its release and the machine ("Linux 6.1.0 x86_64").
std::string systemLine();

} // namespace plat
