#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// What a text file's backup is once records of the file have changed, in
// every line that says it: "holds VRQTEXT.FRE as it was".
std::string holdsAsItWas(std::string_view textPath);

// The same of a run that did not finish: "holds VRQTEXT.FRE as it was
// before the unfinished run".
std::string holdsAsBeforeTheUnfinishedRun(std::string_view textPath);

// The same while the run that changed it is still going: "holds
// VRQTEXT.FRE as it was before the run in progress".
std::string holdsAsBeforeTheRunInProgress(std::string_view textPath);

// The one line the unfinished-run mark holds, in DOS text as everything
// this program writes for people to read: "VRQTEXT.FR$ holds VRQTEXT.FRE as
// it was before the unfinished run" and CR LF, of both paths as DOS shows
// them (in upper case, as the file system's mark calls take them).
std::string unfinishedRunMarkLine(std::string_view backupPath,
                                  std::string_view textPath);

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
