#include "driver/Commands.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/ListLineSpelling.h"
#include "recordfile/TextRecord.h"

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
    console_.writeError(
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
  auto emit = [&](const std::string &text, std::string_view end) {
    console.writeOutput((shown && encoding == ListEncoding::Dos
                             ? console.printable(text, Console::Stream::Output)
                             : text) +
                        std::string(end));
  };
  if (encoding == ListEncoding::Utf8)
    emit(std::string(BYTE_ORDER_MARK), "");

  Omissions omissions(console);
  // Record 0 is never selected, so no list line names it.
  std::string record(RECORD_SIZE, '\0');
  for (std::int64_t n = 0; n < count; ++n) {
    if (text.readExact(record.data(), RECORD_SIZE) < RECORD_SIZE)
      break;
    if (n == 0)
      continue;
    ListLineSpelling spelling = spellListLine(n, record, encoding);
    if (spelling.reason.empty())
      emit(spelling.line, "\n");
    else
      omissions.add(n, spelling.reason);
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
