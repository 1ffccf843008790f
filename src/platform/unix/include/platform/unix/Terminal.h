#pragma once

#include "platform/unix/FileDescriptor.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

namespace dizivav {

// The controlling terminal: VT/ANSI output, cursor position reports and
// keystrokes read without echo. The terminal is put into non-canonical mode
// without echo by enterRawMode (the console does so at its first operation,
// so that no typed key is ever drawn), and at the latest the first time a
// key or the cursor position is asked for; it is given back its own mode
// when this object goes, at endProgram, and when a signal ends the run (see
// InterruptCleanup).
class Terminal {
public:
  // How long a terminal may take to answer a cursor position report: a
  // terminal that never answers costs the run this once. Long enough for an
  // answer across a slow ssh connection.
  static constexpr int REPORT_TIMEOUT_MS = 500;
  // How long the rest of an escape sequence may take after its ESC.
  static constexpr int SEQUENCE_TIMEOUT_MS = 50;

  // /dev/tty, opened O_RDWR | O_NOCTTY; null without a controlling terminal.
  static std::unique_ptr<Terminal> openControlling();

  // Takes ownership of fd, a terminal (a pseudo-terminal in the tests).
  explicit Terminal(int fd);
  ~Terminal();
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  // Writes the bytes at once; false when the terminal refused them.
  bool send(std::string_view bytes);
  // A write made elsewhere (by a writer thread) on fd() was refused with
  // error: as if send had been.
  void refusedWith(int error);
  int fd() const { return fd_.get(); }
  // The window size from TIOCGWINSZ, or 80 x 25.
  void size(int &columns, int &rows) const;
  // Asks with ESC [ 6 n and reads ESC [ row ; col R; keys typed meanwhile
  // are kept for readKey. Empty when no answer came in time; the terminal
  // is then not asked again.
  std::optional<std::pair<int, int>> cursorPosition(); // {column, row}

  bool keyWaiting();
  // Blocks for the next key; 27 (ESC) once the terminal has hung up.
  int readKey();

  // Non-canonical mode without echo; Ctrl-C still interrupts.
  void enterRawMode();
  // Gives the terminal its own mode back (also done by the destructor).
  void restore();

  // True when fd is this same terminal device.
  bool isSameDevice(int fd) const;

private:
  // Reads what arrives within timeoutMs (-1: wait) into input_; false when
  // nothing came.
  bool fill(int timeoutMs);
  void decode(bool final);

  FileDescriptor fd_;
  termios saved_{};
  bool raw_ = false;
  bool hungUp_ = false;
  bool reportsFailed_ = false;
  std::string input_;
  std::deque<int> keys_;
};

} // namespace dizivav
