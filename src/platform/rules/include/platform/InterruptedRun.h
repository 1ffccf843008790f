#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// Who placed an unfinished-run mark, which decides what its backup holds.
enum class MarkKind {
  Run,     // the text file as it was before the run
  Restore, // what the restore was putting back: the state before is nowhere
};

// What a text file's backup is once records of the file have changed, in
// every line that says it: "holds VRQTEXT.FRE as it was".
std::string holdsAsItWas(std::string_view textPath);

// The same of a run that did not finish: "holds VRQTEXT.FRE as it was
// before the unfinished run".
std::string holdsAsBeforeTheUnfinishedRun(std::string_view textPath);

// The one line the unfinished-run mark holds, in DOS text as everything
// this program writes for people to read: "VRQTEXT.FR$ holds VRQTEXT.FRE as
// it was before the unfinished run" and CR LF, of both paths as DOS shows
// them (in upper case, as the file system's mark calls take them).
std::string unfinishedRunMarkLine(std::string_view backupPath,
                                  std::string_view textPath);

// The line of a restore's mark: "VRQTEXT.FR$ holds what an unfinished
// --restore was putting back into VRQTEXT.FRE" and CR LF.
std::string unfinishedRestoreMarkLine(std::string_view backupPath,
                                      std::string_view textPath);

// The line a mark of that kind holds.
std::string markLine(MarkKind kind, std::string_view backupPath,
                     std::string_view textPath);

// The longest line markLine makes of these paths.
std::size_t longestMarkLine(std::string_view backupPath,
                            std::string_view textPath);

// Whose mark holds content, when it is one of the lines above for these
// paths; nothing for anything else. An empty mark, left by a placer killed
// before its line and before any change, is taken as a run's: the backup
// then holds the text file as it still is.
std::optional<MarkKind> markKindOf(std::string_view content,
                                   std::string_view backupPath,
                                   std::string_view textPath);

// What the backup of a restore cut short holds: "holds what an unfinished
// --restore was putting back".
std::string holdsWhatTheRestoreWasPuttingBack();

// What the line of a run ended by an interrupt adds once records of the
// text file have changed: " VRQTEXT.FR$ holds VRQTEXT.FRE as it was."
std::string backupHoldsNote(std::string_view backupPath,
                            std::string_view textPath);

// What the line of a restore ended by an interrupt adds once records have
// changed: the text file holds neither state, and the backup, untouched,
// still holds what is being put back. " --restore again finishes it from
// VRQTEXT.FR$."
std::string restoreAgainNote(std::string_view backupPath,
                             std::string_view textPath);

} // namespace dizivav
