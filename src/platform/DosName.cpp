#include "platform/DosName.h"

#include <cstring>

namespace dizivav {

char toUpperDos(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

std::string toUpperDos(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    c = toUpperDos(c);
  return upper;
}

static bool isNameCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= ' ' || byte == 0x7F)
    return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool isDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3)
    return false;
  if (dot != std::string_view::npos && extension.empty())
    return false;
  for (char c : base)
    if (!isNameCharacter(c))
      return false;
  for (char c : extension)
    if (!isNameCharacter(c))
      return false;
  return true;
}

} // namespace dizivav
