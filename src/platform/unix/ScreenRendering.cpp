#include "platform/unix/ScreenRendering.h"

#include "platform/Cp437.h"

#include <string>

namespace dizivav {

namespace {

using Cell = ScreenModel::Cell;
using Row = ScreenModel::Row;

// Writes to the terminal and follows its cursor; 0 while it is unknown,
// which it is after a character in the last column (the terminal defers
// that wrap).
struct Writer {
  std::string &out;
  int columns;
  int rows;
  int column = 0;
  int row = 0;

  void moveTo(int toColumn, int toRow) {
    if (toRow == row && toColumn == column)
      return;
    if (toRow == row && toColumn == 1 && column != 0) {
      out += '\r';
    } else {
      out += "\x1b[";
      out += std::to_string(toRow);
      out += ';';
      out += std::to_string(toColumn);
      out += 'H';
    }
    column = toColumn;
    row = toRow;
  }

  void draw(Cell cell) {
    appendCp437Glyph(out, static_cast<unsigned char>(cell));
    column = column < columns ? column + 1 : 0;
  }
};

bool same(Cell want, Cell have) {
  return want == ScreenModel::UNKNOWN || want == have;
}

// Draws what differs between the terminal's row `have` and `want`, then
// takes want's known cells into have.
void drawRow(Writer &w, Row &have, const Row &want, int row) {
  int columns = static_cast<int>(want.size());
  int first = 0;
  while (first < columns && same(want[first], have[first]))
    ++first;
  if (first == columns)
    return;
  int last = columns - 1;
  while (same(want[last], have[last]))
    --last;
  // From blankFrom on, want is blank: one erase to the end of the row
  // instead of drawing blanks, when it reaches the last difference.
  int blankFrom = columns;
  while (blankFrom > first && want[blankFrom - 1] == ScreenModel::BLANK)
    --blankFrom;
  bool erase = blankFrom <= last;
  int end = erase ? blankFrom : last + 1;
  for (int i = first; i < end; ++i) {
    if (same(want[i], have[i]))
      continue;
    w.moveTo(i + 1, row);
    w.draw(want[i]);
    have[i] = want[i];
  }
  if (erase) {
    w.moveTo(blankFrom + 1, row);
    w.out += "\x1b[K";
    for (int i = blankFrom; i < columns; ++i)
      have[i] = ScreenModel::BLANK;
  }
}

} // namespace

void renderFrame(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
                 int bells, std::string &out) {
  Writer w{out, shown.columns(), shown.rows()};
  // A terminal waiting to wrap would wrap before the next character drawn.
  if (cursorKnown && !shown.wrapPending()) {
    w.column = shown.column();
    w.row = shown.row();
  }
  std::size_t start = out.size();
  for (ScreenModel::Event &event : model.takeEvents()) {
    if (event.clear) {
      out += "\x1b[H\x1b[2J";
      shown.reset(shown.columns(), shown.rows(), ScreenModel::BLANK);
      w.column = w.row = 1;
      continue;
    }
    drawRow(w, shown.cells(1), event.lostRow, 1);
    if (w.row != w.rows || w.column == 0)
      w.moveTo(w.column == 0 ? 1 : w.column, w.rows);
    out += "\x1b"
           "D"; // down a row, scrolling at the bottom
    shown.scrollUp();
  }
  for (int row = 1; row <= model.rows(); ++row)
    drawRow(w, shown.cells(row), model.cells(row), row);
  out.append(static_cast<std::size_t>(bells), '\a');

  int column = model.column();
  int row = model.row();
  bool wrapPending = model.wrapPending();
  if (wrapPending && out.size() > start) {
    // The terminal waits to wrap after the last column: draw that cell
    // again so that the next character wraps there as well.
    Cell last = model.cells(row)[column - 1];
    w.moveTo(column, row);
    if (last != ScreenModel::UNKNOWN)
      w.draw(last);
    else
      wrapPending = false;
  } else if (!(wrapPending && shown.wrapPending())) {
    w.moveTo(column, row);
    wrapPending = false;
  }
  shown.setCursor(column, row, wrapPending);
}

} // namespace dizivav
