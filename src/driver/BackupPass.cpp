#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "platform/DosName.h"

namespace dizivav {

void backUpTextFile(Platform platform, std::string &textFileName) {
  Console &console = platform.console;
  std::string backupName = textFileName;
  if (backupName.find('.') != std::string::npos)
    backupName.back() = '$';
  else
    backupName += ".BAK";

  BufferedFile copy(platform, textFileName, 1, backupName);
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
