/*
 * Gives the process an X display, starting an Xvfb child when DISPLAY is unset or empty. The
 * child's display number comes back through a pipe and goes into DISPLAY, and an exit handler ends
 * the child.
 */
#include "tests/support/private_xvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kivo::testing {

namespace {

pid_t xvfb_pid = 0;

void stop_xvfb() {
  if (xvfb_pid <= 0) return;
  ::kill(xvfb_pid, SIGTERM);
  ::waitpid(xvfb_pid, nullptr, 0);
  xvfb_pid = 0;
}

// Starts Xvfb on a free display number, which it reports through a pipe.
void start_xvfb() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  xvfb_pid = ::fork();
  if (xvfb_pid < 0) throw std::runtime_error("fork failed");
  if (xvfb_pid == 0) {
    ::close(fds[0]);
    // The write end stays open across exec, so Xvfb can use it by number.
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c = 0;
  // Reads up to the newline. If exec fails, the child exits, the pipe closes and number stays
  // empty; that needs the parent's write end closed first.
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    number.push_back(c);
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  std::atexit(stop_xvfb);
}

}  // namespace

void ensure_x_display() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') start_xvfb();
}

}  // namespace kivo::testing
