#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dizivav {

// A list file is DOS text, byte for byte, unless it begins with the UTF-8
// byte order mark: then it is UTF-8, and each character stands for its code
// page 437 byte.
enum class ListEncoding { Dos, Utf8 };

inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Where UTF-8 text has no DOS form: the character's position (from 1) and
// the character, or the bytes of a sequence that is no UTF-8.
struct NoDosForm {
  std::size_t position = 0;
  char32_t character = 0; // 0 for bytes that are no UTF-8
  std::string bytes;
};

// UTF-8 text as DOS text: ASCII as itself, every other character as the
// code page 437 byte whose glyph it is. False, with where it failed, when a
// character has no such byte.
bool dosFromUtf8(std::string_view utf8, std::string &dos, NoDosForm &missing);

// DOS text as UTF-8: printable ASCII as itself, every other byte as its code
// page 437 glyph, so that dosFromUtf8 gives each byte back (the zero byte,
// whose glyph is a blank, aside).
std::string utf8FromDos(std::string_view dos);

// True when text holds UTF-8 sequences and no byte above 0x7F outside one:
// DOS text that was most likely written as UTF-8.
bool looksLikeUtf8(std::string_view text);

// "U+00E9 é" for a character, "byte 0xC3" for bytes that are no UTF-8.
std::string describeNoDosForm(const NoDosForm &missing);

} // namespace dizivav
