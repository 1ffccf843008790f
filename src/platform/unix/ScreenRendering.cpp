#include "platform/unix/ScreenRendering.h"

#include "platform/unix/Cp437.h"

#include <algorithm>

namespace dizivav {

namespace {

// Down one row in the same column, scrolling at the bottom.
constexpr std::string_view INDEX = "\033D";

void clamp(ScreenCursor &c) {
  c.width = std::max(c.width, 1);
  c.height = std::max(c.height, 1);
  c.column = std::clamp(c.column, 1, c.width);
  c.row = std::clamp(c.row, 1, c.height);
}

void down(ScreenCursor &c) { c.row = std::min(c.row + 1, c.height); }

} // namespace

std::string renderDirectOutput(std::string_view text, ScreenCursor &cursor) {
  clamp(cursor);
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
    case 7:
      out += '\a';
      break;
    case 8:
      if (cursor.column > 1) {
        out += '\b';
        --cursor.column;
      }
      break;
    case 10:
      out += INDEX;
      down(cursor);
      break;
    case 13:
      out += '\r';
      cursor.column = 1;
      break;
    default:
      appendCp437Glyph(out, byte);
      if (++cursor.column > cursor.width) {
        out += '\r';
        out += INDEX;
        cursor.column = 1;
        down(cursor);
      }
    }
  }
  return out;
}

void followMessageText(std::string_view text, ScreenCursor &cursor) {
  clamp(cursor);
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte == '\n') {
      cursor.column = 1;
      down(cursor);
    } else if (byte == '\r') {
      cursor.column = 1;
    } else if (byte == 8) {
      cursor.column = std::max(cursor.column - 1, 1);
    } else if (byte == '\t') {
      cursor.column = std::min((cursor.column - 1) / 8 * 8 + 9, cursor.width);
    } else if (byte >= 0x20 && (byte & 0xC0) != 0x80 && byte != 0x7F) {
      if (++cursor.column > cursor.width) {
        cursor.column = 1;
        down(cursor);
      }
    }
  }
}

} // namespace dizivav
