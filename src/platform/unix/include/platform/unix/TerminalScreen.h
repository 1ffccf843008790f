#pragma once

#include "platform/ConsoleDevice.h"
#include "platform/NestedCritical.h"
#include "platform/unix/Terminal.h"

#include <memory>
#include <optional>
#include <string>

namespace dizivav {

// The console's device on a POSIX host: the controlling terminal, drawn by
// VT/ANSI sequences (ScreenRendering), which draws message text itself.
// A frame's sequences and the messages behind them are collected and
// written to the terminal in one write. Without a terminal it is not
// present; one that cannot address its cursor (addressable false) still
// gives its keys.
class TerminalScreen final : public ConsoleDevice {
public:
  TerminalScreen(std::unique_ptr<Terminal> terminal, bool addressable);

  Terminal *terminal() const { return terminal_.get(); }
  // The terminal is let go of: from now on nothing is present.
  void close() { terminal_.reset(); }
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
  bool resized(int &columns, int &rows) override;
  std::optional<std::pair<int, int>> cursor() override;
  bool keyWaiting() override { return terminal_->keyWaiting(); }
  int readKey() override { return terminal_->readKey(); }
  void restore() override;
  void waitOneSecond() override;
  void beginUpdate() override { critical_.begin(); }
  void endUpdate() override { critical_.end(); }

private:
  std::unique_ptr<Terminal> terminal_;
  bool addressable_;
  bool refused_ = false;
  std::string frame_;
  NestedCritical critical_;
};

} // namespace dizivav
