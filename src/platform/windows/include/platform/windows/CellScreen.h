#pragma once

#include "platform/ConsoleDevice.h"
#include "platform/NestedCritical.h"
#include "platform/windows/ConsoleScreen.h"

#include <memory>
#include <optional>

namespace dizivav {

// The console's device on Windows: the console window's cells
// (ConsoleScreen), each frame drawn by the cell calls; message text is
// drawn by the console from its model. Without a console it is not
// present.
class CellScreen final : public ConsoleDevice {
public:
  explicit CellScreen(std::unique_ptr<ConsoleScreen> screen)
      : screen_(std::move(screen)) {}

  bool present() const override { return screen_ != nullptr; }
  void start(int &columns, int &rows) override;
  void render(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
              int bells) override;
  bool drawsMessages() const override { return false; }
  void message(std::string_view, Stream) override {}
  bool resized(int &columns, int &rows) override;
  std::optional<std::pair<int, int>> cursor() override;
  bool keyWaiting() override { return screen_->keyWaiting(); }
  int readKey() override { return screen_->readKey(); }
  void restore() override { screen_->restore(); }
  void waitOneSecond() override;
  void beginUpdate() override { critical_.begin(); }
  void endUpdate() override { critical_.end(); }

private:
  std::unique_ptr<ConsoleScreen> screen_;
  NestedCritical critical_;
};

} // namespace dizivav
