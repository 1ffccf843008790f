#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// A list line whose fields a run reads other than as they stand: where
// (column from 1) and what, with the line that says what was meant when
// that can be told.
struct LayoutFault {
  std::size_t column = 0;
  std::string what;
};

// The first such fault of a line as a run takes it (DOS text, without its
// line feed), or none. A run reads the record number from column 1 up to
// its last digit, the attribute byte from column 5, drops column 6 as the
// separator and takes the text from column 7. It is a fault when
// - a digit of the number stands in column 5, where it is also the
//   attribute byte;
// - a character other than a blank or a tab stands between the number and
//   column 5, where a run skips it;
// - column 6 holds a character other than a blank or a tab, which a run
//   drops (with a blank attribute byte, the attribute most likely slid
//   there).
std::optional<LayoutFault> listLineLayoutFault(std::string_view line);

} // namespace dizivav
