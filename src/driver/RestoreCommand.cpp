#include "driver/Commands.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/Passes.h"
#include "platform/InterruptedRun.h"
#include "recordfile/TextRecordFile.h"

#include <algorithm>
#include <string>

namespace dizivav {

namespace {

// The backup ran short of the length it had when opened: the text file
// cannot be made what the backup holds.
[[noreturn]] void failedReading(Platform platform,
                                const std::string &backupName) {
  platform.console.write("\nError encountered reading data from ");
  platform.console.writeData(backupName);
  platform.console.endProgram(1);
}

} // namespace

void restoreBackup(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  const std::string &textFile = names.textFile;
  refuseOwnBackupName(platform, textFile);
  std::string backupName = backupNameOf(textFile);
  if (!files.exists(backupName) && files.lastError() == DOS_FILE_NOT_FOUND) {
    console.write("\nNo backup to restore ");
    console.writeData(textFile);
    console.write(" from: ");
    console.writeData(backupName);
    console.write(" is missing\a");
    console.endProgram(1);
  }

  // A backup that is the text file itself by another name (a link) would
  // wait on the update's own hold: told before anything is held.
  {
    File text = files.openSharedRead(textFile);
    File backup = files.openSharedRead(backupName);
    if (text && backup && text.identity() == backup.identity()) {
      console.write("\n");
      console.writeData(backupName);
      console.write(" is ");
      console.writeData(textFile);
      console.write(" itself, no backup of it: nothing restored\a");
      console.endProgram(1);
    }
  }

  // A run or restore that has closed the text file but not yet removed its
  // mark still goes on: waited for as a holder of the text file is, since
  // its mark is no business of this restore's.
  auto noRunInProgress = [&] {
    MarkFound mark = files.findMark(textFile, backupName);
    return mark != MarkFound::InProgress &&
           mark != MarkFound::RestoreInProgress;
  };
  // Held as a run's update holds it, and marked from the first write on,
  // so that a restore cut short is known for one.
  TextRecordFile records(platform, names.extension.value_or(""), true,
                         noRunInProgress);
  records.guardChanges(backupName, restoreAgainNote(backupName, textFile),
                       MarkKind::Restore);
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
  // Every byte, record 0 and a tail short of a record among them, which no
  // run writes: a backup made before a slip elsewhere must bring them back
  // too, or the file would not hold what the backup holds. Both files are
  // read a block of records at a time; each run of records that differ is
  // written in one transfer.
  constexpr std::int64_t RECORDS_PER_READ = 1024;
  const std::int64_t count = records.recordCount();
  // Record 0, and in a larger file the records no 16-bit number names, lie
  // beyond what a selection reaches: they go by their offset.
  std::int64_t last = 0; // the last record a selection reaches
  while (
      last + 1 < count &&
      TextRecordFile::selectionRefusal(last + 1, records.recordCount()).empty())
    ++last;
  std::string backupBlock(
      static_cast<std::size_t>(RECORDS_PER_READ) * RECORD_SIZE, '\0');
  std::int64_t restored = 0;
  for (std::int64_t first = 0; first < count; first += RECORDS_PER_READ) {
    std::int64_t end = std::min(count, first + RECORDS_PER_READ);
    std::size_t size = static_cast<std::size_t>(end - first) * RECORD_SIZE;
    if (backup.readExact(backupBlock.data(), size) < size)
      failedReading(platform, backupName);
    std::int64_t offset = first * static_cast<std::int64_t>(RECORD_SIZE);
    std::string textBlock = records.bytesAt(offset, size);
    auto at = [&](std::int64_t n) {
      return static_cast<std::size_t>(n - first) * RECORD_SIZE;
    };
    auto differs = [&](std::int64_t n) {
      return std::string_view(textBlock).substr(at(n), RECORD_SIZE) !=
             std::string_view(backupBlock).substr(at(n), RECORD_SIZE);
    };
    // Writes records from to till (exclusive) as the backup holds them.
    auto put = [&](std::int64_t from, std::int64_t till) {
      if (from >= till)
        return;
      const char *bytes = backupBlock.data() + at(from);
      std::size_t n = static_cast<std::size_t>(till - from);
      if (from >= 1 && till - 1 <= last)
        records.writeRecords(from, n, bytes);
      else
        records.writeOutsideRecords(from *
                                        static_cast<std::int64_t>(RECORD_SIZE),
                                    std::string_view(bytes, n * RECORD_SIZE));
    };
    for (std::int64_t n = first; n < end; ++n) {
      if (!differs(n))
        continue;
      std::int64_t till = n + 1;
      while (till < end && differs(till))
        ++till;
      if (till - 1 > 0) {
        console.moveCursor(1, progressRow);
        console.clearToEndOfLine();
        console.directOutput("Record #" + std::to_string(till - 1));
      }
      // Split where the selection's reach begins and ends.
      std::int64_t selectedFrom = std::max<std::int64_t>(n, 1);
      std::int64_t selectedTill = std::min(till, last + 1);
      if (selectedFrom < selectedTill) {
        put(n, selectedFrom);
        put(selectedFrom, selectedTill);
        put(selectedTill, till);
      } else {
        put(n, till);
      }
      restored += till - n;
      n = till;
    }
  }
  std::int64_t tailStart =
      static_cast<std::int64_t>(records.recordCount()) * RECORD_SIZE;
  std::string tail(static_cast<std::size_t>(records.fileLength() - tailStart),
                   '\0');
  if (backup.readExact(tail.data(), tail.size()) < tail.size())
    failedReading(platform, backupName);
  if (records.bytesAt(tailStart, tail.size()) != tail)
    records.writeOutsideRecords(tailStart, tail);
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
