#pragma once

#include "platform/Platform.h"

namespace dizivav {

// The whole run for the language named by argv[1] (the default language
// without one): backup, list file, language directory; or the command that
// argv[1] names (see CommandTable.h). Ends the program.
[[noreturn]] void runLanguageUpdate(Platform platform, int argc,
                                    const char *const *argv);

} // namespace dizivav
