#include "driver/ListFileEncoding.h"

#include "platform/Cp437.h"
#include "platform/PrintableText.h"

#include <cstdio>

namespace dizivav {

bool dosFromUtf8(std::string_view utf8, std::string &dos, NoDosForm &missing) {
  dos.clear();
  std::size_t position = 1;
  for (std::size_t i = 0; i < utf8.size(); ++position) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      // Control bytes typed as such are the bytes themselves.
      dos += utf8[i++];
      continue;
    }
    char32_t character = 0;
    std::size_t length = utf8Sequence(utf8.substr(i), character);
    int dosByte = length == 0 ? -1 : cp437FromUnicode(character);
    if (dosByte < 0) {
      missing.position = position;
      missing.character = length == 0 ? 0 : character;
      missing.bytes = std::string(utf8.substr(i, length == 0 ? 1 : length));
      return false;
    }
    dos += static_cast<char>(dosByte);
    i += length;
  }
  return true;
}

std::string utf8FromDos(std::string_view dos) {
  std::string utf8;
  utf8.reserve(dos.size() * 2);
  for (char c : dos) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
      utf8 += c;
    else
      appendCp437Glyph(utf8, byte);
  }
  return utf8;
}

bool looksLikeUtf8(std::string_view text) {
  bool sequence = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t character = 0;
    std::size_t length = utf8Sequence(text.substr(i), character);
    if (length == 0)
      return false;
    sequence = true;
    i += length;
  }
  return sequence;
}

std::string describeNoDosForm(const NoDosForm &missing) {
  char number[16];
  if (missing.character == 0) {
    std::snprintf(number, sizeof number, "byte 0x%02X",
                  static_cast<unsigned char>(missing.bytes[0]));
    return number;
  }
  std::snprintf(number, sizeof number, "U+%04X",
                static_cast<unsigned>(missing.character));
  return std::string(number) + " " + printableHostText(missing.bytes);
}

} // namespace dizivav
