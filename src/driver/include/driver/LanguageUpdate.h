#pragma once

#include "platform/Platform.h"

#include <optional>
#include <string>

namespace dizivav {

// The whole run for the language named by argv[1] (the default language
// without one): backup, list file, language directory; or the command that
// argv[1] names (see CommandTable.h). Ends the program.
[[noreturn]] void runLanguageUpdate(Platform platform, int argc,
                                    const char *const *argv);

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

// Writes the help text and ends the program with status 1.
[[noreturn]] void showUsage(Platform platform);

// --help and /?: the help text and after it the commands; status 0.
[[noreturn]] void showHelp(Platform platform);
// --version: the name and the version; status 0.
[[noreturn]] void showVersion(Platform platform);

} // namespace dizivav
