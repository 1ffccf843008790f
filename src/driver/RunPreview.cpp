#include "driver/RunPreview.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/BackupObstacle.h"
#include "driver/ListLine.h"
#include "recordfile/TextRecordFile.h"

#include <algorithm>

namespace dizivav {

namespace {

// Record numbers are 16-bit and signed: no run selects one past 32767.
constexpr std::uint32_t SELECTABLE_RECORDS = 32768;

// The line's fields and what a run does with it, once the line is read as
// far as the checks of its start need.
void takeLine(RunPreview &preview, PreviewLine &line,
              const ListLineScanner &scan) {
  line.looksLikeUtf8 = scan.looksLikeUtf8();
  line.firstSequenceAt = scan.firstSequenceAt();
  line.firstSequence = scan.firstSequence();
  line.latin1At = scan.latin1At();
  line.latin1Byte = scan.latin1Byte();
  if (!line.noDosForms.empty() && !preview.stop) {
    // A run converts every line before it changes any record.
    const NoDosForm &missing = line.noDosForms.front();
    preview.stop =
        RunStop{listLinePlace(preview, line.number),
                "character " + std::to_string(missing.position) + ": " +
                    describeNoDosForm(missing) +
                    " has no code page 437 form; no record would change"};
    preview.written.clear();
  }
  line.taken = scan.taken();
  ListLine fields = parseListLine(line.taken);
  line.record = fields.number;
  line.holdsAttribute = fields.holdsAttribute;
  line.attribute = fields.attribute;
  line.text = std::string(fields.text);
  line.refusal =
      TextRecordFile::selectionRefusal(line.record, preview.recordCount);
  if (line.refusal.empty() && !line.holdsAttribute)
    line.refusal = "List line too short to hold an attribute byte";
  if (!line.refusal.empty() && !preview.stop)
    preview.stop = RunStop{listLinePlace(preview, line.number), line.refusal};
  if (!preview.stop && preview.keepsWritten) {
    RecordOutcome &outcome = preview.written.at(line.record);
    outcome.attribute = line.attribute;
    outcome.attributeLine = line.number;
    outcome.setText(line.text);
    outcome.textLine = line.number;
    outcome.textFile.clear();
  }
}

// Reads the list file's lines as a run takes them, and on past the line
// where the run would stop. A line is read in pieces of one line read
// each, and only its start is kept.
void previewListFile(Platform platform, RunPreview &preview,
                     const LineVisitor &visitor) {
  BufferedFile list(platform, preview.listFile, true, std::nullopt,
                    BufferedFile::Output::None);
  preview.listFileRead = true;
  for (std::size_t number = 1;; ++number) {
    const char *read = list.readLine();
    if (!read)
      return;
    std::string_view piece(read, list.lineLength());
    PreviewLine line;
    line.number = number;
    bool visited = false;
    ListLineScanner *scanning = nullptr;
    auto visit = [&] {
      visited = true;
      takeLine(preview, line, *scanning);
      if (visitor.visit)
        visitor.visit(preview, line);
    };
    if (number == 1 && piece.starts_with(BYTE_ORDER_MARK)) {
      preview.encoding = ListEncoding::Utf8;
      piece.remove_prefix(BYTE_ORDER_MARK.size());
      if (piece.empty())
        return; // the mark alone, no line
    }
    // The first line's start tells a UTF-16 file.
    constexpr std::size_t UTF16_LOOK = 4096;
    ListLineScanner scan(
        preview.encoding, number == 1 ? UTF16_LOOK : 0,
        [&](NoDosForm form) {
          if (visited) {
            if (visitor.laterForm)
              visitor.laterForm(line, form);
            return;
          }
          bool beyondStart = form.position > LIST_LINE_READ;
          line.noDosForms.push_back(std::move(form));
          // Whether a run stops here is known: the start's findings can be
          // told before the rest of the line is read.
          if (beyondStart)
            visit();
        },
        [&](ControlByte control) {
          if (!visited)
            line.control = control;
          else if (visitor.laterControl)
            visitor.laterControl(line, control);
        });
    scanning = &scan;
    for (;;) {
      bool ends = !piece.empty() && piece.back() == '\n';
      if (ends)
        piece.remove_suffix(1);
      scan.feed(piece);
      // A piece shorter than a whole read is the last line's end.
      if (ends || list.lineLength() < LIST_LINE_READ)
        break;
      read = list.readLine();
      if (!read)
        break;
      piece = std::string_view(read, list.lineLength());
    }
    scan.finish();
    if (number == 1 && preview.encoding == ListEncoding::Dos)
      preview.utf16 = utf16Form(scan.raw());
    std::size_t whole = scan.length();
    line.textLength = whole > TEXT_POSITION ? whole - TEXT_POSITION : 0;
    line.lengthKnown = true;
    if (!visited)
      visit();
    if (visitor.end)
      visitor.end(line);
  }
}

// The language directory's files, each with why a run would refuse it;
// false when the directory cannot be searched.
bool readDirectory(Platform platform, const std::string &directory,
                   RunPreview &preview) {
  std::vector<DirectoryEntry> entries;
  if (!platform.files.searchDirectory(directory + "\\*.*", entries))
    return false;
  for (const DirectoryEntry &entry : entries) {
    // Braces: not every compiler builds an aggregate from parentheses.
    PreviewEntry &previewed = preview.entries.emplace_back(
        PreviewEntry{entry, directoryEntryUse(directory, entry), {}});
    if (previewed.use.refusal.empty())
      previewed.refusal = TextRecordFile::selectionRefusal(previewed.use.number,
                                                           preview.recordCount);
  }
  return true;
}

// What the directory pass would write, after the list file's lines.
void previewDirectory(const std::string &directory, int searchError,
                      RunPreview &preview) {
  if (!preview.directoryRead) {
    if (!preview.stop)
      preview.stop =
          RunStop{directory + "\\*.*",
                  "Error encountered! (" +
                      std::string(errorDescription(searchError)) + ")"};
    return;
  }
  for (const PreviewEntry &entry : preview.entries) {
    if (!entry.use.refusal.empty())
      continue;
    std::string where = directory + "\\" + entry.entry.name;
    if (!entry.refusal.empty() && !preview.stop)
      preview.stop = RunStop{where, entry.refusal};
    if (preview.stop || !preview.keepsWritten)
      continue;
    RecordOutcome &outcome = preview.written.at(entry.use.number);
    outcome.setText(entry.use.reference);
    outcome.textLine = 0;
    outcome.textFile = where;
    // A record no list line sets keeps its attribute.
    std::string_view now = preview.record(entry.use.number);
    if (outcome.attributeLine == 0 && !now.empty())
      outcome.attribute = now[0];
  }
}

} // namespace

void RecordOutcome::setText(std::string_view s) {
  std::string_view bytes = TextRecordFile::fieldBytes(s);
  auto end = std::copy(bytes.begin(), bytes.end(), textBytes.begin());
  std::fill(end, textBytes.end(), ' ');
}

RecordOutcome &WrittenRecords::at(std::int64_t n) {
  auto number = static_cast<std::size_t>(n);
  if (number >= index_.size())
    index_.resize(std::max<std::size_t>(number + 1, 2 * index_.size()), 0);
  std::uint32_t &where = index_[number];
  if (where == 0) {
    outcomes_.emplace_back();
    where = static_cast<std::uint32_t>(outcomes_.size());
  }
  return outcomes_[where - 1];
}

void WrittenRecords::clear() {
  index_.clear();
  outcomes_.clear();
}

void WrittenRecords::reserve(std::size_t count) {
  count = std::min<std::size_t>(count, SELECTABLE_RECORDS);
  index_.reserve(count);
  // Only the pages written to are taken.
  outcomes_.reserve(count);
}

std::string_view RunPreview::record(std::int64_t n) const {
  auto at = static_cast<std::size_t>(n) * RECORD_SIZE;
  if (n < 0 || at + RECORD_SIZE > records.size())
    return {};
  return std::string_view(records).substr(at, RECORD_SIZE);
}

std::string listLinePlace(const RunPreview &preview, std::size_t line) {
  std::string place;
  appendListLinePlace(place, preview, line);
  return place;
}

void appendListLinePlace(std::string &text, const RunPreview &preview,
                         std::size_t line) {
  text += preview.listFile;
  text += " line ";
  text += std::to_string(line);
}

std::string readTextRecords(Platform platform, const std::string &name,
                            std::uint32_t &recordCount) {
  BufferedFile text(platform, name, true, std::nullopt,
                    BufferedFile::Output::None);
  recordCount = static_cast<std::uint32_t>(text.inputLength() / RECORD_SIZE);
  std::size_t wanted =
      std::min<std::size_t>(recordCount, SELECTABLE_RECORDS) * RECORD_SIZE;
  constexpr std::size_t BLOCK = 64 * 1024;
  // Its pages taken at once: a fault a page costs more than the reading.
  std::string records;
  records.reserve(wanted);
  platform.memory.prepare(records.data(), wanted);
  records.resize(wanted);
  std::size_t got = 0;
  while (got < wanted) {
    std::size_t part =
        text.readExact(records.data() + got, std::min(BLOCK, wanted - got));
    got += part;
    if (part == 0)
      break;
  }
  // A file that shrank while it was read holds only the whole records read.
  records.resize(got - got % RECORD_SIZE);
  return records;
}

RunPreview previewRun(Platform platform, const LanguageNames &names,
                      const LineVisitor &visitor, PreviewWritten written) {
  FileSystem &files = platform.files;
  RunPreview preview;
  preview.keepsWritten = written == PreviewWritten::Kept;
  // Each file is held only while it is read: the host program may want the
  // text file meanwhile.
  preview.records =
      readTextRecords(platform, names.textFile, preview.recordCount);
  // Met before the list file's first line, as the run meets it.
  if (auto obstacle = backupObstacle(platform, names)) {
    preview.stop = RunStop{obstacle->where, obstacle->why};
    preview.stopsAtBackup = true;
  }
  if (preview.keepsWritten)
    preview.written.reserve(preview.recordCount);

  preview.listFile = names.listFile;
  preview.languageDirectory = names.languageDirectory;
  preview.directoryRead =
      readDirectory(platform, names.languageDirectory, preview);
  int searchError = files.lastError();
  // As in a run: only a list file known to be missing is skipped.
  if (files.exists(names.listFile) || files.lastError() != DOS_FILE_NOT_FOUND)
    previewListFile(platform, preview, visitor);
  previewDirectory(names.languageDirectory, searchError, preview);
  return preview;
}

} // namespace dizivav
