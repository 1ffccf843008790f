#include "platform/InterruptedRun.h"

#include "platform/TextMode.h"

namespace dizivav {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
// operator+ on these at -O3.

std::string holdsAsItWas(std::string_view textPath) {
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

std::string holdsAsBeforeTheRunInProgress(std::string_view textPath) {
  std::string words = holdsAsItWas(textPath);
  words += " before the run in progress";
  return words;
}

std::string unfinishedRunMarkLine(std::string_view backupPath,
                                  std::string_view textPath) {
  std::string line(backupPath);
  line += ' ';
  line += holdsAsBeforeTheUnfinishedRun(textPath);
  line += '\n';
  return withCrLf(line);
}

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
