/*
 * Makes text fit to show by putting '?' in place of control characters. DOS text is handled byte
 * by byte, with bytes from 0x80 up turned into glyphs on request; host text is handled by UTF-8
 * character.
 */
#include "platform/PrintableText.h"

#include "platform/Cp437.h"

namespace dizivav {

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

} // namespace

void appendPrintableDosText(std::string &shown, std::string_view text,
                            bool glyphs) {
  // Text that needs nothing changed, the common case, is copied whole.
  std::size_t plain = 0;
  while (plain < text.size()) {
    auto byte = static_cast<unsigned char>(text[plain]);
    if (isControl(byte) || (glyphs && byte >= 0x80))
      break;
    ++plain;
  }
  shown.append(text.substr(0, plain));
  if (plain == text.size())
    return;
  // Only a first estimate: a glyph may take several bytes, and the string then grows.
  shown.reserve(shown.size() + text.size() - plain);
  for (char c : text.substr(plain)) {
    auto byte = static_cast<unsigned char>(c);
    if (isControl(byte))
      shown += '?';
    else if (glyphs && byte >= 0x80)
      appendCp437Glyph(shown, byte);
    else
      shown += c;
  }
}

std::string printableDosText(std::string_view text, bool glyphs) {
  std::string shown;
  appendPrintableDosText(shown, text, glyphs);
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
    // Only the one bad byte is replaced, and reading resumes at the next, so the loop always
    // advances.
    if (length == 0) {
      appendUtf8(shown, 0xFFFD);
      text.remove_prefix(1);
    } else {
      // U+0080 to U+009F are control characters too; each becomes a single '?', though it takes
      // two bytes.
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
