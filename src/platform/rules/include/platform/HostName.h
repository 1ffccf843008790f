#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// How a host's names show to DOS, the same on every backend: as the DOS
// emulators show them, each character of the name (UTF-8 on every host) as
// its code page 437 byte, so that "CAFÉ" is "CAF\x90" to a DOS program and
// every reference, message and lookup agrees with what it sees. DOS
// upper-cases only the letters a to z (toUpperDos): "é" stays 0x82.

// The DOS form of a host name; empty when a character has no code page 437
// byte (or only a control byte's glyph) or the name is no UTF-8 at all:
// such a name is no DOS name, as the emulators do not show it.
std::optional<std::string> dosFromHostName(std::string_view hostName);

// The host name of a DOS name: each byte as its code page 437 character, in
// UTF-8. What a DOS program's open or create of the name reaches.
std::string hostFromDosName(std::string_view dosName);

// A command-line argument (the host's UTF-8) as the DOS program is given
// it: as a host name, but a character without a code page 437 byte becomes
// '?', which no DOS name holds, so that the argument is refused rather than
// taken for another name. ASCII control characters stay as they are.
std::string dosFromHostArgument(std::string_view argument);

} // namespace dizivav
