#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// Text that comes from data (names, list lines, records, the host's own
// names and environment) as the program shows it, so that no byte of it can
// drive a terminal or a log read with cat: the control bytes below 0x20 and
// 0x7F become "?".

// DOS text. With glyphs (a terminal that draws UTF-8) the bytes 0x80 to
// 0xFF become their code page 437 glyphs; otherwise they stay as they are.
std::string printableDosText(std::string_view text, bool glyphs);
// The same, appended to shown: no string of its own.
void appendPrintableDosText(std::string &shown, std::string_view text,
                            bool glyphs);

// The host's own UTF-8 text (a host file name, an environment value):
// invalid sequences become U+FFFD, and the C1 controls U+0080 to U+009F
// become "?" like the others.
std::string printableHostText(std::string_view text);

} // namespace dizivav
