#pragma once

#include <cstddef>
#include <string_view>

namespace dizivav {

// Whole lines of text bound for a terminal that addresses no cursor, of
// rows rows, that no one could see once all of text is shown: [begin, end),
// empty when there are none. text is what follows bytes already on their
// way, so the line it starts in is never part of it; at least rows line
// ends (CR LF) follow end, so the screen, the cursor and its column are
// what they would have been, however wide each line. Lines and what follows
// them hold only bytes whose effect stays on their own rows: printable
// ASCII, whole UTF-8 characters, CR, bells. Bells in the lines are to be
// sent in their place.
struct UnseenLines {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t bells = 0;

  bool empty() const { return begin >= end; }
};

UnseenLines unseenLines(std::string_view text, std::size_t rows);

} // namespace dizivav
