#include "platform/PrintableText.h"

#include "platform/Cp437.h"

namespace dizivav {

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The length of the valid UTF-8 sequence at the start of text and its
// character, or 0 when it is none (overlong forms and surrogates included).
std::size_t utf8Sequence(std::string_view text, char32_t &character) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC2   ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
  if (length == 0 || text.size() < length)
    return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    return 0;
  character = c;
  return length;
}

} // namespace

std::string printableDosText(std::string_view text, bool glyphs) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (isControl(byte))
      shown += '?';
    else if (glyphs && byte >= 0x80)
      appendCp437Glyph(shown, byte);
    else
      shown += c;
  }
  return shown;
}

std::string printableHostText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
      shown += isControl(byte) ? '?' : text[0];
      text.remove_prefix(1);
      continue;
    }
    char32_t character = 0;
    std::size_t length = utf8Sequence(text, character);
    if (length == 0) {
      appendUtf8(shown, 0xFFFD);
      text.remove_prefix(1);
    } else {
      if (character < 0xA0)
        shown += '?';
      else
        shown.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return shown;
}

} // namespace dizivav
