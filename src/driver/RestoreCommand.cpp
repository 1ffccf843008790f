#include "driver/Commands.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/Passes.h"
#include "recordfile/TextRecordFile.h"

#include <string>

namespace dizivav {

void restoreBackup(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  const std::string &textFile = names.textFile;
  std::string backupName = backupNameOf(textFile);
  if (!files.exists(backupName) && files.lastError() == DOS_FILE_NOT_FOUND) {
    console.write("\nNo backup to restore ");
    console.writeData(textFile);
    console.write(" from: ");
    console.writeData(backupName);
    console.write(" is missing\a");
    console.endProgram(1);
  }

  // Held as a run's update holds it, and marked from the first write on,
  // so that a restore cut short is known for one.
  TextRecordFile records(platform, names.extension.value_or(""), true);
  records.guardChanges(backupName);
  BufferedFile backup(platform, backupName, true, std::nullopt,
                      BufferedFile::Output::None);
  if (backup.inputLength() != records.fileLength()) {
    console.write("\n");
    console.writeData(backupName);
    console.write(" (filesize: ");
    console.writeNumber(backup.inputLength());
    console.write(") is no backup of ");
    console.writeData(textFile);
    console.write(" (filesize: ");
    console.writeNumber(records.fileLength());
    console.write("): nothing restored\a");
    console.endProgram(1);
  }

  console.write("\nRestoring ");
  console.writeData(textFile);
  console.write(" from ");
  console.writeData(backupName);
  console.write("\n");
  int progressRow = console.cursorRow();
  // Record 0 and a tail short of a record are never written by a run, so
  // they are left as they are.
  std::string image(RECORD_SIZE, '\0');
  backup.readExact(image.data(), RECORD_SIZE);
  std::int64_t restored = 0;
  for (std::int64_t n = 1;
       TextRecordFile::selectionRefusal(n, records.recordCount()).empty();
       ++n) {
    if (backup.readExact(image.data(), RECORD_SIZE) < RECORD_SIZE)
      break;
    records.readRecord(n);
    if (records.image() == image)
      continue;
    console.moveCursor(1, progressRow);
    console.clearToEndOfLine();
    console.directOutput("Record #" + std::to_string(n));
    records.setImage(image);
    records.writeRecord();
    ++restored;
  }
  records.finish();
  console.moveCursor(1, progressRow);
  console.clearToEndOfLine();
  console.writeNumber(restored);
  console.write(restored == 1 ? " record of " : " records of ");
  console.writeData(textFile);
  console.write(" restored: it holds what ");
  console.writeData(backupName);
  console.write(" holds\n");
  console.endProgram(0);
}

} // namespace dizivav
