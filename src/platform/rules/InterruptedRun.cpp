/*
 * Words the lines and notes that tell what a backup holds after an unfinished run or restore, and
 * recognises such a line again. markLine builds the line for a kind of mark, and markKindOf builds
 * both lines anew and compares them whole with the content found. The wording is therefore a
 * format as well as a message: if a phrase changes, marks written with the old one are no longer
 * recognised.
 */
#include "platform/InterruptedRun.h"

#include "platform/TextMode.h"

#include <algorithm>

namespace dizivav {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
// operator+ on these at -O3.

std::string holdsAsItWas(std::string_view textPath) {
  // This phrase goes into both the mark line of a run and backupHoldsNote, so a change here alters
  // the mark's format too.
  std::string words = "holds ";
  words += textPath;
  words += " as it was";
  return words;
}

std::string holdsAsBeforeTheUnfinishedRun(std::string_view textPath) {
  std::string words = holdsAsItWas(textPath);
  words += " before the unfinished run";
  return words;
}

std::string unfinishedRunMarkLine(std::string_view backupPath,
                                  std::string_view textPath) {
  std::string line(backupPath);
  line += ' ';
  line += holdsAsBeforeTheUnfinishedRun(textPath);
  line += '\n';
  // The line feed becomes CR LF, so the mark reads as a line of DOS text; the two bytes count in
  // its size.
  return withCrLf(line);
}

std::string holdsWhatTheRestoreWasPuttingBack() {
  return "holds what an unfinished --restore was putting back";
}

std::string unfinishedRestoreMarkLine(std::string_view backupPath,
                                      std::string_view textPath) {
  std::string line(backupPath);
  line += ' ';
  line += holdsWhatTheRestoreWasPuttingBack();
  line += " into ";
  line += textPath;
  line += '\n';
  return withCrLf(line);
}

std::string markLine(MarkKind kind, std::string_view backupPath,
                     std::string_view textPath) {
  return kind == MarkKind::Restore
             ? unfinishedRestoreMarkLine(backupPath, textPath)
             : unfinishedRunMarkLine(backupPath, textPath);
}

// An upper bound for a mark of either kind with these two paths, line end included.
std::size_t longestMarkLine(std::string_view backupPath,
                            std::string_view textPath) {
  return std::max(unfinishedRunMarkLine(backupPath, textPath).size(),
                  unfinishedRestoreMarkLine(backupPath, textPath).size());
}

std::optional<MarkKind> markKindOf(std::string_view content,
                                   std::string_view backupPath,
                                   std::string_view textPath) {
  // An empty mark counts as that of a run. Otherwise the match is exact: a path in another case or
  // a missing line end gives no kind.
  if (content.empty() || content == unfinishedRunMarkLine(backupPath, textPath))
    return MarkKind::Run;
  if (content == unfinishedRestoreMarkLine(backupPath, textPath))
    return MarkKind::Restore;
  return std::nullopt;
}

// The blank in front and the full stop at the end let the note follow another sentence directly.
std::string backupHoldsNote(std::string_view backupPath,
                            std::string_view textPath) {
  std::string note = " ";
  note += backupPath;
  note += ' ';
  note += holdsAsItWas(textPath);
  note += '.';
  return note;
}

std::string restoreAgainNote(std::string_view backupPath,
                             std::string_view textPath) {
  (void)textPath; // the line names no more than it must, to fit its row
  std::string note = " --restore again finishes it from ";
  note += backupPath;
  note += '.';
  return note;
}

} // namespace dizivav
