#include "driver/Commands.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/Passes.h"
#include "recordfile/TextRecordFile.h"

#include <algorithm>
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
  // they are left as they are. Both files are read a block of records at a
  // time; only the records that differ are written.
  constexpr std::size_t RECORDS_PER_READ = 1024;
  std::string backupBlock(RECORDS_PER_READ * RECORD_SIZE, '\0');
  std::string textBlock(backupBlock.size(), '\0');
  std::int64_t last = 0; // the last record a run can select
  while (
      TextRecordFile::selectionRefusal(last + 1, records.recordCount()).empty())
    ++last;
  std::int64_t restored = 0;
  for (std::int64_t first = 0; first <= last;
       first += static_cast<std::int64_t>(RECORDS_PER_READ)) {
    std::size_t got =
        backup.readExact(backupBlock.data(), backupBlock.size()) / RECORD_SIZE;
    std::int64_t from = std::max<std::int64_t>(first, 1);
    std::int64_t to =
        std::min(last, first + static_cast<std::int64_t>(got) - 1);
    if (from > to)
      break;
    records.readRecords(from, static_cast<std::size_t>(to - from + 1),
                        textBlock.data());
    // Each run of records that differ is written in one transfer.
    auto differs = [&](std::int64_t n) {
      auto at = static_cast<std::size_t>(n - first) * RECORD_SIZE;
      return std::string_view(textBlock).substr(
                 static_cast<std::size_t>(n - from) * RECORD_SIZE,
                 RECORD_SIZE) !=
             std::string_view(backupBlock).substr(at, RECORD_SIZE);
    };
    for (std::int64_t n = from; n <= to; ++n) {
      if (!differs(n))
        continue;
      std::int64_t end = n + 1;
      while (end <= to && differs(end))
        ++end;
      console.moveCursor(1, progressRow);
      console.clearToEndOfLine();
      console.directOutput("Record #" + std::to_string(end - 1));
      records.writeRecords(n, static_cast<std::size_t>(end - n),
                           backupBlock.data() +
                               static_cast<std::size_t>(n - first) *
                                   RECORD_SIZE);
      restored += end - n;
      n = end;
    }
    if (got < RECORDS_PER_READ)
      break;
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
