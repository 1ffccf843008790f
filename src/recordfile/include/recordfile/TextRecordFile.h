#pragma once

#include "platform/BusyCountdown.h"
#include "platform/InterruptedRun.h"
#include "platform/Platform.h"
#include "recordfile/TextRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dizivav {

// The one class that touches the text file: opens it exclusively (waiting
// while another process holds it), knows how many whole records it holds,
// and carries one record image between reading and writing it back.
// Every failure writes its message and ends the program.
class TextRecordFile {
public:
  // extension: already upper-case, or empty for the default language. Once
  // the file is open, fileFree (when given) says whether it may be used:
  // false, with DOS_ACCESS_DENIED for lastError(), lets go of it and waits
  // as for a busy file.
  TextRecordFile(Platform platform, std::string_view extension,
                 bool retry = true, const std::function<bool()> &fileFree = {});
  ~TextRecordFile();
  TextRecordFile(const TextRecordFile &) = delete;
  TextRecordFile &operator=(const TextRecordFile &) = delete;

  std::uint32_t recordCount() const { return recordCount_; }
  const std::string &name() const { return name_; }
  // The file's length in bytes when it was opened.
  std::int64_t fileLength() const { return length_; }

  // Why record n cannot be selected in a file of count records: the
  // message that refuses it, without its line feed; empty when it can.
  static std::string selectionRefusal(std::int64_t n, std::uint32_t count);
  // Validates n and positions the file at record n, for an image made
  // whole without reading the record (all of it set).
  int selectRecord(std::int64_t n);
  int readRecord(std::int64_t n);
  // Reads count records from record first on into records (count *
  // RECORD_SIZE bytes) in one transfer, each selected as readRecord selects
  // it; the image is not touched. A failure ends the program as
  // readRecord's does.
  void readRecords(std::int64_t first, std::size_t count, char *records);
  // Writes the image to the record last selected. A record written without
  // being read is one the file may no longer hold: the file's length is
  // checked against its length at the open before finish() syncs, and
  // before a write that would end where the file ended.
  int writeRecord();
  // Writes bytes at offset, where no record selection reaches (record 0,
  // the bytes past the last whole record), as writeRecord writes: marked
  // first, and every failure ends the program.
  void writeOutsideRecords(std::int64_t offset, std::string_view bytes);
  // The size bytes at offset, which lie inside the file; a read that falls
  // short ends the program.
  std::string bytesAt(std::int64_t offset, std::size_t size);
  // Writes count records from record first on (count * RECORD_SIZE bytes
  // of records) in one transfer, each selected as writeRecord selects it
  // and checked as records written without being read are; the image is
  // not touched.
  void writeRecords(std::int64_t first, std::size_t count, const char *records);

  // From the first record write on, the file carries the unfinished-run
  // mark naming backupName, so that a later run keeps that backup. A signal
  // that ends the run from then on says interruptNote in place of the
  // backup's words when it is given. kind says who placed a new mark.
  void guardChanges(std::string backupName, std::string interruptNote = {},
                    MarkKind kind = MarkKind::Run);
  // Hands every change to stable storage and closes the file, then removes
  // the mark: the run is complete. A failure ends the program.
  void finish();

  // Replaces the 79 text bytes with textField(s).
  const char *setText(std::string_view s);
  // The 79 text bytes that s makes: cut at its first line feed, padded with
  // spaces; the first 79 characters of a longer text.
  static std::string textField(std::string_view s);
  // The bytes of s that the text field takes, before its padding.
  static std::string_view fieldBytes(std::string_view s);
  char setAttribute(char c);
  int attributeDigit() const;
  // Part of the record file's contract, with their tests; no pass calls
  // them.
  int setAttributeDigit(int v);
  void printRecord();

  // Replaces the whole image, attribute byte and text, with the first
  // RECORD_SIZE bytes of record.
  void setImage(std::string_view record);
  std::string_view image() const { return {image_, RECORD_SIZE}; }

  char attribute() const { return image_[0]; }
  // The 79 text bytes of the image.
  std::string_view text() const { return {image_ + 1, RECORD_TEXT_WIDTH}; }

private:
  void open(const std::function<bool()> &fileFree);
  // Reads or writes size bytes from the selected record on, or ends the
  // program.
  void readSelected(char *into, std::size_t size);
  void writeSelected(const char *from, std::size_t size);
  // Places the unfinished-run mark before the first write.
  void markChanges();
  // Records up to end (exclusive) are written without being read.
  void noteUnreadWrite(std::int64_t end);
  void waitWhileBusy(const std::function<bool()> &open);
  // Positions the file at offset, outside the record selection.
  void seekTo(std::int64_t offset);
  int seekRecord(std::int64_t n);
  // A file shorter than at the open lost records this run wrote or will.
  void checkNotShorter();
  [[noreturn]] void failReading();
  // The message, the error report and status 1.
  // The report names subject (the text file when empty): the mark's
  // failures name the mark.
  [[noreturn]] void fail(std::string_view message,
                         std::string_view subject = {});

  Platform platform_;
  char image_[RECORD_SIZE];
  std::string name_;
  int secondsLeft_ = BUSY_WAIT_SECONDS;
  File file_;
  bool retry_;
  std::int64_t currentRecord_ = 0;
  std::uint32_t recordCount_ = 0;
  std::int64_t length_ = 0;
  std::string backupName_; // empty: no mark is kept
  std::string interruptNote_;
  MarkKind markKind_ = MarkKind::Run;
  bool marked_ = false;
  bool imageRead_ = false;     // the image is the current record's, as read
  bool writtenUnread_ = false; // a record was written without its read
};

} // namespace dizivav
