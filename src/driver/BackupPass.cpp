#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/BackupObstacle.h"
#include "platform/DosError.h"
#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/InterruptedRun.h"

namespace dizivav {

std::string backupNameOf(const std::string &textFileName) {
  std::string backupName = textFileName;
  if (backupName.find('.') != std::string::npos)
    backupName.back() = '$';
  else
    backupName += ".BAK";
  return backupName;
}

void refuseOwnBackupName(Platform platform, const std::string &textFileName) {
  std::string textFile = toUpperDos(textFileName);
  if (toUpperDos(backupNameOf(textFile)) != textFile)
    return;
  platform.console.write("\n");
  platform.console.writeData(textFile);
  platform.console.write(" cannot be backed up: its backup name is its own\a");
  platform.console.endProgram(1);
}

namespace {

// What the backup must be, told while the text file is held against every
// writer: a mark means a run changed records and did not finish (or still
// goes on), and its backup is then the only copy of the file as it was.
// None to make the copy; the mark of the ended run or restore whose backup
// is kept; the mark of one in progress, with DOS_ACCESS_DENIED.
MarkFound backupToKeep(Platform platform, const std::string &textFileName,
                       const std::string &backupName) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  MarkFound mark = files.findMark(textFileName, backupName);
  if (mark == MarkFound::None || mark == MarkFound::InProgress ||
      mark == MarkFound::RestoreInProgress)
    return mark;
  bool marked = mark != MarkFound::Unknown;
  if (marked && files.exists(backupName))
    return mark;
  // Without a backup there is nothing to keep: the copy below is then the
  // best way back there is.
  if (marked && files.lastError() == DOS_FILE_NOT_FOUND)
    return MarkFound::None;
  // Guessing either way could destroy the only way back.
  console.write("\nError encountered looking for ");
  console.write(marked ? backupName
                       : "the unfinished-run mark of " + textFileName);
  reportError(platform, "\n" + (marked ? backupName : markName(textFileName)));
  console.endProgram(1);
}

} // namespace

MarkFound backUpTextFile(Platform platform, const std::string &textFileName) {
  Console &console = platform.console;
  refuseOwnBackupName(platform, textFileName);
  std::string backupName = backupNameOf(textFileName);
  // A run or restore in progress has closed the text file but not yet
  // removed its mark: its changes are on the disk, and its mark is no
  // business of this run's. The text file is let go of, and waited for as
  // for a busy one, until that run has either removed its mark (the file
  // as it is now is then what this run's backup must hold) or ended
  // without (its backup is kept).
  MarkFound kept = MarkFound::None;
  auto noRunInProgress = [&] {
    kept = backupToKeep(platform, textFileName, backupName);
    return kept != MarkFound::InProgress &&
           kept != MarkFound::RestoreInProgress;
  };
  // Held against writers from the look at the mark until the copy is in
  // place, so that what is decided there still holds when the backup is
  // replaced.
  BufferedFile copy(platform, textFileName, true, backupName,
                    BufferedFile::Output::ReplacementLater, noRunInProgress);
  if (kept != MarkFound::None) {
    console.write("\n");
    console.write(backupName);
    console.write(" kept: it ");
    if (kept == MarkFound::RestoreEnded) {
      // The state before that restore is nowhere: the way back is to
      // finish it.
      console.write(holdsWhatTheRestoreWasPuttingBack());
      console.write("\n--restore again puts that back into ");
      console.writeData(textFileName);
    } else
      console.write(holdsAsBeforeTheUnfinishedRun(textFileName));
    console.write("\n");
    return kept;
  }
  // Refused by the hold of the backup as if busy, though no wait clears
  // it: said at once, in place of a countdown that could only fail.
  if (auto obstacle =
          refusedAtBackup(platform.files, textFileName, copy.inputIdentity())) {
    console.write("\n");
    console.writeData(obstacle->where);
    console.write(": ");
    console.writeData(obstacle->why);
    console.write("\a\n");
    console.endProgram(DOS_ACCESS_DENIED);
  }
  copy.openOutput();

  console.write("\nBacking up ");
  console.writeData(textFileName);
  console.write(" (filesize: ");
  console.writeNumber(copy.inputLength());
  console.write(") to ");
  console.writeData(backupName);
  console.write("\nPlease be patient...");
  // Shown before the copy, which may take long and draws nothing itself.
  console.flushScreen();

  // Byte for byte: records may hold carriage returns, line feeds and Ctrl-Z
  // bytes, which a text-mode copy would change.
  copy.copyExact();

  console.moveCursor(1, console.cursorRow());
  console.clearToEndOfLine();
  return MarkFound::None;
}

} // namespace dizivav
