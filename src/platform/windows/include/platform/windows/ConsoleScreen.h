#pragma once

#include "platform/ScreenModel.h"

#include <deque>
#include <memory>
#include <windows.h>

namespace dizivav {

// The console window, through the Win32 console API's cells rather than
// escape sequences, which Windows 10 and 11 and Wine all draw alike: the
// screen is the window on the console's screen buffer, anchored where the
// window stands when the run first looks, and moved along as the screen
// scrolls. Cells are drawn as their code page 437 glyphs, whatever the
// console's code page, in the console's attributes at the first look, or
// those with a red or green foreground for a tinted cell. Keys come from the
// input's key events. The input goes without line editing or echo from the
// first drawing or key on, with Ctrl-C still an interrupt, and gets its mode
// back at restore.
class ConsoleScreen {
public:
  // The console of the process (CONIN$ and CONOUT$), whatever the standard
  // streams are; null without one.
  static std::unique_ptr<ConsoleScreen> openAttached();

  // Takes both handles.
  ConsoleScreen(HANDLE input, HANDLE output);
  ~ConsoleScreen();
  ConsoleScreen(const ConsoleScreen &) = delete;
  ConsoleScreen &operator=(const ConsoleScreen &) = delete;

  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }

  // The window's size; with anchor, row 1 is from now on the window's top
  // row. False when the console cannot tell (the caller keeps 80 x 25).
  bool measure(int &columns, int &rows, bool anchor);
  // The console's cursor on the anchored screen, kept inside it.
  void cursor(int &column, int &row);

  // Brings the console from what shown holds to what model holds: the
  // model's clears and scrolls in their order (a scroll takes the top row
  // into the history above the window, where the buffer has one), the cells
  // that differ in glyph or tint, bells, the cursor. Afterwards shown equals
  // model.
  void render(ScreenModel &shown, ScreenModel &model, int bells);

  void enterRawMode();
  void restore();

  bool keyWaiting();
  // Blocks for the next key; 27 (ESC) once the console input is gone.
  int readKey();

  // True when handle is a console screen buffer.
  static bool isConsoleOutput(HANDLE handle);

private:
  void take(const INPUT_RECORD &record);
  void drawRow(ScreenModel::Row &have, ScreenModel::Tints &haveTints,
               const ScreenModel::Row &want,
               const ScreenModel::Tints &wantTints, int row);
  // A cell's attributes in tint: the normal ones, or their foreground red
  // or green.
  WORD attributeOf(Tint tint) const;
  void fillRow(int row);
  void scrollUp(int columns, int rows);
  COORD at(int column, int row) const;

  HANDLE input_;
  HANDLE output_;
  DWORD savedInputMode_ = 0;
  DWORD savedOutputMode_ = 0;
  bool raw_ = false;
  bool inputGone_ = false;
  std::deque<int> keys_;
  // Where row 1, column 1 is in the buffer, the buffer's size and the
  // attributes of a blank.
  SHORT left_ = 0;
  SHORT top_ = 0;
  SHORT bufferWidth_ = 80;
  SHORT bufferHeight_ = 25;
  int columns_ = 80;
  int rows_ = 25;
  WORD attributes_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  bool attributesKnown_ = false;
};

} // namespace dizivav
