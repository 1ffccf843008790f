#pragma once

#include "driver/LanguageNames.h"
#include "driver/ListFileEncoding.h"
#include "platform/Platform.h"

namespace dizivav {

// The commands beside the run. Each ends the program.

// A command's statuses beside 0, 1 and the DOS error number of a failed
// open, each a number that no failure of the tool ends with: not
// everything came out as written (--export) or a run goes past warnings
// (--check); a run would stop; --check found errors; a run would change a
// record (--diff).
inline constexpr int STATUS_FINDINGS = 3;
inline constexpr int STATUS_RUN_WOULD_STOP = 7;
inline constexpr int STATUS_CHECK_ERRORS = 10;
inline constexpr int STATUS_RUN_WOULD_CHANGE = 11;

// Ends a command whose output is its result with status, or with status 1
// when some of that output was refused (a full disk, a closed pipe): a
// report cut short must not pass for a whole one.
[[noreturn]] void endCommand(Console &console, int status);

// Writes every record as a list line on the standard output; a record that
// no line gives back exactly is named on the standard error instead, and
// the status is STATUS_FINDINGS.
[[noreturn]] void exportListFile(Platform platform, const LanguageNames &names,
                                 ListEncoding encoding);

// Reports, by list line and column, every error, warning and note about
// what a run would do with the list file and the language directory;
// writes and holds nothing.
[[noreturn]] void checkListFile(Platform platform, const LanguageNames &names);

// Shows each record a run would change, and where its new text comes from;
// STATUS_RUN_WOULD_CHANGE when there is one.
[[noreturn]] void showRunChanges(Platform platform, const LanguageNames &names);

// Puts the backup's records back into the text file, waiting as a run's
// update does, with the same unfinished-run mark.
[[noreturn]] void restoreBackup(Platform platform, const LanguageNames &names);

} // namespace dizivav
