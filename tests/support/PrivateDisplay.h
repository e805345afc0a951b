// A virtual X server of a test's own, for tests that start a program and drive it with the mouse and the
// keys: nothing else draws on it or moves its pointer, so two runs of such a test at once, or the other
// tests running beside it, never meet its windows.
#pragma once
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateDisplay {
  public:
    // Starts Xvfb on a free display number with one screen of the given size ("1920x1080x24"), closed to
    // other users by a cookie of its own, and kept up between clients. Waits until it accepts clients.
    explicit PrivateDisplay(const std::string& screen = "1920x1080x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // False when the server did not start; why() then says so.
    bool ok() const { return pid > 0 && !display.empty(); }
    const std::string& why() const { return error; }
    // ":N", for DISPLAY.
    const std::string& name() const { return display; }
    // The authority file that lets a client in, for XAUTHORITY.
    const std::string& authority() const { return authorityFile; }
    // Makes it the display of this process's own clients and of every program it starts from now on.
    void useInThisProcess() const;
    // "DISPLAY=:N XAUTHORITY='file' ", to put before a shell command.
    std::string shellPrefix() const;
    // The 16 bytes of the cookie (MIT-MAGIC-COOKIE-1), for XSetAuthorization.
    const std::string& cookie() const { return cookieBytes; }

  private:
    pid_t pid = -1;
    std::string display, authorityFile, cookieBytes, error;
};

} // namespace testsupport
