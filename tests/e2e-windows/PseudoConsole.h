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

} // namespace dizivav::e2e
