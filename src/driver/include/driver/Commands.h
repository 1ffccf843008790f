#pragma once

#include "driver/LanguageNames.h"
#include "driver/ListFileEncoding.h"
#include "platform/Platform.h"

namespace dizivav {

// The commands beside the run. Each ends the program.

// A command's statuses beside 0, 1 and the DOS error number of a failed
// open: not everything came out as written, and a run would stop.
inline constexpr int STATUS_FINDINGS = 3;
inline constexpr int STATUS_RUN_WOULD_STOP = 7;

// Ends a command whose output is its result with status, or with status 1
// when some of that output was refused (a full disk, a closed pipe): a
// report cut short must not pass for a whole one.
[[noreturn]] void endCommand(Console &console, int status);

// Writes every record as a list line on the standard output; a record that
// no line gives back exactly is named on the standard error instead, and
// the status is STATUS_FINDINGS.
[[noreturn]] void exportListFile(Platform platform, const LanguageNames &names,
                                 ListEncoding encoding);

// Reports, by list line, what a run would not apply as written; writes and
// holds nothing.
[[noreturn]] void checkListFile(Platform platform, const LanguageNames &names);

// Shows each record a run would change, and where its new text comes from.
[[noreturn]] void showRunChanges(Platform platform, const LanguageNames &names);

// Puts the backup's records back into the text file, waiting as a run's
// update does, with the same unfinished-run mark.
[[noreturn]] void restoreBackup(Platform platform, const LanguageNames &names);

} // namespace dizivav
