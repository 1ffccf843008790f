#pragma once

#include "platform/Console.h"
#include "platform/MessageOutput.h"
#include "platform/ScreenModel.h"
#include "platform/windows/ConsoleScreen.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <windows.h>

namespace dizivav {

// The console on Windows: screen and keyboard are the console of the
// process (CONIN$ and CONOUT$, whatever the standard streams are redirected
// to), drawn cell by cell (ConsoleScreen); messages go to the standard
// output, errors to the standard error. Without a console the screen and
// keyboard operations do nothing, no key is ever waiting, readKey gives ESC
// (27) rather than waiting for ever, and cursorRow is 1.
//
// The console keeps a model of the screen and draws everything on it
// itself, message and error text included when the standard output or
// error is the console (by the DOS rules of direct output, each line feed as
// CR LF, a tab as blanks to the next multiple of 8): so it knows the cursor
// without asking, and asks the console only at the start and after the
// window changed size. DOS text is drawn as its code page 437 glyphs.
// Drawing is collected and sent as one frame of the differences before a
// wait, a key test or read, after each message, and at the end, and at most
// every FRAME_INTERVAL otherwise.
class WindowsConsole final : public Console {
public:
  static constexpr std::chrono::milliseconds FRAME_INTERVAL{33};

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
  WindowsConsole(const WindowsConsole &) = delete;
  WindowsConsole &operator=(const WindowsConsole &) = delete;

  bool hasScreen() const { return screen_ != nullptr; }
  // Writes the pending frame and the buffered messages and gives the
  // console its mode back.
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

  using Console::write;

private:
  using Clock = std::chrono::steady_clock;

  // True when the screen operations draw. The first call also starts the
  // console's mode and the model.
  bool screen();
  // Makes the model's cursor known, asking the console if need be.
  void locateCursor();
  // Something was drawn into the model: sent at the next frame, or now
  // when the last frame is FRAME_INTERVAL old.
  void drawn();
  // Message or error text drawn on the screen, as the console device
  // shows it.
  void drawText(std::string_view text);
  // The ending after an interrupt: what is still pending, then the line.
  void interrupted(const std::string &line);

  std::unique_ptr<ConsoleScreen> screen_;
  MessageOutput output_;
  HANDLE errorHandle_;
  Ending ending_;
  bool started_ = false;
  bool outputIsScreen_ = false;
  bool errorIsScreen_ = false;
  // What the console has drawn, and what the console shows of it.
  ScreenModel model_{80, 25, ScreenModel::UNKNOWN};
  ScreenModel shown_{80, 25, ScreenModel::UNKNOWN};
  bool cursorKnown_ = false;
  bool pending_ = false;
  int bellsSent_ = 0;
  Clock::time_point lastFrame_{};
};

} // namespace dizivav
