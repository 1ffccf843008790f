#pragma once

#include "platform/unix/FileDescriptor.h"

#include <chrono>
#include <filesystem>
#include <map>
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
             ScreenSize size = {});
  ~PtySession();
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;

  // Types keys, as bytes a terminal sends ("\x1b" is ESC).
  void send(std::string_view keys);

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

  // Until some row of one terminal's transcript contains text, reading all
  // of them meanwhile: that terminal's index, or -1 when the deadline passed
  // or every program closed its terminal first. Reading stops there: from
  // then on, a program whose terminal is not read blocks once the terminal's
  // buffer is full.
  static int waitForAny(const std::vector<PtySession *> &terminals,
                        std::string_view text,
                        std::chrono::milliseconds deadline = DEADLINE);

  // Until the program has ended and its output is drawn: the exit status,
  // 128 + the signal number when a signal ended it, or -1 when the deadline
  // passed first.
  int waitForExit(std::chrono::milliseconds deadline = DEADLINE);

  // Rows from 1 down as UTF-8, right-trimmed.
  std::string row(int row) const;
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
};

} // namespace dizivav::e2e
