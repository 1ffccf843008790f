#pragma once

#include "platform/Console.h"
#include "platform/MessageOutput.h"
#include "platform/ScreenModel.h"
#include "platform/unix/Terminal.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace dizivav {

// The console on a POSIX host: screen and keyboard are the controlling
// terminal (/dev/tty, whatever the standard streams are redirected to),
// driven by VT/ANSI sequences; messages go to the standard output, errors to
// the standard error. Without a controlling terminal the screen and
// keyboard operations do nothing, no key is ever waiting, readKey gives ESC
// (27) rather than waiting for ever, and cursorRow is 1. A terminal that
// cannot address its cursor (TERM unset, empty or "dumb") gets no escape
// sequence at all: the screen operations do nothing there either, but keys
// are still read.
//
// The console keeps a model of the terminal's screen: what its own
// operations drew, and what the terminal drew of the messages when the
// standard output or error is that same terminal. So it knows the cursor
// without asking; it asks (with a short timeout) only while it cannot know,
// before the screen is first cleared. Its drawing is collected and sent as
// one frame of the differences at the points where it must be visible:
// before a wait, a key test or read, message or error output to the same
// terminal, and the end, and at most every FRAME_INTERVAL otherwise.
class UnixConsole final : public Console {
public:
  static constexpr std::chrono::milliseconds FRAME_INTERVAL{33};

  // The controlling terminal, standard output and standard error. Ignores
  // SIGPIPE (a closed output pipe drops messages instead of killing the run
  // half-way through a file).
  UnixConsole();
  // For the tests: terminal may be null; addressable false stands for a
  // terminal without cursor addressing.
  UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd, int errorFd,
              bool addressable = true);
  ~UnixConsole() override;
  UnixConsole(const UnixConsole &) = delete;
  UnixConsole &operator=(const UnixConsole &) = delete;

  bool hasTerminal() const { return terminal_ != nullptr; }
  // Writes the pending frame and the buffered messages and gives the
  // terminal its mode back.
  void finish();
  // Sends the pending frame now.
  void flushScreen();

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
  bool deliverMessages() override;
  [[noreturn]] void endProcess(int status) override;
  bool showsGlyphs(Stream stream) const override;

  using Console::write;

private:
  using Clock = std::chrono::steady_clock;

  // True when the screen operations draw: a terminal that addresses its
  // cursor. The first call also starts the terminal's mode and the model.
  bool screen();
  // Makes the model's cursor known, asking the terminal if need be.
  void locateCursor();
  // Something was drawn into the model: sent at the next frame, or now
  // when the last frame is FRAME_INTERVAL old.
  void drawn();
  // Text the terminal draws itself, to follow in the model.
  void follow(std::string_view text);

  std::unique_ptr<Terminal> terminal_;
  MessageOutput output_;
  int errorFd_;
  bool addressable_;
  bool started_ = false;
  bool outputIsTerminal_ = false; // the standard output is terminal_
  bool errorIsTerminal_ = false;  // and the standard error
  bool outputGlyphs_ = false;     // a terminal, ours or not
  bool errorGlyphs_ = false;
  // What the console has drawn, and what the terminal shows of it.
  ScreenModel model_{80, 25, ScreenModel::UNKNOWN};
  ScreenModel shown_{80, 25, ScreenModel::UNKNOWN};
  bool cursorKnown_ = false;
  bool pending_ = false;
  int bellsSent_ = 0;
  Clock::time_point lastFrame_{};
  std::string frame_;
};

} // namespace dizivav
