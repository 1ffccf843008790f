/*
 * Keeps a text screen in memory: a grid of code page 437 cells, a grid of tints beside it, and a
 * cursor counted from 1. Text arrives in two ways that differ at the right edge: directOutput
 * wraps as soon as the last column is filled, while followTerminalText, through drawCell, waits
 * for the next character. While recording is on, rows scrolled off the top and clears become
 * events, which takeEvents hands over. Once text comes that the model cannot follow, exact_ stays
 * false until reset.
 */
#include "platform/ScreenModel.h"

#include "platform/Cp437.h"

#include <algorithm>
#include <utility>

namespace dizivav {

ScreenModel::ScreenModel(int columns, int rows, Cell fill)
    : columns_(0), rows_(0) {
  reset(columns, rows, fill);
}

// At least one column and one row are kept, so the cursor always has a cell to stand on. The bell
// count and the recording switch are left alone.
void ScreenModel::reset(int columns, int rows, Cell fill) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  cells_.assign(static_cast<std::size_t>(rows_),
                Row(static_cast<std::size_t>(columns_), fill));
  tints_.assign(static_cast<std::size_t>(rows_),
                Tints(static_cast<std::size_t>(columns_), Tint::None));
  column_ = row_ = 1;
  wrapPending_ = false;
  exact_ = true;
  events_.clear();
}

void ScreenModel::setCursor(int column, int row, bool wrapPending) {
  column_ = std::clamp(column, 1, columns_);
  row_ = std::clamp(row, 1, rows_);
  // A wrap can be pending only in the last column; elsewhere the flag is dropped.
  wrapPending_ = wrapPending && column_ == columns_;
}

void ScreenModel::clear() {
  for (Row &row : cells_)
    std::fill(row.begin(), row.end(), BLANK);
  for (Tints &row : tints_)
    std::fill(row.begin(), row.end(), Tint::None);
  column_ = row_ = 1;
  wrapPending_ = false;
  // The event says only that a clear took place; the rows wiped are not kept in it.
  if (recording_)
    events_.push_back({true, {}, {}});
}

void ScreenModel::moveCursor(int column, int row) {
  // A target off the screen is ignored altogether, pending wrap included, where setCursor would
  // clamp it.
  if (column >= 1 && column <= columns_ && row >= 1 && row <= rows_) {
    column_ = column;
    row_ = row;
    wrapPending_ = false;
  }
}

// The cell under the cursor is cleared too, and the cursor stays where it is.
void ScreenModel::clearToEndOfLine() {
  Row &row = cells_[row_ - 1];
  std::fill(row.begin() + (column_ - 1), row.end(), BLANK);
  Tints &tints = tints_[row_ - 1];
  std::fill(tints.begin() + (column_ - 1), tints.end(), Tint::None);
}

void ScreenModel::scrollUp() {
  // The top row is moved out before the rotation; its emptied vector then lands at the bottom,
  // where assign gives it full width again. Cells and tints must turn together or the colours
  // would slip a row.
  if (recording_)
    events_.push_back(
        {false, std::move(cells_.front()), std::move(tints_.front())});
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().assign(static_cast<std::size_t>(columns_), BLANK);
  std::rotate(tints_.begin(), tints_.begin() + 1, tints_.end());
  tints_.back().assign(static_cast<std::size_t>(columns_), Tint::None);
}

void ScreenModel::lineDown() {
  if (row_ < rows_)
    ++row_;
  else
    scrollUp();
}

namespace {
// Only bell, backspace, line feed and carriage return act; other control bytes are drawn as
// glyphs.
bool isDrawn(unsigned char byte) {
  return byte != 7 && byte != 8 && byte != 10 && byte != 13;
}
} // namespace

void ScreenModel::directOutput(std::string_view text, Tint tint) {
  wrapPending_ = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (isDrawn(byte)) {
      // A run of drawn bytes, as far as the right edge, in one go.
      Cell *cell = cells_[row_ - 1].data() + (column_ - 1);
      // The cells from the cursor to the right edge. With 80 columns and the cursor at 79, "ABC"
      // has room for two: A and B are drawn, the cursor goes to column 1 of the next row, and C
      // follows there.
      std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
      std::size_t end = i;
      while (end < text.size() && end - i < room &&
             isDrawn(static_cast<unsigned char>(text[end])))
        *cell++ = static_cast<unsigned char>(text[end++]);
      auto from = tints_[row_ - 1].begin() + (column_ - 1);
      std::fill(from, from + static_cast<std::ptrdiff_t>(end - i), tint);
      column_ += static_cast<int>(end - i);
      if (column_ > columns_) {
        column_ = 1;
        // The wrap is immediate, so filling the last cell of the bottom row already scrolls.
        lineDown();
      }
      // The loop's own ++i then steps to end, the first byte not drawn yet.
      i = end - 1;
      continue;
    }
    switch (byte) {
    case 7:
      ++bells_;
      break;
    case 8:
      if (column_ > 1)
        --column_;
      break;
    case 10:
      lineDown();
      break;
    default: // 13
      column_ = 1;
    }
  }
}

// With 80 columns, the 80th character leaves the cursor at 80 with the wrap pending; only the 81st
// moves down, to column 1. A full bottom row thus does not scroll by itself.
void ScreenModel::drawCell(Cell cell) {
  if (wrapPending_) {
    column_ = 1;
    lineDown();
    wrapPending_ = false;
  }
  cells_[row_ - 1][column_ - 1] = cell;
  tints_[row_ - 1][column_ - 1] = Tint::None;
  if (column_ < columns_)
    ++column_;
  else
    wrapPending_ = true;
}

void ScreenModel::followTerminalText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      ++i;
      switch (byte) {
      case 7:
        ++bells_;
        break;
      case 8:
        column_ = std::max(column_ - 1, 1);
        wrapPending_ = false;
        break;
      case 9:
        // Tab stops are at 1, 9, 17 and so on: column 5 goes to 9, and 9 to 17, but never beyond
        // the last column. Nothing is erased.
        column_ = std::min((column_ - 1) / 8 * 8 + 9, columns_);
        break;
      case 10:
      case 11:
      case 12:
        lineDown();
        wrapPending_ = false;
        break;
      case 13:
        column_ = 1;
        wrapPending_ = false;
        break;
      case 0x7F:
      case 0:
        break;
      default:
        // Only the control byte itself is skipped; the bytes after it are read as ordinary text.
        exact_ = false; // a sequence this model does not follow
      }
      continue;
    }
    if (byte < 0x80) {
      drawCell(byte);
      ++i;
      continue;
    }
    // One UTF-8 character: its lead byte and the continuation bytes after.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. C3
    // A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t character = byte & (0x7F >> length);
    // Lead bytes below 0xC2 are stray continuations or overlong forms. A character cut off by the
    // end of text is invalid as well, so it must arrive whole in one call.
    bool valid = byte >= 0xC2 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      character = (character << 6) | (next & 0x3F);
    }
    int glyph = valid ? cp437FromUnicode(character) : -1;
    if (glyph < 0)
      exact_ = false;
    drawCell(glyph < 0 ? UNKNOWN : static_cast<Cell>(glyph));
    // After an invalid byte, reading resumes at the very next one.
    i += valid ? length : 1;
  }
}

// The list is left empty, so each event is handed over once.
std::vector<ScreenModel::Event> ScreenModel::takeEvents() {
  return std::exchange(events_, {});
}

} // namespace dizivav
