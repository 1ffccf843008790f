#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// The names of one language's files, from its extension (upper case), or
// from none for the default language.

// "VRQTEXT.FRE", or "VRQTEXT".
std::string textFileName(std::optional<std::string_view> extension);
// The text file as the record file names it: "VRQTEXT.FRE", or "VRQTEXT."
// (the same file) for the default language.
std::string recordFileName(std::string_view extension);
// "VRQLST.FRE", or "VRQLST".
std::string listFileName(std::optional<std::string_view> extension);
// The language directory's name below the current directory: "FRE", or
// "LANG".
std::string languageDirectoryName(std::optional<std::string_view> extension);

} // namespace dizivav
