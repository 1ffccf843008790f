#include "platform/UnseenLines.h"

namespace dizivav {

namespace {

constexpr char BELL = '\a';

// The length of the whole UTF-8 character at text[at], which starts with a
// byte of 0x80 or more; 0 for one that is not a character a terminal only
// draws (a C1 control, an overlong form, a surrogate, a stray byte).
// missing is true when text ends inside a character that may yet be whole.
std::size_t utf8Length(std::string_view text, std::size_t at, bool &missing) {
  auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  unsigned char lead = byte(at);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0)
    return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) {
      missing = true;
      return 0;
    }
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t LEAST[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < LEAST[length] || (code >= 0xD800 && code <= 0xDFFF) ||
      code > 0x10FFFF)
    return 0;
  return length;
}

} // namespace

UnseenLines unseenLines(std::string_view text, std::size_t rows) {
  UnseenLines none;
  if (rows == 0)
    return none;
  // Forward: the first line start after every byte that is not known to
  // stay on its rows (and after the first line end: the line under way
  // before text is not ours to cut).
  std::size_t begin = 0;
  bool started = false;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      bool missing = false;
      std::size_t length = utf8Length(text, at, missing);
      if (missing)
        break; // the rest of it is still to come, in the last line
      if (length == 0) {
        started = false;
        ++at;
        continue;
      }
      at += length;
      continue;
    }
    if (c == '\n') {
      if (at > 0 && text[at - 1] == '\r') {
        if (!started) {
          begin = at + 1;
          started = true;
        }
      } else {
        started = false; // a line feed that returns no carriage
      }
    } else if (!(c >= 0x20 && c < 0x7F) && c != '\r' &&
               c != static_cast<unsigned char>(BELL)) {
      started = false;
    }
    ++at;
  }
  if (!started)
    return none;
  // Backward: the line start with rows line ends after it.
  std::size_t ends = 0;
  std::size_t end = text.size();
  for (std::size_t at = text.size(); at > begin + 1; --at) {
    if (text[at - 1] == '\n' && text[at - 2] == '\r' && ++ends > rows) {
      end = at;
      break;
    }
  }
  if (ends <= rows || end <= begin)
    return none;
  UnseenLines lines{begin, end, 0};
  for (std::size_t at = begin; at < end; ++at)
    lines.bells += text[at] == BELL;
  return lines;
}

} // namespace dizivav
