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

// The one name a replacement of NAME is written under: ".NAME.new"
// (ReplacementName.h).
inline constexpr std::string_view REPLACEMENT_SUFFIX = ".new";

// The unfinished-run mark of NAME: ".NAME.unfinished".
template <typename Char>
std::basic_string<Char> markName(const std::basic_string<Char> &name) {
  return besideName(name, ".unfinished");
}

} // namespace dizivav
