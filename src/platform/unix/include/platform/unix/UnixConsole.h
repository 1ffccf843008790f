#pragma once

#include "platform/Console.h"
#include "platform/HandleStreams.h"
#include "platform/unix/Terminal.h"
#include "platform/unix/TerminalScreen.h"
#include "platform/unix/WriterThread.h"

#include <memory>

namespace dizivav {

// The console on a POSIX host: screen and keyboard are the controlling
// terminal (/dev/tty, whatever the standard streams are redirected to),
// driven by VT/ANSI sequences; messages go to the standard output, errors to
// the standard error. Without a controlling terminal the screen and
// keyboard operations do nothing, no key is ever waiting, readKey gives ESC
// (27) rather than waiting for ever, and cursorRow is 1. A terminal that
// cannot address its cursor (TERM unset, empty or "dumb") gets no escape
// sequence at all: the screen operations do nothing there either, but keys
// are still read; message lines for a standard output that is such a
// terminal may be left out while it is behind (see
// WriterThread::dropUnseenLines). Messages for the standard output, when
// it is the addressed terminal, go out with the frames.
class UnixConsole final : public Console {
public:
  // The controlling terminal, standard output and standard error. Ignores
  // SIGPIPE (a closed output pipe drops messages instead of killing the run
  // half-way through a file).
  UnixConsole();
  // For the tests: terminal may be null; addressable false stands for a
  // terminal without cursor addressing.
  UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd, int errorFd,
              bool addressable = true);
  ~UnixConsole() override;

  // The standard output refuses every write (it was closed at the start).
  void refuseOutput() { streams_.refuseOutput(); }

  [[noreturn]] void endProcess(int status) override;

private:
  TerminalScreen screen_;
  // Paced output (a terminal that addresses no cursor, another character
  // device, a pipe) is written behind the run; it outlives the streams.
  WriterThread pacedWriter_;
  HandleStreams streams_;
  bool framesHoldMessages_ = false; // the ending writes the frame
};

} // namespace dizivav
