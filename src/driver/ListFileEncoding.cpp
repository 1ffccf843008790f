#include "driver/ListFileEncoding.h"

#include "platform/Cp437.h"
#include "platform/PrintableText.h"

#include <algorithm>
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

std::vector<NoDosForm> noDosForms(std::string_view utf8, std::string &dos) {
  std::vector<NoDosForm> missing;
  dos.clear();
  std::size_t position = 1;
  for (std::size_t i = 0; i < utf8.size(); ++position) {
    std::size_t length = 1;
    std::string one;
    NoDosForm form;
    if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
      char32_t character = 0;
      length =
          std::max<std::size_t>(utf8Sequence(utf8.substr(i), character), 1);
    }
    if (dosFromUtf8(utf8.substr(i, length), one, form)) {
      dos += one;
    } else {
      form.position = position;
      missing.push_back(form);
      dos += '?';
    }
    i += length;
  }
  return missing;
}

std::optional<Utf16Form> utf16Form(std::string_view line) {
  if (line.starts_with("\xFF\xFE"))
    return Utf16Form{false, true};
  if (line.starts_with("\xFE\xFF"))
    return Utf16Form{true, true};
  // ASCII text in UTF-16 has a zero byte beside each of its bytes.
  std::size_t pairs = line.size() / 2;
  if (pairs < 2)
    return std::nullopt;
  std::size_t zeroFirst = 0;
  std::size_t zeroSecond = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    zeroFirst += line[2 * i] == '\0' && line[2 * i + 1] != '\0';
    zeroSecond += line[2 * i + 1] == '\0' && line[2 * i] != '\0';
  }
  if (zeroSecond * 2 > pairs && zeroFirst == 0)
    return Utf16Form{false, false};
  if (zeroFirst * 2 > pairs && zeroSecond == 0)
    return Utf16Form{true, false};
  return std::nullopt;
}

std::optional<std::size_t> latin1Letter(std::string_view line) {
  auto isLetter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    // Latin-1's accented letters; 0xD7 and 0xF7 are its signs, and 0xE1 and
    // 0xE6 are code page 437's sharp s and micro sign, which stand in words.
    if (byte < 0xC0 || byte == 0xD7 || byte == 0xF7 || byte == 0xE1 ||
        byte == 0xE6)
      continue;
    bool before = i > 0 && isLetter(line[i - 1]);
    bool after = i + 1 < line.size() && isLetter(line[i + 1]);
    if (before || after)
      return i;
  }
  return std::nullopt;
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
