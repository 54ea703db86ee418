// Removal of the graphics library's own files at exit and on the signals
// that end a program.
#include "g_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSlots = 3;
constexpr size_t kPathMax = 4096;

// Read by the signal handler: a slot's path is only used while held is set.
char held_path[kSlots][kPathMax];
volatile sig_atomic_t held[kSlots];
pid_t owner = 0;  // the process that holds the paths

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNumEndSignals = sizeof kEndSignals / sizeof kEndSignals[0];
struct sigaction previous_action[kNumEndSignals];

// Only calls that are safe in a signal handler.
void remove_held() {
  if (getpid() != owner) return;  // a child between fork and exec
  for (int i = 0; i < kSlots; i++)
    if (held[i]) {
      held[i] = 0;
      unlink(held_path[i]);
    }
}

void remove_at_exit() { remove_held(); }

void end_by_signal(int sig) {
  const int saved = errno;
  remove_held();
  // The action is the one found at install again and the signal is held
  // back until the handler returns: the program then ends as it would have.
  for (int i = 0; i < kNumEndSignals; i++)
    if (kEndSignals[i] == sig) sigaction(sig, &previous_action[i], nullptr);
  raise(sig);
  errno = saved;
}

void install_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  owner = getpid();
  std::atexit(remove_at_exit);
  for (int i = 0; i < kNumEndSignals; i++) {
    struct sigaction &old = previous_action[i];
    if (sigaction(kEndSignals[i], nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = end_by_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kEndSignals[i], &sa, nullptr);
  }
}

}  // namespace

void gcleanup_hold(int slot, const char *path) {
  if (slot < 0 || slot >= kSlots || path == nullptr) return;
  install_once();
  held[slot] = 0;
  std::strncpy(held_path[slot], path, kPathMax - 1);
  held_path[slot][kPathMax - 1] = '\0';
  held[slot] = 1;
}

void gcleanup_drop(int slot) {
  if (slot >= 0 && slot < kSlots) held[slot] = 0;
}
