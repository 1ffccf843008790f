#include "platform/unix/SignalCleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace dizivav {

namespace {
// Only plain values are touched in the signal handler.
char g_temporary[SignalCleanup::PATH_ROOM];
volatile sig_atomic_t g_remembered = 0;

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaddset(&set, signal);
  return set;
}
} // namespace

SignalCleanup::Blocked::Blocked() {
  sigset_t set = endingSignals();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalCleanup::Blocked::~Blocked() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void SignalCleanup::rememberTemporary(const std::string &hostPath) {
  if (hostPath.size() >= sizeof g_temporary)
    return;
  std::memcpy(g_temporary, hostPath.c_str(), hostPath.size() + 1);
  g_remembered = 1;
}

bool SignalCleanup::forgetTemporary(const std::string &hostPath) {
  if (!g_remembered || hostPath != g_temporary)
    return false;
  g_remembered = 0;
  return true;
}

void SignalCleanup::removeTemporary() {
  if (g_remembered)
    ::unlink(g_temporary); // async-signal-safe
}

} // namespace dizivav
