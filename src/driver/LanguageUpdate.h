#pragma once

#include "platform/Platform.h"

namespace dizivav {

// The whole run for the language named by argv[1] (the default language
// without one): backup, list file, language directory. Ends the program.
void runLanguageUpdate(Platform platform, int argc, const char *const *argv);

// Writes the help text and ends the program with status 1.
void showUsage(Platform platform);

} // namespace dizivav
