#pragma once

#include "platform/Console.h"
#include "platform/ScreenModel.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace dizivav {

// Thrown by FakeConsole::endProcess so that a test sees the status of a
// failure without the process ending.
struct ProgramEnded {
  int status;
};

// An in-memory console: an 80 x 25 screen drawn by the shared screen model,
// scripted keystrokes, virtual seconds, and the standard output and error
// as the device would receive them.
class FakeConsole : public Console {
public:
  static constexpr int COLUMNS = 80;
  static constexpr int ROWS = 25;

  // A key that becomes waiting once the virtual clock reaches the second.
  void pressKey(int key, int atSecond = 0);
  // Standard output redirected to a file: 512-byte buffering.
  void setOutputRedirected(bool redirected) { outputIsDevice_ = !redirected; }
  void setCursor(int column, int row);
  // Run by endProcess before it throws: the ending process lets go of what
  // it holds.
  void onEnd(std::function<void()> release) { onEnd_ = std::move(release); }

  // What reached the standard output device, carriage returns included.
  const std::string &output() const { return stdout_; }
  const std::string &errors() const { return stderr_; }
  std::string screenRow(int row) const; // right-trimmed
  std::string screen() const;           // rows joined by line feeds
  int cursorColumn() const { return screen_.column(); }
  int seconds() const { return seconds_; }
  int bells() const { return screen_.bells(); }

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
  [[noreturn]] void endProcess(int status) override;

  using Console::write;

private:
  struct ScheduledKey {
    int key;
    int atSecond;
  };
  void flushStdout();

  ScreenModel screen_{COLUMNS, ROWS};
  std::deque<ScheduledKey> keys_;
  int seconds_ = 0;
  bool outputIsDevice_ = true;
  std::string pendingStdout_;
  std::string stdout_;
  std::string stderr_;
  std::function<void()> onEnd_;
};

} // namespace dizivav
