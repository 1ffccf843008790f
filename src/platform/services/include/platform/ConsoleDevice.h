#pragma once

#include "platform/ScreenModel.h"
#include "platform/Tint.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace dizivav {

// The standard streams, for what each of them leads to.
enum class Stream { Output, Error };

// What the console needs of a backend's screen: the cells it draws on, the
// keyboard and the clock. Each backend gives one (a VT terminal, the Windows
// console's cells, the fake's cells); the console keeps the screen's model
// and decides when a frame goes out.
class ConsoleDevice {
public:
  using Clock = std::chrono::steady_clock;

  virtual ~ConsoleDevice() = default;

  // --- The screen and the keyboard ---------------------------------------
  // False without a terminal or console: the screen operations do nothing,
  // no key is ever waiting, and the clock still runs.
  virtual bool present() const = 0;
  // False for a terminal that cannot address its cursor: the screen
  // operations draw nothing there, keys are still read.
  virtual bool addressable() const { return true; }
  // Puts the device into the run's mode (no typed key is drawn) and gives
  // its size; called once, before anything else reaches it.
  virtual void start(int &columns, int &rows) = 0;
  // What a cell holds before the first clear, as far as anyone can know.
  virtual ScreenModel::Cell initialCell() const { return ScreenModel::UNKNOWN; }
  // Brings the device from shown (its cursor there when cursorKnown) to
  // model: the model's events, the cells that differ, bells, the cursor.
  // Afterwards shown equals model. What the device can collect goes out at
  // send.
  virtual void render(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
                      int bells) = 0;
  // True when the device draws message text itself (a terminal): the
  // console then follows it in its model. Otherwise the console draws it
  // by the rules of direct output.
  virtual bool drawsMessages() const = 0;
  // Message text, as the program wrote it, that the stream's device
  // receives at this point of the frame.
  virtual void message(std::string_view text, Stream stream) = 0;
  // Message text in tint's colour where the device shows colour; the colour
  // ends with the text.
  virtual void tintedMessage(std::string_view text, Stream stream, Tint) {
    message(text, stream);
  }
  // The bytes collected for send.
  virtual std::size_t collected() const { return 0; }
  // Hands over what render and message collected; false when refused.
  virtual bool send() { return true; }
  // After a frame: true, with the new size, when the screen is no longer
  // the one the model follows.
  virtual bool resized(int &columns, int &rows) = 0;
  // The device's cursor {column, row}; empty when it cannot tell.
  virtual std::optional<std::pair<int, int>> cursor() = 0;
  virtual bool keyWaiting() = 0;
  // Blocks for the next key; ESC (27) once the keyboard is gone.
  virtual int readKey() = 0;
  // Gives the device its own mode back.
  virtual void restore() = 0;

  // --- The clock ---------------------------------------------------------
  virtual Clock::time_point now() const { return Clock::now(); }
  // The least time between two frames that nothing forces.
  virtual Clock::duration frameInterval() const {
    return std::chrono::milliseconds(33);
  }
  virtual void waitOneSecond() = 0;

  // --- What ends a run from outside --------------------------------------
  // Between the two the console's state and the collected frame are half
  // changed: an interrupt's ending waits. They nest.
  virtual void beginUpdate() {}
  virtual void endUpdate() {}
};

} // namespace dizivav
