#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "platform/DosName.h"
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

namespace {

// True when an unfinished run left the text file half-updated and its
// backup, the only copy of the file as it was, is there to keep.
bool keepsTheBackup(Platform platform, const std::string &textFileName,
                    const std::string &backupName) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  int mark = files.findMark(textFileName);
  if (mark == 0)
    return false;
  if (mark == 1 && files.exists(backupName))
    return true;
  // Without a backup there is nothing to keep: the copy below is then the
  // best way back there is.
  if (mark == 1 && files.lastError() == DOS_FILE_NOT_FOUND)
    return false;
  // Guessing either way could destroy the only way back.
  console.write("\nError encountered looking for ");
  console.write(mark == 1 ? backupName
                          : "the unfinished-run mark of " + textFileName);
  reportError(platform, "\n" + (mark == 1 ? backupName : textFileName));
  console.endProgram(1);
}

} // namespace

void backUpTextFile(Platform platform, std::string &textFileName) {
  Console &console = platform.console;
  std::string backupName = backupNameOf(textFileName);
  if (keepsTheBackup(platform, textFileName, backupName)) {
    textFileName = toUpperDos(textFileName);
    console.write("\n");
    console.write(toUpperDos(backupName));
    console.write(" kept: it ");
    console.write(holdsAsBeforeTheUnfinishedRun(textFileName));
    console.write("\n");
    return;
  }

  BufferedFile copy(platform, textFileName, true, backupName,
                    BufferedFile::Output::Replacement);
  backupName = toUpperDos(backupName);
  textFileName = toUpperDos(textFileName);

  console.write("\nBacking up ");
  console.writeData(textFileName);
  console.write(" (filesize: ");
  console.writeNumber(copy.inputLength());
  console.write(") to ");
  console.writeData(backupName);
  console.write("\nPlease be patient...");

  // Byte for byte: records may hold carriage returns, line feeds and Ctrl-Z
  // bytes, which a text-mode copy would change.
  copy.copyExact();

  console.moveCursor(1, console.cursorRow());
  console.clearToEndOfLine();
}

} // namespace dizivav
