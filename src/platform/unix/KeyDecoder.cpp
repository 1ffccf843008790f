#include "platform/unix/KeyDecoder.h"

#include "platform/Console.h"
#include "platform/Cp437.h"

namespace dizivav {

namespace {

DecodedKey key(std::vector<int> codes, std::size_t consumed) {
  return {std::move(codes), consumed};
}
DecodedKey extended(int scanCode, std::size_t consumed) {
  return {{0, scanCode}, consumed};
}
DecodedKey needMore(bool final) {
  // An unfinished sequence at the end of input is a lone ESC; the bytes
  // after it are decoded as keys of their own.
  return final ? key({KEY_ESC}, 1) : DecodedKey{};
}

// The final letter of CSI and SS3 sequences without a number.
int letterKey(char letter) {
  switch (letter) {
  case 'A':
    return scan::UP;
  case 'B':
    return scan::DOWN;
  case 'C':
    return scan::RIGHT;
  case 'D':
    return scan::LEFT;
  case 'H':
    return scan::HOME;
  case 'F':
    return scan::END;
  case 'P':
    return scan::F1;
  case 'Q':
    return scan::F1 + 1;
  case 'S':
    return scan::F1 + 3;
  default:
    return 0;
  }
}

// The number of ESC [ n ~ sequences.
int tildeKey(int number) {
  switch (number) {
  case 1:
  case 7:
    return scan::HOME;
  case 2:
    return scan::INSERT;
  case 3:
    return scan::DELETE;
  case 4:
  case 8:
    return scan::END;
  case 5:
    return scan::PAGE_UP;
  case 6:
    return scan::PAGE_DOWN;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return scan::F1 + number - 11;
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return scan::F1 + 5 + number - 17;
  case 23:
    return scan::F11;
  case 24:
    return scan::F12;
  default:
    return 0;
  }
}

DecodedKey decodeCsi(std::string_view in, bool final) {
  // ESC [ [ A..E: the Linux console's F1 to F5.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() < 4)
      return needMore(final);
    if (in[3] >= 'A' && in[3] <= 'E')
      return extended(scan::F1 + (in[3] - 'A'), 4);
    return key({}, 4);
  }
  std::size_t i = 2;
  int number = 0;
  bool firstNumber = true;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) { // parameters
    if (in[i] >= '0' && in[i] <= '9' && firstNumber && number < 1000)
      number = number * 10 + (in[i] - '0');
    else if (in[i] == ';')
      firstNumber = false;
    ++i;
  }
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) // intermediates
    ++i;
  if (i == in.size())
    return needMore(final);
  char last = in[i];
  if (last < 0x40 || last > 0x7E) // not a sequence after all
    return key({KEY_ESC}, 1);
  int code = 0;
  if (last == '~')
    code = tildeKey(number);
  else if (last == 'Z')
    code = scan::SHIFT_TAB;
  else if (last != 'R') // ESC [ row ; col R is a cursor position report
    code = letterKey(last);
  return code ? extended(code, i + 1) : key({}, i + 1);
}

DecodedKey decodeSs3(std::string_view in, bool final) {
  if (in.size() < 3)
    return needMore(final);
  int code = in[2] == 'R' ? scan::F1 + 2 : letterKey(in[2]);
  if (in[2] == 'M') // keypad Enter
    return key({13}, 3);
  return code ? extended(code, 3) : key({}, 3);
}

DecodedKey decodeUtf8(std::string_view in, bool final) {
  auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                                                      : 0;
  if (length == 0)
    return key({'?'}, 1);
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size())
      return final ? key({'?'}, i) : DecodedKey{};
    auto next = static_cast<unsigned char>(in[i]);
    if ((next & 0xC0) != 0x80)
      return key({'?'}, i);
    character = (character << 6) | (next & 0x3F);
  }
  int byte = cp437FromUnicode(character);
  return key({byte > 0 ? byte : '?'}, length);
}

} // namespace

DecodedKey decodeKey(std::string_view in, bool final) {
  if (in.empty())
    return {};
  auto first = static_cast<unsigned char>(in[0]);
  if (first == KEY_ESC) {
    if (in.size() == 1)
      return needMore(final);
    if (in[1] == '[')
      return decodeCsi(in, final);
    if (in[1] == 'O')
      return decodeSs3(in, final);
    return key({KEY_ESC}, 1);
  }
  if (first == 0x7F)
    return key({8}, 1);
  if (first < 0x80)
    return key({first}, 1);
  return decodeUtf8(in, final);
}

} // namespace dizivav
