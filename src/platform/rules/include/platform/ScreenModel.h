#pragma once

#include "platform/Tint.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dizivav {

// A text screen and its cursor, columns and rows counting from 1, as the
// console's operations leave it: the fake's screen, and the real console's
// knowledge of its terminal, which lets it draw without asking the terminal
// where its cursor is.
class ScreenModel {
public:
  // A code page 437 byte, or UNKNOWN for a cell whose contents the model
  // cannot know (the screen before it was first cleared).
  using Cell = std::uint16_t;
  static constexpr Cell UNKNOWN = 0x100;
  static constexpr Cell BLANK = ' ';
  using Row = std::vector<Cell>;
  // Each cell's colour, beside its row: None but where directOutput drew in
  // a tint.
  using Tints = std::vector<Tint>;

  // What happened to the whole screen, in order, for a renderer that must
  // repeat it: the screen was cleared, or scrolled up one row, losing row.
  struct Event {
    bool clear = false;
    Row lostRow;
    Tints lostTints;
  };

  ScreenModel(int columns, int rows, Cell fill = BLANK);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int column() const { return column_; }
  int row() const { return row_; }
  const Row &cells(int row) const { return cells_[row - 1]; }
  Row &cells(int row) { return cells_[row - 1]; }
  const Tints &tints(int row) const { return tints_[row - 1]; }
  Tints &tints(int row) { return tints_[row - 1]; }
  int bells() const { return bells_; }
  // Set by a character drawn in the last column by a terminal that defers
  // the wrap until the next character (followTerminalText).
  bool wrapPending() const { return wrapPending_; }
  // False once text of unknown width was followed: the cursor column (and
  // so the rest of the screen) may be off.
  bool exact() const { return exact_; }

  // --- The console operations, by the DOS rules --------------------------
  // Blanks the screen; the cursor goes to column 1, row 1.
  void clear();
  // A position off the screen is ignored.
  void moveCursor(int column, int row);
  // Blanks from the cursor to the right edge; the cursor stays.
  void clearToEndOfLine();
  // Bell counts, backspace stops at column 1, line feed goes one row down
  // in the same column, carriage return goes to column 1, every other byte
  // is drawn, in tint; the text wraps at once after the last column and
  // scrolls below the last row.
  void directOutput(std::string_view text, Tint tint = Tint::None);

  // --- What a VT terminal does with text it draws itself -----------------
  // Message text as the terminal receives it (UTF-8, line feeds as CR LF):
  // a character in the last column leaves the cursor there until the next
  // character wraps; code page 437 glyphs become their bytes; any other
  // character is drawn as UNKNOWN and makes the model inexact.
  void followTerminalText(std::string_view text);

  // Starts over with every cell fill and the cursor at column 1, row 1;
  // exact again.
  void reset(int columns, int rows, Cell fill);
  // wrapPending only in the last column.
  void setCursor(int column, int row, bool wrapPending = false);
  // Scrolls the screen up one row.
  void scrollUp();

  // Events are kept only while recording.
  void recordEvents(bool on) { recording_ = on; }
  std::vector<Event> takeEvents();

private:
  void lineDown();
  void drawCell(Cell cell);

  int columns_;
  int rows_;
  std::vector<Row> cells_;
  std::vector<Tints> tints_;
  int column_ = 1;
  int row_ = 1;
  int bells_ = 0;
  bool wrapPending_ = false;
  bool exact_ = true;
  bool recording_ = false;
  std::vector<Event> events_;
};

} // namespace dizivav
