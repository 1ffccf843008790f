#pragma once

#include "platform/Platform.h"

#include <optional>
#include <string>

namespace dizivav {

// What the first argument asks for: the help text and the version are asked
// for by options that no language extension can be.
enum class CommandLineRequest {
  Update,
  Help,
  Version,
  Export,
  Check,
  Diff,
  Restore
};
CommandLineRequest requestOf(int argc, const char *const *argv);

// The whole run for the language named by argv[1] (the default language
// without one): backup, list file, language directory. Ends the program.
// "--help" and "/?" write the help text, "--version" the name and version,
// and end with status 0.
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

} // namespace dizivav
