#pragma once

#include "driver/LanguageNames.h"
#include "driver/ListFileEncoding.h"
#include "driver/ListLineScanner.h"
#include "driver/Passes.h"
#include "platform/Platform.h"
#include "recordfile/TextRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// Where a run would stop, and why, in the run's own words.
struct RunStop {
  std::string where;
  std::string why;
};

// One list line as a run takes it, and what the checks need of the rest:
// however long the line, only its start is kept.
struct PreviewLine {
  std::size_t number = 0; // from 1
  // DOS text: its bytes hold UTF-8 sequences and nothing else above 0x7F;
  // where the first sequence stands (from 0) and its bytes.
  bool looksLikeUtf8 = false;
  std::size_t firstSequenceAt = 0;
  std::string firstSequence;
  // DOS text: where a byte stands that reads as a Latin-1 letter in a word.
  std::optional<std::size_t> latin1At;
  char latin1Byte = 0;
  // The DOS text a run applies, up to its first LIST_LINE_READ characters.
  std::string taken;
  // Of the whole line's text, before any cut; known once the line is read
  // to its end (lengthKnown), which may be after the line is visited.
  std::size_t textLength = 0;
  bool lengthKnown = false;
  std::int64_t record = 0;
  bool holdsAttribute = false;
  char attribute = ' ';
  std::string text; // from position 7, before any cut, as far as taken
  // Why a run would end at this line, in its words; empty when it applies.
  std::string refusal;
  // The characters of a UTF-8 line without a DOS form ("?" in taken), as
  // far as the line was read when it was visited.
  std::vector<NoDosForm> noDosForms;
  // The first control byte of the text a run takes, if read by then.
  std::optional<ControlByte> control;
};

struct PreviewEntry {
  DirectoryEntry entry;
  DirectoryEntryUse use;
  std::string refusal; // of its record number, as for a list line
};

// What a run leaves in one record it writes.
struct RecordOutcome {
  char attribute = ' ';
  // Held in place: a record a line costs no allocation of its own.
  std::array<char, RECORD_TEXT_WIDTH> textBytes{};
  std::size_t attributeLine = 0; // the list line it comes from, 0: kept
  std::size_t textLine = 0;      // 0: a language file's reference
  std::string textFile;          // that file's DOS path

  std::string_view text() const { return {textBytes.data(), textBytes.size()}; }
  // The field TextRecordFile::textField(s) gives, made in place.
  void setText(std::string_view s);
};

// The records a run would write and what it leaves in each, by record
// number (those a run can select), visited in the numbers' order. Held in
// one array in the order first written, with an index by number: a list
// file's thousands of records cost no allocation each.
class WrittenRecords {
public:
  // Record n's outcome, made (as RecordOutcome{} is) when first asked for;
  // valid until the next call.
  RecordOutcome &at(std::int64_t n);
  void clear();
  bool empty() const { return outcomes_.empty(); }
  // Room for the records a file of count records can have written.
  void reserve(std::size_t count);

  template <typename Visit> void inOrder(Visit visit) const {
    for (std::size_t n = 0; n < index_.size(); ++n)
      if (index_[n] != 0)
        visit(static_cast<std::int64_t>(n), outcomes_[index_[n] - 1]);
  }

private:
  std::vector<std::uint32_t> index_; // by number: 1 + where, or 0
  std::vector<RecordOutcome> outcomes_;
};

// What a run would read and write, worked out without writing anything or
// holding any file longer than its reading. The lines and files past the
// point where a run would stop are read on as well, for what they hold.
// Its memory is bounded by the records a run can select.
struct RunPreview {
  std::string listFile; // upper case, as a run shows it
  std::string languageDirectory;
  bool listFileRead = false;
  ListEncoding encoding = ListEncoding::Dos;
  std::optional<Utf16Form> utf16; // a list file saved as UTF-16
  std::uint32_t recordCount = 0;
  // The language directory's files, read before the list file's lines.
  std::vector<PreviewEntry> entries;
  bool directoryRead = false;
  std::optional<RunStop> stop;
  // The stop is at the mark's or the backup's name, before any line.
  bool stopsAtBackup = false;
  // Up to where a run would stop; left empty unless keepsWritten.
  bool keepsWritten = true;
  WrittenRecords written;
  // The text file's records as they are, from record 0, up to the last a
  // run can select: RECORD_SIZE bytes each.
  std::string records;

  // Record n as it is now: RECORD_SIZE bytes, or empty when the file does
  // not hold it.
  std::string_view record(std::int64_t n) const;
};

// What is told of each list line as it is read: the lines are not kept, nor
// more than the start of any line, so that a list file of any length, or a
// line of any length, takes no more memory than the start of one line.
struct LineVisitor {
  // Once the line is read to its end, or, in a UTF-8 line, up to its first
  // character without a DOS form beyond its first LIST_LINE_READ: by then
  // whether a run stops at the line is known.
  std::function<void(const RunPreview &preview, const PreviewLine &line)> visit;
  // What is read of the line after that: each further character without a
  // DOS form, or the first control byte.
  std::function<void(const PreviewLine &line, const NoDosForm &form)> laterForm;
  std::function<void(const PreviewLine &line, const ControlByte &control)>
      laterControl;
  // The line read to its end, its textLength known.
  std::function<void(const PreviewLine &line)> end;
};

// Whether the preview keeps what a run would write to each record (its
// written): a caller that never reads it saves its work and memory.
enum class PreviewWritten { Kept, Skipped };

RunPreview previewRun(Platform platform, const LanguageNames &names,
                      const LineVisitor &visitor = {},
                      PreviewWritten written = PreviewWritten::Kept);

// Where a list line is: "VRQLST.FRE line 3".
std::string listLinePlace(const RunPreview &preview, std::size_t line);
// The same appended to text.
void appendListLinePlace(std::string &text, const RunPreview &preview,
                         std::size_t line);

// The records of a text file from record 0, read in blocks and held only
// while it is read: at most as many as a run can select.
std::string readTextRecords(Platform platform, const std::string &name,
                            std::uint32_t &recordCount);

} // namespace dizivav
