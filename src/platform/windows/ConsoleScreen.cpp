#include "platform/windows/ConsoleScreen.h"

#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/windows/ConsoleKeys.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dizivav {

namespace {

HANDLE openConsole(const wchar_t *name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

wchar_t glyphOf(ScreenModel::Cell cell) {
  // Every glyph of code page 437 lies in the Basic Multilingual Plane.
  return static_cast<wchar_t>(cp437ToUnicode(static_cast<unsigned char>(cell)));
}

} // namespace

std::unique_ptr<ConsoleScreen> ConsoleScreen::openAttached() {
  HANDLE input = openConsole(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE)
    return nullptr;
  HANDLE output = openConsole(L"CONOUT$");
  if (output == INVALID_HANDLE_VALUE || !isConsoleOutput(output)) {
    CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE)
      CloseHandle(output);
    return nullptr;
  }
  return std::make_unique<ConsoleScreen>(input, output);
}

ConsoleScreen::ConsoleScreen(HANDLE input, HANDLE output)
    : input_(input), output_(output) {}

ConsoleScreen::~ConsoleScreen() {
  restore();
  CloseHandle(input_);
  CloseHandle(output_);
}

bool ConsoleScreen::isConsoleOutput(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleScreenBufferInfo(handle, &info) != 0;
}

bool ConsoleScreen::measure(int &columns, int &rows, bool anchor) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info))
    return false;
  if (!attributesKnown_) {
    attributes_ = info.wAttributes;
    attributesKnown_ = true;
  }
  bufferWidth_ = info.dwSize.X;
  bufferHeight_ = info.dwSize.Y;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (anchor) {
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    columns_ = columns;
    rows_ = rows;
  }
  return columns > 0 && rows > 0;
}

void ConsoleScreen::cursor(int &column, int &row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info))
    return;
  column = std::clamp(info.dwCursorPosition.X - left_ + 1, 1, columns_);
  row = std::clamp(info.dwCursorPosition.Y - top_ + 1, 1, rows_);
}

COORD ConsoleScreen::at(int column, int row) const {
  return {static_cast<SHORT>(left_ + column - 1),
          static_cast<SHORT>(top_ + row - 1)};
}

void ConsoleScreen::fillRow(int row) {
  DWORD done = 0;
  auto length = static_cast<DWORD>(columns_);
  FillConsoleOutputCharacterW(output_, L' ', length, at(1, row), &done);
  FillConsoleOutputAttribute(output_, attributes_, length, at(1, row), &done);
}

void ConsoleScreen::scrollUp(int columns, int rows) {
  // With room below the window, the window moves down a row and its top
  // row stays in the history, as when the console scrolls by itself.
  if (top_ + rows < bufferHeight_) {
    SMALL_RECT window{left_, static_cast<SHORT>(top_ + 1),
                      static_cast<SHORT>(left_ + columns - 1),
                      static_cast<SHORT>(top_ + rows)};
    if (SetConsoleWindowInfo(output_, TRUE, &window)) {
      ++top_;
      fillRow(rows);
      return;
    }
  }
  // Otherwise the whole buffer moves up, losing its top row.
  SMALL_RECT all{0, 1, static_cast<SHORT>(bufferWidth_ - 1),
                 static_cast<SHORT>(bufferHeight_ - 1)};
  CHAR_INFO blank;
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = attributes_;
  ScrollConsoleScreenBufferW(output_, &all, nullptr, COORD{0, 0}, &blank);
  fillRow(rows);
}

WORD ConsoleScreen::attributeOf(Tint tint) const {
  // The normal background and brightness, in red or green.
  auto others = static_cast<WORD>(
      attributes_ & ~(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE));
  switch (tint) {
  case Tint::Removed:
    return static_cast<WORD>(others | FOREGROUND_RED);
  case Tint::Added:
    return static_cast<WORD>(others | FOREGROUND_GREEN);
  default:
    return attributes_;
  }
}

void ConsoleScreen::drawRow(ScreenModel::Row &have,
                            ScreenModel::Tints &haveTints,
                            const ScreenModel::Row &want,
                            const ScreenModel::Tints &wantTints, int row) {
  int columns = static_cast<int>(want.size());
  auto differs = [&](int i) {
    return want[i] != ScreenModel::UNKNOWN &&
           (want[i] != have[i] || wantTints[i] != haveTints[i]);
  };
  std::wstring run;
  std::vector<WORD> attributes;
  for (int i = 0; i < columns;) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    // A run of known cells that differ, drawn in one call; their colours
    // in a second where a colour changes or a cell's was not known.
    int start = i;
    run.clear();
    attributes.clear();
    bool colour = false;
    while (i < columns && differs(i)) {
      run += glyphOf(want[i]);
      attributes.push_back(attributeOf(wantTints[i]));
      colour = colour || wantTints[i] != haveTints[i] ||
               have[i] == ScreenModel::UNKNOWN;
      have[i] = want[i];
      haveTints[i] = wantTints[i];
      ++i;
    }
    DWORD done = 0;
    WriteConsoleOutputCharacterW(output_, run.data(),
                                 static_cast<DWORD>(run.size()),
                                 at(start + 1, row), &done);
    if (colour)
      WriteConsoleOutputAttribute(output_, attributes.data(),
                                  static_cast<DWORD>(attributes.size()),
                                  at(start + 1, row), &done);
  }
}

void ConsoleScreen::render(ScreenModel &shown, ScreenModel &model, int bells) {
  columns_ = model.columns();
  rows_ = model.rows();
  for (ScreenModel::Event &event : model.takeEvents()) {
    if (event.clear) {
      for (int row = 1; row <= rows_; ++row)
        fillRow(row);
      shown.reset(columns_, rows_, ScreenModel::BLANK);
      continue;
    }
    // The row that goes is drawn first, so that the history keeps it.
    drawRow(shown.cells(1), shown.tints(1), event.lostRow, event.lostTints, 1);
    scrollUp(columns_, rows_);
    shown.scrollUp();
  }
  for (int row = 1; row <= rows_; ++row)
    drawRow(shown.cells(row), shown.tints(row), model.cells(row),
            model.tints(row), row);
  if (bells > 0) {
    std::wstring rings(static_cast<std::size_t>(bells), L'\a');
    DWORD done = 0;
    WriteConsoleW(output_, rings.data(), static_cast<DWORD>(rings.size()),
                  &done, nullptr);
  }
  SetConsoleCursorPosition(output_, at(model.column(), model.row()));
  shown.setCursor(model.column(), model.row());
}

void ConsoleScreen::enterRawMode() {
  if (raw_)
    return;
  if (!GetConsoleMode(input_, &savedInputMode_) ||
      !GetConsoleMode(output_, &savedOutputMode_))
    return;
  // No line editing, echo, mouse or window events; Ctrl-C stays the
  // interrupt. Output: a bell rings rather than being drawn.
  SetConsoleMode(input_, ENABLE_PROCESSED_INPUT);
  SetConsoleMode(output_, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  raw_ = true;
}

void ConsoleScreen::restore() {
  if (!raw_)
    return;
  SetConsoleMode(input_, savedInputMode_);
  SetConsoleMode(output_, savedOutputMode_);
  raw_ = false;
}

void ConsoleScreen::take(const INPUT_RECORD &record) {
  if (record.EventType != KEY_EVENT)
    return;
  for (int code : dosKeyCodes(record.Event.KeyEvent))
    keys_.push_back(code);
}

bool ConsoleScreen::keyWaiting() {
  while (keys_.empty() && !inputGone_) {
    // A wait on the input is what makes Wine's console on a terminal take
    // in what was typed there; its count of events alone never grows.
    WaitForSingleObject(input_, 0);
    DWORD events = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &events) || events == 0)
      return false;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &read) || read == 0) {
      inputGone_ = true;
      break;
    }
    take(record);
  }
  return !keys_.empty();
}

int ConsoleScreen::readKey() {
  while (keys_.empty()) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (inputGone_ || !ReadConsoleInputW(input_, &record, 1, &read) ||
        read == 0) {
      inputGone_ = true;
      return KEY_ESC;
    }
    take(record);
  }
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

} // namespace dizivav
