#pragma once

#include "platform/Platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// The names of one language's files, from the argument that names the
// language (none for the default language), upper-cased.
struct LanguageNames {
  std::optional<std::string> extension;
  std::string textFile;
  std::string listFile;
  std::string languageDirectory;
};
// Refuses an argument that is no extension, and a missing text file, with
// the help text, as a run does.
LanguageNames languageNamesOf(Platform platform, const char *argument);

// The help text: what a refused argument shows, and --help begins with.
std::string_view helpText();

// Writes the help text and ends the program with status 1.
[[noreturn]] void showUsage(Platform platform);

} // namespace dizivav
