#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <termios.h>

namespace dizivav {

// The process's handling of the signals that end a run (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT). A signal ends the run at once unless a change to a file
// is half done (see Critical); then it ends the run as soon as the change is
// complete. Ending: the terminal gets its own mode back, the temporary files
// still remembered are deleted, the message output still buffered is
// written, then one line saying that the run was interrupted (and, once
// records have changed, where the text file's old state is), and the
// process exits with 128 + the signal number.
//
// Everything the handler reads is kept here in plain buffers, so that it
// touches nothing the interrupted code may be half-way through changing.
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

  // While one lives, an ending signal waits: a record is never left
  // half-written, a buffer never half-updated. Costs no system call.
  class Critical {
  public:
    Critical();
    ~Critical();
    Critical(const Critical &) = delete;
    Critical &operator=(const Critical &) = delete;
  };

  // Host paths longer than this are not remembered (none of ours is).
  static constexpr int PATH_ROOM = 4096;
  // How many temporary files can be remembered at once.
  static constexpr int TEMPORARY_SLOTS = 2;
  // How long the ending waits for a stalled output to take its last line.
  static constexpr int OUTPUT_WAIT_MS = 1000;

  // Installs the handlers, and ignores SIGXFSZ so that a file-size limit is
  // a write error the run reports rather than a silent end.
  static void install();

  static void rememberTemporary(const std::string &hostPath);
  // True when hostPath was a temporary remembered, which is then forgotten.
  static bool forgetTemporary(const std::string &hostPath);
  // Async-signal-safe: unlinks the temporaries remembered.
  static void removeTemporary();

  // The terminal fd is in a mode of the program's own; saved is its own.
  static void terminalRaw(int fd, const termios &saved);
  // The terminal fd has its own mode back.
  static void terminalRestored(int fd);

  // The message output on fd and its buffer, written when a signal ends
  // the run (the buffer is changed only inside a Critical).
  static void messageOutput(int fd, const std::string *pending);
  // Forgets the message output of that buffer.
  static void forgetMessageOutput(const std::string *pending);
  // True while a signal waits for a Critical to end: a write that it
  // interrupted is then given up rather than retried.
  static bool deferred();

  // From now on records of textPath change; backupPath holds it as it was.
  static void recordsChanging(std::string_view backupPath,
                              std::string_view textPath);

  // Every change is on stable storage: the line says no more than that the
  // run was interrupted.
  static void recordsSettled();
};

} // namespace dizivav
