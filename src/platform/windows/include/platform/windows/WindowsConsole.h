#pragma once

#include "platform/Console.h"
#include "platform/HandleStreams.h"
#include "platform/windows/CellScreen.h"
#include "platform/windows/ConsoleScreen.h"

#include <memory>
#include <string>
#include <windows.h>

namespace dizivav {

// The console on Windows: screen and keyboard are the console of the
// process (CONIN$ and CONOUT$, whatever the standard streams are redirected
// to), drawn cell by cell (ConsoleScreen); messages go to the standard
// output, errors to the standard error. Without a console the screen and
// keyboard operations do nothing, no key is ever waiting, readKey gives ESC
// (27) rather than waiting for ever, and cursorRow is 1.
//
// Message and error text for the standard output or error that is the
// console is drawn by the console from its model (by the DOS rules of
// direct output, each line feed as CR LF, a tab as blanks to the next
// multiple of 8), so it asks the console for its cursor only at the start
// and after the window changed size. DOS text is drawn as its code page 437
// glyphs.
class WindowsConsole final : public Console {
public:
  // How the program ends once everything is written: exits the process
  // with the status in a real run; a test's ending may end a thread.
  using Ending = void (*)(unsigned status);

  // The standard output and error, and where they lead.
  struct Streams {
    HANDLE output;
    HANDLE error;
    // A character device that is not the screen: messages at once.
    bool outputDevice;
    static Streams standard();
  };

  // The console of the process and the standard streams.
  WindowsConsole();
  // For the tests: screen may be null; the streams are the caller's.
  WindowsConsole(std::unique_ptr<ConsoleScreen> screen, Streams streams,
                 Ending ending = nullptr);
  ~WindowsConsole() override;

  bool hasScreen() const { return screen_.present(); }

  [[noreturn]] void endProcess(int status) override;

private:
  // The ending after an interrupt: what is still pending, then the line.
  void interrupted(const std::string &line);

  CellScreen screen_;
  HandleStreams streams_;
  Ending ending_;
};

} // namespace dizivav
