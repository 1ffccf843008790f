#include "platform/unix/TerminalScreen.h"

#include "platform/unix/ScreenRendering.h"

#include <cerrno>
#include <ctime>
#include <string>

namespace dizivav {

TerminalScreen::TerminalScreen(std::unique_ptr<Terminal> terminal,
                               bool addressable)
    : terminal_(std::move(terminal)),
      addressable_(addressable && terminal_ != nullptr),
      writer_(terminal_ ? terminal_->fd() : -1) {
  frame_.reserve(4096);
}

void TerminalScreen::close() {
  drain();
  writer_.stop();
  terminal_.reset();
}

void TerminalScreen::noteRefusal() {
  if (writer_.refused() && !refused_) {
    refused_ = true;
    terminal_->refusedWith(writer_.error());
  }
}

void TerminalScreen::drain() {
  if (!terminal_)
    return;
  writer_.drain();
  noteRefusal();
}

bool TerminalScreen::keyWaiting() {
  drain();
  return terminal_->keyWaiting();
}

int TerminalScreen::readKey() {
  drain();
  return terminal_->readKey();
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
  if (!frame_.empty() && terminal_ && !refused_) {
    std::size_t taken = writer_.take(frame_.data(), frame_.size(), false);
    noteRefusal();
    sent = !refused_;
    if (taken < frame_.size() && sent) {
      // Cut short by an ending signal, whose ending writes the rest.
      frame_.erase(0, taken);
      return true;
    }
  }
  frame_.clear();
  return sent;
}

bool TerminalScreen::redraw(ScreenModel &shown, ScreenModel &model, int bells) {
  if (!terminal_)
    return false;
  // From the last row, each index scrolls a row away (into the terminal's
  // scrollback, as the lines would have gone).
  int rows = model.rows();
  frame_.clear();
  frame_ += "\x1b[";
  frame_ += std::to_string(rows);
  frame_ += ";1H";
  for (int row = 0; row < rows; ++row)
    frame_ += "\x1b"
              "D";
  shown.reset(model.columns(), rows, ScreenModel::BLANK);
  shown.setCursor(1, rows);
  renderFrame(shown, true, model, bells, frame_);
  return true;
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
  drain(); // the answer is about everything drawn so far
  return terminal_->cursorPosition();
}

void TerminalScreen::restore() {
  drain();
  if (terminal_)
    terminal_->restore();
}

void TerminalScreen::waitOneSecond() {
  drain();
  timespec left{1, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

} // namespace dizivav
