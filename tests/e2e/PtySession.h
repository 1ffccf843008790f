#pragma once

#include "platform/unix/FileDescriptor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace dizivav::e2e {

// How long a test waits for the program before it gives up. A safety net for
// a hung program, never a timing assertion.
inline constexpr std::chrono::seconds DEADLINE{40};

// The size of the screen the program is shown, in character cells.
struct ScreenSize {
  int rows = 25;
  int columns = 80;
};

// A point of a program's run: the count-th time it enters system call
// `number` (SYS_pwrite64, ...), counting only calls whose third argument, a
// size for reads and writes, is `size` unless that is -1. The program is
// held there, under ptrace, until the test lets it go on.
struct SyscallStop {
  long number;
  long count = 1;
  long size = -1;
};

// A program running in a pseudo-terminal, normally of 80 columns by 25 rows,
// whose output is drawn by a real terminal emulator. Whatever the emulator
// answers (cursor position reports, for one) goes back to the program as input.
class PtySession {
public:
  // Starts argv[0] (a path) in directory cwd. The environment is this
  // process's, without any DIZIVAV_* variable, with TERM=xterm (unless env
  // has its own TERM) and then env.
  PtySession(const std::vector<std::string> &argv,
             const std::filesystem::path &cwd,
             const std::map<std::string, std::string> &env = {},
             ScreenSize size = {},
             const std::optional<SyscallStop> &stop = std::nullopt);
  ~PtySession();
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;

  // Types keys, as bytes a terminal sends ("\x1b" is ESC).
  void send(std::string_view keys);

  // Closes the terminal's side the test reads, as a window closed: the
  // program's writes to it fail from then on.
  void hangUp();

  // Sends the program a signal, as kill(1) would; nothing once it is reaped.
  void signal(int number);

  // The terminal's mode as the program has set or left it, and as it was
  // before the program started.
  termios mode() const;
  const termios &startMode() const { return startMode_; }

  // Until some row of the transcript contains text: true once it does,
  // false when the program closed the terminal without it or the deadline
  // passed.
  bool waitFor(std::string_view text,
               std::chrono::milliseconds deadline = DEADLINE);

  // Until condition holds, reading the terminal meanwhile: false once the
  // deadline passed first. For what the program does elsewhere (a file it
  // makes, a mode it sets), looked at again every few milliseconds.
  bool waitUntil(const std::function<bool()> &condition,
                 std::chrono::milliseconds deadline = DEADLINE);

  // Until the program started with a stop is held there, reading its
  // terminal meanwhile: false when it ended first or the deadline passed.
  bool waitForStop(std::chrono::milliseconds deadline = DEADLINE);
  // The same, but nothing the program writes is read meanwhile: a terminal
  // that takes nothing, until the stop.
  bool waitForStopUnread(std::chrono::milliseconds deadline = DEADLINE);
  // The same for several programs: the index of one that is held, or -1.
  static int waitForAnyStop(const std::vector<PtySession *> &terminals,
                            std::chrono::milliseconds deadline = DEADLINE);
  // Lets the program go on from its stop, untraced from then on; before the
  // stop, it lets the program pass it.
  void resume();

  // Until the program has ended and its output is drawn: the exit status,
  // 128 + the signal number when a signal ended it, or -1 when the deadline
  // passed first.
  int waitForExit(std::chrono::milliseconds deadline = DEADLINE);

  // Rows from 1 down as UTF-8, right-trimmed.
  std::string row(int row) const;
  // The foreground colour of the cell at row and column (both from 1): its
  // palette index, -1 for the terminal's default, -2 for a direct colour.
  int foreground(int row, int column) const;
  std::vector<std::string> screen() const;
  // The rows that scrolled off the top, oldest first, then the screen.
  std::vector<std::string> transcript() const;
  // The transcript as one numbered block, for failure messages.
  std::string dump() const;

  // 1-based, like the rows.
  int cursorRow() const;
  int cursorColumn() const;
  // How often the program rang the bell.
  int bells() const { return bells_; }
  // Every byte the program wrote to the terminal so far.
  const std::string &received() const { return received_; }

private:
  // Reads what the program wrote within timeout and draws it; false once the
  // program's side of the terminal is closed.
  bool pump(std::chrono::milliseconds timeout);
  bool transcriptContains(std::string_view text) const;
  bool reap(bool block);
  // Takes in what the program's gate says, if it has said something:
  // stopped_ once it holds the program.
  void readGate();

  // The emulator's callbacks.
  struct Callbacks;

  ScreenSize size_;
  termios startMode_{};
  pid_t child_ = -1;
  FileDescriptor master_;
  bool closed_ = false;
  bool reaped_ = false;
  int status_ = -1;
  int bells_ = 0;
  VTerm *vt_ = nullptr;
  VTermScreen *vtScreen_ = nullptr;
  std::vector<std::string> scrolledOff_;
  std::string received_;
  // The gate's side of a program started with a stop.
  FileDescriptor gateSays_;
  FileDescriptor gateResume_;
  bool stopped_ = false;
  bool resumed_ = false;
  std::string gateMessage_;
};

} // namespace dizivav::e2e
