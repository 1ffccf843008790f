#include "recordfile/TextRecordFile.h"

#include "platform/HiddenNames.h"
#include "recordfile/LanguageFiles.h"

#include <algorithm>
#include <cstring>

namespace dizivav {

namespace {
// Record numbers are 16-bit signed; anything beyond is refused rather than
// wrapped onto another record.
constexpr std::int64_t LAST_RECORD_NUMBER = 32767;
} // namespace

TextRecordFile::TextRecordFile(Platform platform, std::string_view extension,
                               bool retry,
                               const std::function<bool()> &fileFree)
    : platform_(platform), name_(recordFileName(extension)), retry_(retry) {
  std::memset(image_, ' ', sizeof image_);
  open(fileFree);
}

TextRecordFile::~TextRecordFile() = default;

void TextRecordFile::open(const std::function<bool()> &fileFree) {
  FileSystem &files = platform_.files;
  Console &console = platform_.console;
  auto openFree = [&] {
    file_ = files.openExclusiveUpdate(name_);
    if (file_ && fileFree && !fileFree())
      file_ = File(); // closes it: let go of while waiting
    return static_cast<bool>(file_);
  };
  if (!openFree())
    waitWhileBusy(openFree);
  if (!file_) {
    console.write("\nAttempted to open ");
    console.writeData(name_);
    reportError(platform_, "\nRead error: ");
    console.endProgram(1);
  }
  std::int64_t length = file_.length();
  if (length < 0)
    failReading();
  length_ = length;
  recordCount_ = static_cast<std::uint32_t>(length / RECORD_SIZE);
}

void TextRecordFile::waitWhileBusy(const std::function<bool()> &open) {
  Console &console = platform_.console;
  // Counts 30 down to 1; ESC leaves the file unopened, for the caller to
  // end the run.
  BusyCountdown variant{1, true,
                        [&](int count) {
                          console.write("\n");
                          console.writeData(name_);
                          console.write(" is busy.  Abort in ");
                          console.writeNumber(count);
                          console.write(" seconds. <ESC> ABORTS");
                        },
                        [&] { console.write("\nProcess aborted!\a"); }};
  if (secondsLeft_ > 0)
    retryWhileBusy(platform_, retry_, secondsLeft_, variant, open);
}

std::string TextRecordFile::selectionRefusal(std::int64_t n,
                                             std::uint32_t count) {
  // Inside a file too large for 16-bit numbers, the count is no reason.
  if (n > LAST_RECORD_NUMBER && n < count)
    return "Cannot retrieve record #" + std::to_string(n) +
           ".  The largest record number is " +
           std::to_string(LAST_RECORD_NUMBER) + "!!!";
  // A number equal to the count lies just past the last whole record.
  if (n < 0 || n > LAST_RECORD_NUMBER || n > count || (n == count && n != 0))
    return "Cannot retrieve record #" + std::to_string(n) +
           ".  There are only " + std::to_string(count) + " records!!!";
  if (n < 1)
    return "Invalid record specified!  You cannot use record number " +
           std::to_string(n);
  return {};
}

int TextRecordFile::selectRecord(std::int64_t n) {
  imageRead_ = false;
  return seekRecord(n);
}

int TextRecordFile::seekRecord(std::int64_t n) {
  Console &console = platform_.console;
  currentRecord_ = n;
  std::string refusal = selectionRefusal(n, recordCount_);
  if (!refusal.empty()) {
    console.write("\n" + refusal);
    console.endProgram(1);
  }
  std::int64_t offset = n * static_cast<std::int64_t>(RECORD_SIZE);
  if (file_.seek(offset) != offset) {
    console.write("\nError encountered trying to seek record #");
    console.writeNumber(n);
    console.write("at byte offset ");
    console.writeNumber(offset);
    console.endProgram(1);
  }
  return 0;
}

int TextRecordFile::readRecord(std::int64_t n) {
  selectRecord(n);
  // The record is known to lie inside the file, so anything short of all of
  // it is a failure: a partly read image written back would tear the record.
  readSelected(image_, RECORD_SIZE);
  imageRead_ = true;
  return 0;
}

std::string TextRecordFile::bytesAt(std::int64_t offset, std::size_t size) {
  seekTo(offset);
  std::string bytes(size, '\0');
  readSelected(bytes.data(), size);
  return bytes;
}

void TextRecordFile::readSelected(char *into, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    long got = file_.read(into + done, size - done);
    if (got <= 0)
      failReading();
    done += static_cast<std::size_t>(got);
  }
}

void TextRecordFile::readRecords(std::int64_t first, std::size_t count,
                                 char *records) {
  if (count == 0)
    return;
  // The last one is checked first, so that the selection leaves the file at
  // the first.
  selectRecord(first + static_cast<std::int64_t>(count) - 1);
  selectRecord(first);
  readSelected(records, count * RECORD_SIZE);
}

void TextRecordFile::checkNotShorter() {
  std::int64_t length = file_.length();
  if (length < 0 || length < length_)
    failReading();
}

int TextRecordFile::writeRecord() {
  seekRecord(currentRecord_);
  if (!imageRead_)
    noteUnreadWrite(currentRecord_ + 1);
  markChanges();
  writeSelected(image_, RECORD_SIZE);
  return 0;
}

void TextRecordFile::writeRecords(std::int64_t first, std::size_t count,
                                  const char *records) {
  if (count == 0)
    return;
  selectRecord(first + static_cast<std::int64_t>(count) - 1);
  selectRecord(first);
  noteUnreadWrite(first + static_cast<std::int64_t>(count));
  markChanges();
  writeSelected(records, count * RECORD_SIZE);
}

void TextRecordFile::noteUnreadWrite(std::int64_t end) {
  // Nothing read shows that the file still holds these records: a file cut
  // short meanwhile is looked for before the changes count, and before a
  // write that ends where the file ended, which would make it as long as it
  // was again.
  writtenUnread_ = true;
  if (end * static_cast<std::int64_t>(RECORD_SIZE) == length_)
    checkNotShorter();
}

void TextRecordFile::markChanges() {
  // Marked before anything changes: a run that stops from here on leaves
  // the text file half-updated, and its backup must then be kept.
  if (marked_ || backupName_.empty())
    return;
  // "VRQTEXT." is the file VRQTEXT, and the mark's line names it so.
  std::string_view file(name_);
  if (file.ends_with('.'))
    file.remove_suffix(1);
  if (platform_.files.placeMark(file, backupName_, markKind_) != 0)
    fail("\nError encountered marking " + name_ + " as being updated",
         markName(std::string(file)));
  if (!interruptNote_.empty())
    platform_.files.noteChanges(interruptNote_);
  marked_ = true;
}

void TextRecordFile::writeOutsideRecords(std::int64_t offset,
                                         std::string_view bytes) {
  seekTo(offset);
  markChanges();
  writeSelected(bytes.data(), bytes.size());
}

void TextRecordFile::seekTo(std::int64_t offset) {
  if (file_.seek(offset) != offset) {
    platform_.console.write("\nError encountered trying to seek byte offset ");
    platform_.console.writeNumber(offset);
    platform_.console.write(" of ");
    platform_.console.writeData(name_);
    platform_.console.endProgram(1);
  }
}

void TextRecordFile::writeSelected(const char *from, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    long put = file_.write(from + done, size - done);
    if (put <= 0) {
      platform_.console.write("\nError encountered write data to ");
      platform_.console.writeData(name_);
      platform_.console.endProgram(1);
    }
    done += static_cast<std::size_t>(put);
  }
}

void TextRecordFile::guardChanges(std::string backupName,
                                  std::string interruptNote, MarkKind kind) {
  backupName_ = std::move(backupName);
  interruptNote_ = std::move(interruptNote);
  markKind_ = kind;
}

void TextRecordFile::finish() {
  FileSystem &files = platform_.files;
  if (!file_)
    return;
  if (writtenUnread_)
    checkNotShorter();
  // A deferred write error shows only in the sync or the close.
  int synced = file_.sync();
  // A close that succeeds leaves the sync's error to be reported.
  int closed = file_.close();
  if (synced != 0 || closed != 0)
    fail("\nError encountered write data to " + name_);
  // The changes are on the disk: the run no longer needs its backup kept.
  if (!backupName_.empty() && files.removeMark(name_) != 0)
    fail("\nError encountered removing the unfinished-run mark of " + name_,
         markName(name_));
}

void TextRecordFile::failReading() {
  platform_.console.write("\nError encountered reading data from ");
  platform_.console.writeData(name_);
  platform_.console.endProgram(1);
}

void TextRecordFile::fail(std::string_view message, std::string_view subject) {
  platform_.console.write(message);
  reportError(platform_, "\n" + std::string(subject.empty() ? name_ : subject));
  platform_.console.endProgram(1);
}

std::string_view TextRecordFile::fieldBytes(std::string_view s) {
  std::size_t lineFeed = s.find('\n');
  if (lineFeed != std::string_view::npos)
    s = s.substr(0, lineFeed);
  return s.substr(0, std::min(s.size(), RECORD_TEXT_WIDTH));
}

std::string TextRecordFile::textField(std::string_view s) {
  std::string text(fieldBytes(s));
  text.resize(RECORD_TEXT_WIDTH, ' ');
  return text;
}

const char *TextRecordFile::setText(std::string_view s) {
  // In place: a record a line costs no allocation.
  char *text = image_ + 1;
  std::string_view bytes = fieldBytes(s);
  std::memcpy(text, bytes.data(), bytes.size());
  std::memset(text + bytes.size(), ' ', RECORD_TEXT_WIDTH - bytes.size());
  return text;
}

void TextRecordFile::setImage(std::string_view record) {
  std::memcpy(image_, record.data(), std::min(record.size(), RECORD_SIZE));
}

char TextRecordFile::setAttribute(char c) {
  image_[0] = c;
  return c;
}

int TextRecordFile::attributeDigit() const { return image_[0] - '0'; }

int TextRecordFile::setAttributeDigit(int v) {
  image_[0] = static_cast<char>(v + '0');
  return image_[0] - '0';
}

void TextRecordFile::printRecord() {
  Console &console = platform_.console;
  console.write("\n\nRecord #");
  console.writeNumber(currentRecord_);
  console.write("  Attribute byte: ");
  console.writeNumber(attributeDigit());
  console.write("\n");
  const char *text = image_ + 1;
  console.writeData(std::string_view(text, strnlen(text, RECORD_TEXT_WIDTH)));
}

} // namespace dizivav
