#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// The names of a file's companions beside it, made from the file's host
// name of either character width: a dot first, so that no DOS path spells
// them and no search lists them.

// ".NAME" + suffix.
template <typename Char>
std::basic_string<Char> besideName(const std::basic_string<Char> &name,
                                   std::string_view suffix) {
  std::basic_string<Char> beside(1, Char('.'));
  beside += name;
  for (char c : suffix)
    beside += Char(c);
  return beside;
}

// How many names a replacement tries while leftovers of ended runs hold them
// (ReplacementName.h).
inline constexpr int REPLACEMENT_NAMES = 99;

// The unfinished-run mark of NAME: ".NAME.unfinished".
template <typename Char>
std::basic_string<Char> markName(const std::basic_string<Char> &name) {
  return besideName(name, ".unfinished");
}

} // namespace dizivav
