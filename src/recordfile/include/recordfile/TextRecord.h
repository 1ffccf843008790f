#pragma once

#include <cstddef>

namespace dizivav {

// The text file is a flat sequence of these, with no header: record n
// occupies bytes n * 80 to n * 80 + 79.
inline constexpr std::size_t RECORD_SIZE = 80;
// Attribute byte first, then the text, padded with spaces, no terminator.
inline constexpr std::size_t RECORD_TEXT_WIDTH = 79;

} // namespace dizivav
