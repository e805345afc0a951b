// Shared helpers of the test programs: a scratch folder per program and file utilities.
#pragma once
#include <string>

namespace testsupport {

// A fresh folder string for this test program (under the system's temporary folder), ending with '/'.
const std::string& scratchFolder();
// A new empty sub-folder of the scratch folder.
std::string makeScratchSubfolder(const std::string& name);
std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
// A display name no X server answers: neither a lock file nor a socket of it exists.
std::string unreachableDisplay();
// Runs a shell command and gathers what it prints; the status is what waitpid would give, -1 when the
// command could not be started.
int runCapturing(const std::string& command, std::string& output);

} // namespace testsupport
