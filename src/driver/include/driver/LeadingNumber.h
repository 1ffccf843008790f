#pragma once

#include <cstdint>
#include <string_view>

namespace dizivav {

// The record number at the start of text: blanks, tabs and the control
// characters 10 to 13 skipped, one optional sign, then decimal digits up to
// the first other character; 0 without digits. The value is kept as read
// (saturating far outside any record range) so that a caller can refuse it
// rather than wrap it onto another record.
std::int64_t leadingNumber(std::string_view text);

} // namespace dizivav
