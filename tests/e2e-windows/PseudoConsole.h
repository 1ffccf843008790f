#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace dizivav::e2e {

// A console of 80 columns by 25 rows for a child process, driven through
// pipes as a terminal would: keys go in as bytes, and what the console
// draws comes out as terminal output, read all the time so that the
// console never blocks on it.
class PseudoConsole {
public:
  PseudoConsole();
  ~PseudoConsole();
  PseudoConsole(const PseudoConsole &) = delete;
  PseudoConsole &operator=(const PseudoConsole &) = delete;

  HPCON handle() const { return console_; }
  // Types keys, as bytes a terminal sends ("\x1b" is ESC).
  void send(std::string_view keys);
  // What the console has drawn so far.
  std::string received() const;

private:
  HPCON console_ = nullptr;
  HANDLE input_ = nullptr;  // our end: keys
  HANDLE output_ = nullptr; // our end: the drawing
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string received_;
};

// The input of the console that a running program is on, with this process
// attached to that console while the object lives: what it holds, and key
// presses put there as the keyboard gives them. A program that reads the
// console takes the events out, so that an input gone empty says it has
// read them.
class ConsoleInput {
public:
  explicit ConsoleInput(unsigned long processId);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput &) = delete;
  ConsoleInput &operator=(const ConsoleInput &) = delete;

  // A key pressed, its key-down event alone: one event, read in one go.
  void press(WORD virtualKey, WORD scanCode, wchar_t character);
  // How many events the input holds.
  unsigned long events() const;

private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
};

} // namespace dizivav::e2e
