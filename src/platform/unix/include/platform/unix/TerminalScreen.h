#pragma once

#include "platform/ConsoleDevice.h"
#include "platform/NestedCritical.h"
#include "platform/unix/Terminal.h"
#include "platform/unix/WriterThread.h"

#include <memory>
#include <optional>
#include <string>

namespace dizivav {

// The console's device on a POSIX host: the controlling terminal, drawn by
// VT/ANSI sequences (ScreenRendering), which draws message text itself.
// A frame's sequences and the messages behind them are collected and
// handed as one to a writer thread, which writes them while the run goes
// on; everything handed over is written before every wait, a cursor
// report, and the end. Without a terminal it is not
// present; one that cannot address its cursor (addressable false) still
// gives its keys.
class TerminalScreen final : public ConsoleDevice {
public:
  TerminalScreen(std::unique_ptr<Terminal> terminal, bool addressable);

  Terminal *terminal() const { return terminal_.get(); }
  // The terminal is let go of, everything handed over written: from now on
  // nothing is present.
  void close();
  // The collected frame, which an interrupt's ending writes.
  const std::string &frame() const { return frame_; }

  bool present() const override { return terminal_ != nullptr; }
  bool addressable() const override { return addressable_; }
  void start(int &columns, int &rows) override;
  void render(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
              int bells) override;
  bool drawsMessages() const override { return true; }
  void message(std::string_view text, Stream stream) override;
  void tintedMessage(std::string_view text, Stream stream, Tint tint) override;
  std::size_t collected() const override { return frame_.size(); }
  bool send() override;
  bool behind() const override { return writer_.behind(); }
  void drain() override;
  bool redraw(ScreenModel &shown, ScreenModel &model, int bells) override;
  bool resized(int &columns, int &rows) override;
  std::optional<std::pair<int, int>> cursor() override;
  bool keyWaiting() override;
  int readKey() override;
  void restore() override;
  void waitOneSecond() override;
  void beginUpdate() override { critical_.begin(); }
  void endUpdate() override { critical_.end(); }

private:
  // Takes in a refusal the writer met.
  void noteRefusal();

  std::unique_ptr<Terminal> terminal_;
  bool addressable_;
  bool refused_ = false;
  std::string frame_;
  WriterThread writer_; // gone before the terminal it writes to
  NestedCritical critical_;
};

} // namespace dizivav
