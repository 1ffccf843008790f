#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Every character of UTF-8 text without a DOS form, in order; dos holds the
// text with "?" for each of them, so that the rest can still be read.
std::vector<NoDosForm> noDosForms(std::string_view utf8, std::string &dos);

// A list file that an editor saved as UTF-16, told by its byte order mark
// or, without one, by its first line's zero bytes on every other position.
struct Utf16Form {
  bool bigEndian = false;
  bool marked = false;
};
std::optional<Utf16Form> utf16Form(std::string_view firstLine);

// The position (from 0) of the first byte of a DOS line that reads as a
// Latin-1 letter inside a word, where code page 437 has a box-drawing
// piece, a Greek letter or a sign that no word holds (its sharp s and micro
// sign aside): in a line that is no UTF-8, the mark of a file written in
// Latin-1.
std::optional<std::size_t> latin1Letter(std::string_view line);

// "U+00E9 é" for a character, "byte 0xC3" for bytes that are no UTF-8.
std::string describeNoDosForm(const NoDosForm &missing);

} // namespace dizivav
