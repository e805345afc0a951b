// A main folder of a program run's own, for tests that start the game or a viewer.
#pragma once
#include <string>

namespace testsupport {

// A new scratch sub-folder with every entry of the built main folder linked in but its logs and
// screenshots, so that a run's logs are its own.
std::string makeLinkedMainFolder(const std::string& builtMain, const std::string& name);

} // namespace testsupport
