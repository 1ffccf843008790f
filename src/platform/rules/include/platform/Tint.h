#pragma once

namespace dizivav {

// The colour a line of data asks for where a screen shows colour, as diff
// --color=auto shows its lines: what goes and what comes. None is the
// screen's normal colours.
enum class Tint : unsigned char { None, Removed, Added };

} // namespace dizivav
