#pragma once

#include "platform/NativeHandle.h"

#include <string>
#include <string_view>
#ifdef _WIN32
#include <functional>
#else
#include <csignal>
struct termios;
#endif

namespace dizivav {

#ifndef _WIN32
class WriterThread;
#endif

// The process's handling of what ends a run from outside: on POSIX the
// signals SIGINT, SIGTERM, SIGHUP and SIGQUIT; on Windows the console's
// events Ctrl-C, Ctrl-Break, the console window closed, the session's logoff
// or shutdown. It ends the run at once unless a change to a file or buffer
// is half done (see Critical); then as soon as the change is complete.
// Ending: the terminal or console gets its own mode back, the temporary
// files still remembered are deleted, the messages still buffered are
// written, then one line saying that the run was interrupted (and, once
// records have changed, where the text file's old state is), and the
// process exits with 128 + the signal number; on Windows with 130 for Ctrl-C
// and Ctrl-Break and 129 when the console or session went away (the
// statuses of SIGINT and SIGHUP).
//
// A signal's handler runs in the thread it interrupts, so everything it
// reads is kept in plain buffers that the interrupted code is never half-way
// through changing. Windows runs the handler on a thread of its own, which
// waits for the program's thread under one lock.
class InterruptCleanup {
public:
  // A host path as the system's file calls take it.
#ifdef _WIN32
  using HostPath = std::wstring;
#else
  using HostPath = std::string;
#endif

  // While one lives, the ending waits: a record is never left half-written,
  // a buffer never half-updated. Nests. On POSIX it costs no system call; on
  // Windows it also keeps a file from being made or deleted without this
  // record knowing, and is never held across a wait for a key or a second.
  class Critical {
  public:
    Critical();
    ~Critical();
    Critical(const Critical &) = delete;
    Critical &operator=(const Critical &) = delete;
  };

  // How long the ending waits for a stalled output: on POSIX for it to take
  // the last line, on Windows for a change it holds up, before it cancels
  // that write.
  static constexpr int OUTPUT_WAIT_MS = 1000;

  // Installs the handling. On POSIX it also ignores SIGXFSZ, so that a
  // file-size limit is a write error the run reports rather than a silent
  // end; on Windows it installs once per process, for the calling thread's
  // run.
  static void install();

#ifdef _WIN32
  // handle is this process's open of the file, if any: the ending closes it
  // before it deletes the file, since the system deletes no file that an
  // open shares no deletion with.
  static void rememberTemporary(const HostPath &hostPath,
                                NativeHandle handle = nullptr);
#else
  // The ending deletes name in the directory open on directoryFd (a copy of
  // the descriptor is kept), never by hostPath: a directory moved or
  // swapped for a link meanwhile must not lead the deletion elsewhere.
  // hostPath is the key that forgetTemporary takes.
  static void rememberTemporary(const HostPath &hostPath, int directoryFd,
                                const std::string &name);
#endif
  // True when hostPath was a temporary remembered, which is then forgotten.
  static bool forgetTemporary(const HostPath &hostPath);

  // From now on records of textPath change; backupPath holds it as it was.
  static void recordsChanging(std::string_view backupPath,
                              std::string_view textPath);
  // The same, where the line must say note (" ..." with its full stop) in
  // place of the backup's words: the way back of changes that are no run's.
  static void recordsChanging(std::string_view note);
  // Every change is on stable storage: the line says no more than that the
  // run was interrupted.
  static void recordsSettled();

#ifdef _WIN32
  // The handle is about to be closed: the ending leaves it alone. Called
  // inside a Critical that lasts until the handle is closed.
  static void handleClosing(NativeHandle handle);

  // What the console does at the ending, with the line (no line feeds):
  // writes what it still holds and the line, and gives the console its mode
  // back. Empty to forget it.
  using Finish = std::function<void(const std::string &line)>;
  static void consoleFinish(Finish finish);

  // The line for an event (CTRL_C_EVENT ...) with the records' note, and
  // the exit status.
  static std::string interruptedLine(unsigned long event);
  static int interruptedStatus(unsigned long event);
#else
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
  // How many temporary files can be remembered at once.
  static constexpr int TEMPORARY_SLOTS = 2;

  // Async-signal-safe: unlinks the temporaries remembered.
  static void removeTemporary();

  // The terminal fd is in a mode of the program's own; saved is its own.
  static void terminalRaw(NativeHandle fd, const termios &saved);
  // The terminal fd has its own mode back.
  static void terminalRestored(NativeHandle fd);

  // The message output on fd and its buffer, written when a signal ends
  // the run (the buffer is changed only inside a Critical).
  static void messageOutput(NativeHandle fd, const std::string *pending);
  // Forgets the message output of that buffer.
  static void forgetMessageOutput(const std::string *pending);
  // A queue of bytes for a slow reader, which the ending waits to see
  // written before it writes anything itself.
  static void outputQueue(const WriterThread *queue);
  static void forgetOutputQueue(const WriterThread *queue);
  // True while a signal waits for a Critical to end: a write that it
  // interrupted is then given up rather than retried.
  static bool deferred();
#endif
};

// A member that installs the handling when it is built: the first member
// of a backend, so that nothing of it is built before.
struct InterruptsHandled {
  InterruptsHandled() { InterruptCleanup::install(); }
};

} // namespace dizivav
