#pragma once

#include <csignal>
#include <string>

namespace dizivav {

// The temporary file a run has made and not yet deleted, so that a signal
// that ends the run does not leave it behind.
class SignalCleanup {
public:
  // Blocks the signals that end a run while it lives, so that a file is
  // never made or deleted without this record knowing.
  class Blocked {
  public:
    Blocked();
    ~Blocked();
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;

  private:
    sigset_t saved_;
  };

  // Host paths longer than this are not remembered (none of ours is).
  static constexpr int PATH_ROOM = 4096;

  static void rememberTemporary(const std::string &hostPath);
  // True when hostPath was the temporary remembered, which is then
  // forgotten.
  static bool forgetTemporary(const std::string &hostPath);
  // Async-signal-safe: unlinks the temporary remembered, if any.
  static void removeTemporary();
};

} // namespace dizivav
