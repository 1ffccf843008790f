#pragma once

#include "bufferedfile/BufferedFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dizivav {

// Positions of a list line, counting from 0: record number from the start,
// attribute byte, separator, then the text.
inline constexpr std::size_t ATTRIBUTE_POSITION = 4;
inline constexpr std::size_t TEXT_POSITION = 6;
// What one line read takes; a run reads no more of a line.
inline constexpr std::size_t LIST_LINE_READ =
    BufferedFile::LINE_BUFFER_SIZE - 1;

// The fields of one list line (without its line feed).
struct ListLine {
  std::int64_t number = 0;
  // False when the line ends before position 5.
  bool holdsAttribute = false;
  char attribute = ' ';
  // From position 7 to the end, not yet cut to the record's width.
  std::string_view text;
};
ListLine parseListLine(std::string_view fields);

// The part of a whole line in DOS text (without its line feed) that a run
// takes: its first read, up to a zero byte. A UTF-8 line's characters,
// once they are DOS text, count alike.
std::string_view asARunReads(std::string_view line);

} // namespace dizivav
