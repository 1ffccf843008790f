#pragma once

#include "platform/Platform.h"

namespace dizivav {

// What the first argument asks for: the help text and the version are asked
// for by options that no language extension can be.
enum class CommandLineRequest { Update, Help, Version };
CommandLineRequest requestOf(int argc, const char *const *argv);

// The whole run for the language named by argv[1] (the default language
// without one): backup, list file, language directory. Ends the program.
// "--help" and "/?" write the help text, "--version" the name and version,
// and end with status 0.
[[noreturn]] void runLanguageUpdate(Platform platform, int argc,
                                    const char *const *argv);

// Writes the help text and ends the program with status 1.
[[noreturn]] void showUsage(Platform platform);

} // namespace dizivav
