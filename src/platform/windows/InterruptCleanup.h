#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dizivav {

// The process's handling of the console's events that end a run: Ctrl-C,
// Ctrl-Break, the console window closed, the session's logoff or shutdown.
// The system runs the handler on a thread of its own; it ends the run as
// soon as no change to a file or buffer is half done (see Critical).
// Ending: the temporary files still remembered are deleted, then the
// console writes what it still holds and one line saying that the run was
// interrupted (and, once records have changed, where the text file's old
// state is) and gives the console its mode back, and the process exits with
// 130 for Ctrl-C and Ctrl-Break, 129 when the console or session went away
// (the statuses of SIGINT and SIGHUP elsewhere).
class InterruptCleanup {
public:
  // While one lives, the ending waits: a record is never left half-written,
  // a buffer never half-updated, a file never made or deleted without this
  // record knowing. Nests. Never held across a wait for a key or a second.
  class Critical {
  public:
    Critical();
    ~Critical();
    Critical(const Critical &) = delete;
    Critical &operator=(const Critical &) = delete;
  };

  // How long the ending waits for a change held up by a stalled write
  // before it cancels that write.
  static constexpr unsigned long OUTPUT_WAIT_MS = 1000;

  // Installs the handler (once per process), for the calling thread's run.
  static void install();

  // Paths as the Win32 calls take them. handle is this process's open of
  // the file, if any: the ending closes it before it deletes the file, since
  // the system deletes no file that an open shares no deletion with.
  static void rememberTemporary(const std::wstring &hostPath,
                                void *handle = nullptr);
  // True when hostPath was a temporary remembered, which is then forgotten.
  static bool forgetTemporary(const std::wstring &hostPath);
  // The handle is about to be closed: the ending leaves it alone. Called
  // inside a Critical that lasts until the handle is closed.
  static void handleClosing(void *handle);

  // From now on records of textPath change; backupPath holds it as it was.
  static void recordsChanging(std::string_view backupPath,
                              std::string_view textPath);
  // Every change is on stable storage: the line says no more than that the
  // run was interrupted.
  static void recordsSettled();

  // What the console does at the ending, with the line (no line feeds);
  // empty to forget it.
  using Finish = std::function<void(const std::string &line)>;
  static void consoleFinish(Finish finish);

  // The line for an event (CTRL_C_EVENT ...) with the records' note, and
  // the exit status.
  static std::string interruptedLine(unsigned long event);
  static int interruptedStatus(unsigned long event);
};

} // namespace dizivav
