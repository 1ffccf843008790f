#pragma once

#include "platform/Console.h"
#include "platform/ConsoleDevice.h"
#include "platform/MessageStreams.h"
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

// An in-memory console: an 80 x 25 screen of cells that shows every change
// at once (as video memory does), scripted keystrokes, virtual seconds, and
// the standard output and error as the device would receive them. The
// console's rules are the real consoles' own.
class FakeConsole : public Console {
public:
  static constexpr int COLUMNS = 80;
  static constexpr int ROWS = 25;

  FakeConsole() : Console(machine_, machine_) {}
  ~FakeConsole() override { finish(); }

  // A key that becomes waiting once the virtual clock reaches the second.
  void pressKey(int key, int atSecond = 0);
  // Standard output redirected to a file: 512-byte buffering.
  void setOutputRedirected(bool redirected) {
    machine_.outputIsDevice = !redirected;
  }
  void setCursor(int column, int row);
  // Run by endProcess before it throws: the ending process lets go of what
  // it holds.
  void onEnd(std::function<void()> release) { onEnd_ = std::move(release); }

  // What reached the standard output device, carriage returns included.
  const std::string &output() const { return machine_.stdoutBytes; }
  const std::string &errors() const { return machine_.stderrBytes; }
  std::string screenRow(int row) const; // right-trimmed
  std::string screen() const;           // rows joined by line feeds
  int cursorColumn() const { return machine_.cells.column(); }
  int seconds() const { return machine_.seconds; }
  int bells() const { return machine_.cells.bells(); }

  [[noreturn]] void endProcess(int status) override;

private:
  struct ScheduledKey {
    int key;
    int atSecond;
  };

  // The screen, keyboard, clock and streams the console runs on.
  struct Machine final : ConsoleDevice, MessageStreams {
    // The screen device.
    bool present() const override { return true; }
    void start(int &, int &) override {}
    ScreenModel::Cell initialCell() const override {
      return ScreenModel::BLANK;
    }
    void render(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
                int bells) override;
    bool drawsMessages() const override { return false; }
    void message(std::string_view text, Stream stream) override;
    bool resized(int &, int &) override { return false; }
    std::optional<std::pair<int, int>> cursor() override {
      return std::pair{cells.column(), cells.row()};
    }
    bool keyWaiting() override;
    int readKey() override;
    void restore() override {}
    Clock::duration frameInterval() const override { return {}; }
    void waitOneSecond() override { ++seconds; }

    // The streams.
    void write(std::string_view text) override;
    void flush() override;
    bool writeError(std::string_view text) override;
    bool isScreen(Stream stream) const override {
      return stream == Stream::Error || outputIsDevice;
    }

    ScreenModel cells{COLUMNS, ROWS};
    std::deque<ScheduledKey> keys;
    int seconds = 0;
    bool outputIsDevice = true;
    std::string pendingStdout;
    std::string stdoutBytes;
    std::string stderrBytes;
  };

  Machine machine_;
  std::function<void()> onEnd_;
};

} // namespace dizivav
