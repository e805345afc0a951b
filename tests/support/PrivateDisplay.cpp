// The private X server: Xvfb picks a free display number itself (-displayfd), so that servers started at
// the same moment by other runs never race for one; its cookie lies in an authority file of our own.
#include "tests/support/PrivateDisplay.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// One entry of an X authority file: family, address, display number, protocol name and data, each
// field but the family led by its length (big-endian, 16 bits). The wildcard family matches any host.
std::string authorityEntry(const std::string& number, const std::string& cookie) {
    std::string out;
    auto u16 = [&out](std::size_t v) {
        out += char((v >> 8) & 0xff);
        out += char(v & 0xff);
    };
    auto field = [&](const std::string& s) {
        u16(s.size());
        out += s;
    };
    u16(0xffff);
    field("");
    field(number);
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

PrivateDisplay::PrivateDisplay(const std::string& screen) {
    const std::string folder =
        makeScratchSubfolder("xserver-" + std::to_string(getpid()) + "-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    authorityFile = folder + "Xauthority";
    std::ifstream random("/dev/urandom", std::ios::binary);
    cookieBytes.resize(16);
    if (!random.read(cookieBytes.data(), std::streamsize(cookieBytes.size()))) {
        error = "no random bytes for the cookie";
        return;
    }
    // The server takes every cookie of its file, whatever display the entry names.
    if (!writeFile(authorityFile, authorityEntry("", cookieBytes))) {
        error = "the authority file cannot be written";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return;
    }
    // The write end goes to the server without the close-on-exec flag, under a number of its own.
    const int childFd = fcntl(fds[1], F_DUPFD, 10);
    ::close(fds[1]);
    const std::string fdText = std::to_string(childFd), logPath = folder + "xvfb.log";
    std::vector<std::string> args = {"Xvfb",      "-displayfd", fdText,     "-screen", "0",          screen,
                                     "-nolisten", "tcp",        "-noreset", "-auth",   authorityFile};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string program;
    for (std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin"; program.empty();) {
        const std::size_t colon = path.find(':');
        const std::string candidate = path.substr(0, colon) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) program = candidate;
        if (colon == std::string::npos) break;
        path.erase(0, colon + 1);
    }
    const pid_t parent = getpid();
    pid = program.empty() ? -1 : fork();
    if (pid == 0) {
        // A test that dies (a timeout, a crash) takes its server with it rather than leave it running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(126);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(childFd);
    if (pid < 0) {
        ::close(fds[0]);
        error = "Xvfb cannot be started (is it installed?)";
        return;
    }
    // The server writes its display number once it accepts clients; a loaded machine may take a while.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 500) < 0 && errno != EINTR) break;
        char buffer[32];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(fds[0], buffer, sizeof buffer) : -1;
        if (n == 0) break; // the server ended
        if (n > 0) number.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        error = "Xvfb did not come up: " + readWholeFile(logPath);
        return;
    }
    display = ":" + number;
    // Clients look for an entry of their display number.
    if (!writeFile(authorityFile, authorityEntry(number, cookieBytes))) {
        error = "the authority file cannot be written";
        display.clear();
    }
}

PrivateDisplay::~PrivateDisplay() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void PrivateDisplay::useInThisProcess() const {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XAUTHORITY", authorityFile.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

std::string PrivateDisplay::shellPrefix() const {
    return "DISPLAY=" + display + " XAUTHORITY='" + authorityFile + "' ";
}

} // namespace testsupport
