#include "driver/Commands.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/ListLineSpelling.h"
#include "recordfile/TextRecord.h"

#include <algorithm>
#include <string>

namespace dizivav {

namespace {

// Records that have no list line, told one line per run of records with the
// same reason, so that a file of thousands of them stays readable.
class Omissions {
public:
  explicit Omissions(Console &console) : console_(console) {}

  void add(std::int64_t record, const std::string &reason) {
    if (count_ > 0 && record == last_ + 1 && reason == reason_) {
      last_ = record;
    } else {
      tell();
      first_ = last_ = record;
      reason_ = reason;
    }
    ++count_;
  }

  // Tells what is pending; the number of records told.
  std::int64_t finish() {
    tell();
    return count_;
  }

private:
  void tell() {
    if (reason_.empty())
      return;
    std::string line = first_ == last_
                           ? "Record #" + std::to_string(first_) + " has"
                           : "Records #" + std::to_string(first_) + " to #" +
                                 std::to_string(last_) + " have";
    // Thousands of them go out in blocks where no one reads them at once.
    console_.writeNote(
        line + " no list line that gives it back exactly: " + reason_ + "\n");
    reason_.clear();
  }

  Console &console_;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
  std::int64_t count_ = 0;
  std::string reason_;
};

} // namespace

void exportListFile(Platform platform, const LanguageNames &names,
                    ListEncoding encoding) {
  Console &console = platform.console;
  BufferedFile text(platform, names.textFile, true, std::nullopt,
                    BufferedFile::Output::None);
  std::int64_t count = text.inputLength() / RECORD_SIZE;
  // Data on a terminal is shown so that it cannot drive the terminal; a file
  // or a pipe gets the bytes themselves, to be applied again.
  bool shown = console.showsGlyphs(Console::Stream::Output);
  // The lines of one block of records go out in one write.
  std::string lines;
  auto emit = [&](const std::string &text, std::string_view end) {
    lines += shown && encoding == ListEncoding::Dos
                 ? console.printable(text, Console::Stream::Output)
                 : text;
    lines += end;
  };
  auto flush = [&] {
    console.writeOutput(lines);
    lines.clear();
  };
  if (encoding == ListEncoding::Utf8)
    emit(std::string(BYTE_ORDER_MARK), "");

  Omissions omissions(console);
  // The records are read a block at a time; record 0 is never selected, so
  // no list line names it.
  constexpr std::size_t RECORDS_PER_READ = 1024;
  std::string block(RECORDS_PER_READ * RECORD_SIZE, '\0');
  for (std::int64_t first = 0; first < count; first += RECORDS_PER_READ) {
    std::size_t got = text.readExact(block.data(), block.size());
    std::int64_t end =
        std::min(count, first + static_cast<std::int64_t>(got / RECORD_SIZE));
    for (std::int64_t n = std::max<std::int64_t>(first, 1); n < end; ++n) {
      std::string_view record = std::string_view(block).substr(
          static_cast<std::size_t>(n - first) * RECORD_SIZE, RECORD_SIZE);
      ListLineSpelling spelling = spellListLine(n, record, encoding);
      if (spelling.reason.empty()) {
        emit(spelling.line, "\n");
        continue;
      }
      // The standard error's report comes after the lines before it.
      flush();
      omissions.add(n, spelling.reason);
    }
    flush();
    if (got < block.size())
      break;
  }
  std::int64_t omitted = omissions.finish();
  if (omitted == 0)
    endCommand(console, 0);
  console.writeError(std::to_string(omitted) + " of " +
                     std::to_string(count > 0 ? count - 1 : 0) +
                     " records are not in the export\n");
  endCommand(console, STATUS_FINDINGS);
}

} // namespace dizivav
