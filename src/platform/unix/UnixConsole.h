#pragma once

#include "platform/Console.h"
#include "platform/unix/MessageOutput.h"
#include "platform/unix/ScreenRendering.h"
#include "platform/unix/Terminal.h"

#include <memory>
#include <string_view>

namespace dizivav {

// The console on a POSIX host: screen and keyboard are the controlling
// terminal (/dev/tty, whatever the standard streams are redirected to),
// driven by VT/ANSI sequences; messages go to the standard output, errors to
// the standard error. Without a controlling terminal the screen and
// keyboard operations do nothing, no key is ever waiting, readKey gives ESC
// (27) rather than waiting for ever, and cursorRow is 1.
class UnixConsole final : public Console {
public:
  // The controlling terminal, standard output and standard error. Ignores
  // SIGPIPE (a closed output pipe drops messages instead of killing the run
  // half-way through a file).
  UnixConsole();
  // For the tests: terminal may be null.
  UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd, int errorFd);
  ~UnixConsole() override;
  UnixConsole(const UnixConsole &) = delete;
  UnixConsole &operator=(const UnixConsole &) = delete;

  bool hasTerminal() const { return terminal_ != nullptr; }
  // Writes the buffered messages and gives the terminal its mode back.
  void finish();

  void clearScreen() override;
  int cursorRow() override;
  void moveCursor(int column, int row) override;
  void clearToEndOfLine() override;
  void directOutput(std::string_view text) override;
  bool keyWaiting() override;
  int readKey() override;
  void waitOneSecond() override;
  void write(std::string_view text) override;
  void writeError(std::string_view text) override;
  [[noreturn]] void endProgram(int status) override;

  using Console::write;

private:
  // Brings cursor_ up to date: asks the terminal unless the position is
  // known from the console's own last operation.
  void locateCursor();

  std::unique_ptr<Terminal> terminal_;
  MessageOutput output_;
  int errorFd_;
  bool errorIsTerminal_;
  ScreenCursor cursor_;
  bool cursorKnown_ = false;
};

} // namespace dizivav
