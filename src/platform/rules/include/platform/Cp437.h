#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dizivav {

// The Unicode character that code page 437 shows for byte: 0x00-0x1F and
// 0x7F are their graphic glyphs (0x00 a blank, 0x01 U+263A ...), never
// control characters.
char32_t cp437ToUnicode(unsigned char byte);

// Appends the UTF-8 form of the glyph of byte.
void appendCp437Glyph(std::string &out, unsigned char byte);

// Appends the UTF-8 form of a Unicode character.
void appendUtf8(std::string &out, char32_t character);

// The byte whose glyph is character, or -1 when code page 437 has none.
int cp437FromUnicode(char32_t character);

// The length of the valid UTF-8 sequence at the start of text (not empty)
// and its character, or 0 when it is none (overlong forms and surrogates
// included).
std::size_t utf8Sequence(std::string_view text, char32_t &character);

} // namespace dizivav
