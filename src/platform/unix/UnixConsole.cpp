#include "platform/unix/UnixConsole.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace dizivav {

namespace {

// The console whose pending output an exit() elsewhere must still write.
UnixConsole *g_active = nullptr;

extern "C" void finishActiveConsole() {
  if (g_active)
    g_active->finish();
}

} // namespace

UnixConsole::UnixConsole()
    : UnixConsole(Terminal::openControlling(), STDOUT_FILENO, STDERR_FILENO) {}

UnixConsole::UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd,
                         int errorFd)
    : terminal_(std::move(terminal)),
      output_(outputFd, isCharacterDevice(outputFd)), errorFd_(errorFd),
      errorIsTerminal_(::isatty(errorFd) == 1) {
  static bool registered = false;
  if (!registered) {
    registered = std::atexit(finishActiveConsole) == 0;
    std::signal(SIGPIPE, SIG_IGN);
  }
  g_active = this;
}

UnixConsole::~UnixConsole() {
  finish();
  if (g_active == this)
    g_active = nullptr;
}

void UnixConsole::finish() {
  output_.flush();
  if (terminal_)
    terminal_->restore();
}

void UnixConsole::locateCursor() {
  if (!terminal_)
    return;
  terminal_->size(cursor_.width, cursor_.height);
  if (cursorKnown_)
    return;
  if (auto position = terminal_->cursorPosition()) {
    cursor_.column = position->first;
    cursor_.row = position->second;
  }
  // Otherwise keep following the cursor ourselves.
  cursorKnown_ = true;
}

void UnixConsole::clearScreen() {
  if (!terminal_)
    return;
  terminal_->send("\x1b[H\x1b[2J");
  cursor_.column = cursor_.row = 1;
  cursorKnown_ = true;
}

int UnixConsole::cursorRow() {
  if (!terminal_)
    return 1;
  locateCursor();
  return cursor_.row;
}

void UnixConsole::moveCursor(int column, int row) {
  if (!terminal_)
    return;
  terminal_->size(cursor_.width, cursor_.height);
  if (column < 1 || row < 1 || column > cursor_.width || row > cursor_.height)
    return;
  terminal_->send("\x1b[" + std::to_string(row) + ";" + std::to_string(column) +
                  "H");
  cursor_.column = column;
  cursor_.row = row;
  cursorKnown_ = true;
}

void UnixConsole::clearToEndOfLine() {
  if (terminal_)
    terminal_->send("\x1b[K");
}

void UnixConsole::directOutput(std::string_view text) {
  if (!terminal_ || text.empty())
    return;
  locateCursor();
  terminal_->send(renderDirectOutput(text, cursor_));
}

bool UnixConsole::keyWaiting() { return terminal_ && terminal_->keyWaiting(); }

int UnixConsole::readKey() { return terminal_ ? terminal_->readKey() : 27; }

void UnixConsole::waitOneSecond() {
  timespec left{1, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void UnixConsole::write(std::string_view text) {
  output_.write(text);
  if (output_.device()) {
    // The message may have moved the terminal's cursor.
    followMessageText(text, cursor_);
    cursorKnown_ = false;
  }
}

void UnixConsole::writeError(std::string_view text) {
  writeAll(errorFd_, text.data(), text.size());
  if (errorIsTerminal_) {
    followMessageText(text, cursor_);
    cursorKnown_ = false;
  }
}

void UnixConsole::endProgram(int status) {
  finish();
  terminal_.reset();
  if (g_active == this)
    g_active = nullptr;
  std::exit(status & 0xFF);
}

} // namespace dizivav
