#include "platform/fake/FakeConsole.h"

#include "platform/TextMode.h"

#include <algorithm>
#include <stdexcept>

namespace dizivav {

void FakeConsole::pressKey(int key, int atSecond) {
  machine_.keys.push_back({key, atSecond});
}

void FakeConsole::setCursor(int column, int row) {
  machine_.cells.setCursor(column, row);
  forgetCursor();
}

std::string FakeConsole::screenRow(int row) const {
  if (row < 1 || row > ROWS)
    throw std::out_of_range("screenRow " + std::to_string(row));
  const ScreenModel::Row &cells = machine_.cells.cells(row);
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

void FakeConsole::endProcess(int status) {
  finish();
  if (onEnd_)
    onEnd_();
  throw ProgramEnded{status & 0xFF};
}

// Cells are known from the start (blank), so the model is the screen.
void FakeConsole::Machine::render(ScreenModel &shown, bool, ScreenModel &model,
                                  int) {
  model.takeEvents();
  cells = model;
  shown = model;
}

void FakeConsole::Machine::message(std::string_view text, Stream stream) {
  if (stream == Stream::Output)
    stdoutBytes += withCrLf(text);
  else
    stderrBytes += text;
}

bool FakeConsole::Machine::keyWaiting() {
  return !keys.empty() && keys.front().atSecond <= seconds;
}

int FakeConsole::Machine::readKey() {
  if (keys.empty())
    throw std::logic_error("readKey with no key scripted");
  ScheduledKey next = keys.front();
  keys.pop_front();
  seconds = std::max(seconds, next.atSecond);
  return next.key;
}

void FakeConsole::Machine::write(std::string_view text) {
  collectMessage(pendingStdout, text, [this] { flush(); });
}

void FakeConsole::Machine::flush() {
  stdoutBytes += pendingStdout;
  pendingStdout.clear();
}

bool FakeConsole::Machine::writeError(std::string_view text) {
  stderrBytes += text;
  return true;
}

} // namespace dizivav
