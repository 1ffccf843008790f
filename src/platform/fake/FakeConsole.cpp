#include "platform/fake/FakeConsole.h"

#include "platform/TextMode.h"

#include <algorithm>
#include <stdexcept>

namespace dizivav {

void FakeConsole::pressKey(int key, int atSecond) {
  keys_.push_back({key, atSecond});
}

void FakeConsole::setCursor(int column, int row) {
  screen_.setCursor(column, row);
}

std::string FakeConsole::screenRow(int row) const {
  if (row < 1 || row > ROWS)
    throw std::out_of_range("screenRow " + std::to_string(row));
  const ScreenModel::Row &cells = screen_.cells(row);
  std::string text(cells.begin(), cells.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string FakeConsole::screen() const {
  std::string text;
  for (int row = 1; row <= ROWS; ++row)
    text += screenRow(row) + "\n";
  return text;
}

void FakeConsole::clearScreen() { screen_.clear(); }

int FakeConsole::cursorRow() { return screen_.row(); }

void FakeConsole::moveCursor(int column, int row) {
  screen_.moveCursor(column, row);
}

void FakeConsole::clearToEndOfLine() { screen_.clearToEndOfLine(); }

void FakeConsole::directOutput(std::string_view text) {
  screen_.directOutput(text);
}

bool FakeConsole::keyWaiting() {
  return !keys_.empty() && keys_.front().atSecond <= seconds_;
}

int FakeConsole::readKey() {
  if (keys_.empty())
    throw std::logic_error("readKey with no key scripted");
  ScheduledKey next = keys_.front();
  keys_.pop_front();
  seconds_ = std::max(seconds_, next.atSecond);
  return next.key;
}

void FakeConsole::waitOneSecond() { ++seconds_; }

void FakeConsole::write(std::string_view text) {
  if (outputIsDevice_) {
    std::string device = withCrLf(text);
    stdout_ += device;
    directOutput(device);
    return;
  }
  collectMessage(pendingStdout_, text, [this] { flushStdout(); });
}

void FakeConsole::flushStdout() {
  stdout_ += pendingStdout_;
  pendingStdout_.clear();
}

void FakeConsole::writeError(std::string_view text) {
  stderr_ += text;
  screen_.directOutput(withCrLf(text));
}

void FakeConsole::endProcess(int status) {
  flushStdout();
  if (onEnd_)
    onEnd_();
  throw ProgramEnded{status & 0xFF};
}

} // namespace dizivav
