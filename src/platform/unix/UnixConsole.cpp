#include "platform/unix/UnixConsole.h"

#include "platform/TextMode.h"
#include "platform/unix/ScreenRendering.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// Whether the terminal named by TERM addresses its cursor.
bool addressesCursor(const char *term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

} // namespace

UnixConsole::UnixConsole()
    : UnixConsole(Terminal::openControlling(), STDOUT_FILENO, STDERR_FILENO,
                  addressesCursor(std::getenv("TERM"))) {}

UnixConsole::UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd,
                         int errorFd, bool addressable)
    : terminal_(std::move(terminal)),
      output_(outputFd, isCharacterDevice(outputFd)), errorFd_(errorFd),
      addressable_(addressable && terminal_ != nullptr),
      outputGlyphs_(::isatty(outputFd) == 1),
      errorGlyphs_(::isatty(errorFd) == 1) {
  static bool registered = false;
  if (!registered) {
    registered = std::atexit(finishActiveConsole) == 0;
    std::signal(SIGPIPE, SIG_IGN);
  }
  if (terminal_) {
    outputIsTerminal_ = terminal_->isSameDevice(outputFd);
    errorIsTerminal_ = terminal_->isSameDevice(errorFd);
  }
  frame_.reserve(4096);
  g_active = this;
}

UnixConsole::~UnixConsole() {
  finish();
  if (g_active == this)
    g_active = nullptr;
}

bool UnixConsole::showsGlyphs(Stream stream) const {
  return stream == Stream::Output ? outputGlyphs_ : errorGlyphs_;
}

void UnixConsole::finish() {
  flushScreen();
  output_.flush();
  if (terminal_)
    terminal_->restore();
}

bool UnixConsole::screen() {
  if (!terminal_)
    return false;
  if (!started_) {
    started_ = true;
    // From here to the end of the run no typed key is drawn.
    terminal_->enterRawMode();
    int columns = 80, rows = 25;
    terminal_->size(columns, rows);
    model_.reset(columns, rows, ScreenModel::UNKNOWN);
    shown_.reset(columns, rows, ScreenModel::UNKNOWN);
    model_.recordEvents(true);
  }
  return addressable_;
}

void UnixConsole::flushScreen() {
  if (!pending_)
    return;
  pending_ = false;
  frame_.clear();
  renderFrame(shown_, cursorKnown_, model_, model_.bells() - bellsSent_,
              frame_);
  bellsSent_ = model_.bells();
  if (!frame_.empty())
    terminal_->send(frame_);
  lastFrame_ = Clock::now();
  // A resized window has put the screen where the model cannot follow.
  int columns = model_.columns(), rows = model_.rows();
  terminal_->size(columns, rows);
  if (columns != model_.columns() || rows != model_.rows()) {
    model_.reset(columns, rows, ScreenModel::UNKNOWN);
    shown_.reset(columns, rows, ScreenModel::UNKNOWN);
    cursorKnown_ = false;
  }
}

void UnixConsole::drawn() {
  pending_ = true;
  if (Clock::now() - lastFrame_ >= FRAME_INTERVAL)
    flushScreen();
}

void UnixConsole::locateCursor() {
  if (cursorKnown_ && model_.exact())
    return;
  flushScreen();
  if (auto position = terminal_->cursorPosition()) {
    model_.setCursor(position->first, position->second);
    shown_.setCursor(position->first, position->second);
  }
  // Otherwise keep following the cursor from where the model has it.
  cursorKnown_ = true;
}

void UnixConsole::follow(std::string_view text) {
  // The terminal scrolls by itself here: nothing of it to repeat.
  model_.recordEvents(false);
  model_.followTerminalText(text);
  model_.recordEvents(true);
  shown_.followTerminalText(text);
  bellsSent_ = model_.bells();
  if (!model_.exact() || !cursorKnown_) {
    // Drawn from an unknown place, or characters of unknown width: the
    // cursor must be asked for, and the screen is known from the next clear
    // on.
    model_.reset(model_.columns(), model_.rows(), ScreenModel::UNKNOWN);
    shown_.reset(model_.columns(), model_.rows(), ScreenModel::UNKNOWN);
    cursorKnown_ = false;
  }
}

void UnixConsole::clearScreen() {
  if (!screen())
    return;
  model_.clear();
  cursorKnown_ = true;
  drawn();
}

int UnixConsole::cursorRow() {
  if (!screen())
    return 1;
  locateCursor();
  return model_.row();
}

void UnixConsole::moveCursor(int column, int row) {
  if (!screen())
    return;
  if (column < 1 || row < 1 || column > model_.columns() || row > model_.rows())
    return;
  if (!model_.exact())
    locateCursor();
  model_.moveCursor(column, row);
  cursorKnown_ = true;
  drawn();
}

void UnixConsole::clearToEndOfLine() {
  if (!screen())
    return;
  locateCursor();
  model_.clearToEndOfLine();
  drawn();
}

void UnixConsole::directOutput(std::string_view text) {
  if (!screen() || text.empty())
    return;
  locateCursor();
  model_.directOutput(text);
  drawn();
}

bool UnixConsole::keyWaiting() {
  if (!terminal_)
    return false;
  screen();
  flushScreen();
  return terminal_->keyWaiting();
}

int UnixConsole::readKey() {
  if (!terminal_)
    return 27;
  screen();
  flushScreen();
  return terminal_->readKey();
}

void UnixConsole::waitOneSecond() {
  if (terminal_)
    flushScreen();
  timespec left{1, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void UnixConsole::write(std::string_view text) {
  bool follows = screen() && outputIsTerminal_;
  if (follows)
    flushScreen();
  bool wasBroken = output_.broken();
  output_.write(text);
  if (follows && !wasBroken) {
    if (output_.broken())
      cursorKnown_ = false; // some of it may have been drawn
    else
      follow(withCrLf(text));
  }
}

void UnixConsole::writeError(std::string_view text) {
  // The report comes after the messages it belongs to, in a combined log too.
  output_.flush();
  bool follows = screen() && errorIsTerminal_;
  if (follows)
    flushScreen();
  if (writeAll(errorFd_, text.data(), text.size())) {
    if (follows)
      follow(withCrLf(text)); // the line discipline adds the CR
  } else if (follows) {
    cursorKnown_ = false;
  }
}

void UnixConsole::endProcess(int status) {
  finish();
  terminal_.reset();
  if (g_active == this)
    g_active = nullptr;
  std::exit(status & 0xFF);
}

} // namespace dizivav
