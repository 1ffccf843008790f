#include "platform/HostName.h"

#include "platform/Cp437.h"

namespace dizivav {

namespace {

// The DOS byte of one character of a host name, or -1 for none. A glyph of
// a control byte (U+263A is 0x01) stands for no name character.
int dosByte(char32_t character) {
  if (character < 0x80)
    return static_cast<int>(character);
  int byte = cp437FromUnicode(character);
  return byte >= 0x80 ? byte : -1;
}

// Calls take(byte) for each character of text (-1 for one without a DOS
// byte, and for each byte that is no UTF-8); false as soon as take does.
template <typename Take> bool eachDosByte(std::string_view text, Take take) {
  while (!text.empty()) {
    char32_t character = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (character >= 0x80) {
      length = utf8Sequence(text, character);
      if (length == 0) {
        length = 1;
        character = 0xFFFD; // no UTF-8: no character of code page 437
      }
    }
    if (!take(dosByte(character)))
      return false;
    text.remove_prefix(length);
  }
  return true;
}

} // namespace

std::optional<std::string> dosFromHostName(std::string_view hostName) {
  std::string dos;
  dos.reserve(hostName.size());
  bool every = eachDosByte(hostName, [&](int byte) {
    if (byte < 0)
      return false;
    dos += static_cast<char>(byte);
    return true;
  });
  if (!every)
    return std::nullopt;
  return dos;
}

std::string hostFromDosName(std::string_view dosName) {
  std::string host;
  host.reserve(dosName.size());
  for (char c : dosName) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      host += c;
    else
      appendCp437Glyph(host, byte);
  }
  return host;
}

std::string dosFromHostArgument(std::string_view argument) {
  std::string dos;
  dos.reserve(argument.size());
  eachDosByte(argument, [&](int byte) {
    dos += byte < 0 ? '?' : static_cast<char>(byte);
    return true;
  });
  return dos;
}

} // namespace dizivav
