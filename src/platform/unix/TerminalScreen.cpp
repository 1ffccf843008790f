#include "platform/unix/TerminalScreen.h"

#include "platform/unix/ScreenRendering.h"

#include <cerrno>
#include <ctime>

namespace dizivav {

TerminalScreen::TerminalScreen(std::unique_ptr<Terminal> terminal,
                               bool addressable)
    : terminal_(std::move(terminal)),
      addressable_(addressable && terminal_ != nullptr) {
  frame_.reserve(4096);
}

void TerminalScreen::start(int &columns, int &rows) {
  terminal_->enterRawMode();
  terminal_->size(columns, rows);
}

void TerminalScreen::render(ScreenModel &shown, bool cursorKnown,
                            ScreenModel &model, int bells) {
  renderFrame(shown, cursorKnown, model, bells, frame_);
}

// Each line feed goes as CR and index (ESC D), which a VT terminal takes
// for CR LF: the line discipline hands a line feed on by itself, one write
// of its own a line, and a burst of messages would cost that many.
void TerminalScreen::message(std::string_view text, Stream) {
  for (char c : text) {
    if (c == '\n')
      frame_ += "\r\x1b"
                "D";
    else
      frame_ += c;
  }
}

void TerminalScreen::tintedMessage(std::string_view text, Stream stream,
                                   Tint tint) {
  // Red and green, ended before the line feed: a line scrolled in takes
  // no colour of its own.
  std::string_view line = text.substr(0, text.find_last_not_of('\n') + 1);
  frame_ += tint == Tint::Removed ? "\x1b[31m" : "\x1b[32m";
  message(line, stream);
  frame_ += "\x1b[m";
  message(text.substr(line.size()), stream);
}

bool TerminalScreen::send() {
  bool sent = true;
  // After a refusal later frames and messages are dropped.
  if (!frame_.empty() && terminal_ && !refused_)
    sent = !(refused_ = !terminal_->send(frame_));
  frame_.clear();
  return sent;
}

bool TerminalScreen::resized(int &columns, int &rows) {
  int nowColumns = columns, nowRows = rows;
  terminal_->size(nowColumns, nowRows);
  if (nowColumns == columns && nowRows == rows)
    return false;
  columns = nowColumns;
  rows = nowRows;
  return true;
}

std::optional<std::pair<int, int>> TerminalScreen::cursor() {
  return terminal_->cursorPosition();
}

void TerminalScreen::restore() {
  if (terminal_)
    terminal_->restore();
}

void TerminalScreen::waitOneSecond() {
  timespec left{1, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

} // namespace dizivav
