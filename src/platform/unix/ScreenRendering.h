#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// The cursor and the size of the screen, columns and rows counting from 1.
struct ScreenCursor {
  int column = 1;
  int row = 1;
  int width = 80;
  int height = 25;
};

// The VT/ANSI bytes that draw text as the console's direct output does, from
// the cursor given, which the call moves on: bell sounds, backspace stops at
// column 1, line feed goes one row down in the same column (ESC D, which
// scrolls at the bottom), carriage return goes to column 1, and every other
// byte is drawn as its code page 437 glyph in UTF-8. Drawing in the last
// column wraps at once to column 1 of the next row (CR ESC D): a VT
// terminal would defer that wrap until the next character.
std::string renderDirectOutput(std::string_view text, ScreenCursor &cursor);

// Follows the cursor over message text the terminal draws itself (line
// feeds arrive as CR LF): a guess, used only when the terminal does not
// report its cursor position.
void followMessageText(std::string_view text, ScreenCursor &cursor);

} // namespace dizivav
