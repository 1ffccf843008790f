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

// Reads the list file's lines as a run takes them, and on past the line
// where the run would stop.
void previewListFile(Platform platform, RunPreview &preview,
                     const LineVisitor &visit) {
  BufferedFile list(platform, preview.listFile, true, std::nullopt,
                    BufferedFile::Output::None);
  preview.listFileRead = true;
  std::string bytes;
  for (std::size_t number = 1; readWholeLine(list, bytes); ++number) {
    PreviewLine line;
    line.number = number;
    if (number == 1) {
      if (std::string_view(bytes).starts_with(BYTE_ORDER_MARK)) {
        preview.encoding = ListEncoding::Utf8;
        bytes.erase(0, BYTE_ORDER_MARK.size());
        if (bytes.empty() && list.lineLength() == BYTE_ORDER_MARK.size())
          break; // the mark alone, no line
      } else {
        preview.utf16 = utf16Form(bytes);
      }
    }
    line.looksLikeUtf8 = looksLikeUtf8(bytes);
    std::string dos = bytes;
    if (preview.encoding == ListEncoding::Utf8) {
      line.noDosForms = noDosForms(bytes, dos);
      if (!line.noDosForms.empty() && !preview.stop) {
        // A run converts every line before it changes any record.
        const NoDosForm &missing = line.noDosForms.front();
        preview.stop =
            RunStop{listLinePlace(preview, number),
                    "character " + std::to_string(missing.position) + ": " +
                        describeNoDosForm(missing) +
                        " has no code page 437 form; no record would change"};
        preview.written.clear();
      }
    }
    line.bytes = bytes;
    std::string_view whole(dos);
    whole = whole.substr(0, whole.find('\0'));
    line.textLength =
        whole.size() > TEXT_POSITION ? whole.size() - TEXT_POSITION : 0;
    line.taken = std::string(asARunReads(dos, preview.encoding));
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
      preview.stop = RunStop{listLinePlace(preview, number), line.refusal};
    if (!preview.stop) {
      RecordOutcome &outcome = preview.written[line.record];
      outcome.attribute = line.attribute;
      outcome.attributeLine = number;
      outcome.text = TextRecordFile::textField(line.text);
      outcome.textLine = number;
      outcome.textFile.clear();
    }
    if (visit)
      visit(preview, line);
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
    if (preview.stop)
      continue;
    RecordOutcome &outcome = preview.written[entry.use.number];
    outcome.text = TextRecordFile::textField(entry.use.reference);
    outcome.textLine = 0;
    outcome.textFile = where;
  }
}

} // namespace

std::string_view RunPreview::record(std::int64_t n) const {
  auto at = static_cast<std::size_t>(n) * RECORD_SIZE;
  if (n < 0 || at + RECORD_SIZE > records.size())
    return {};
  return std::string_view(records).substr(at, RECORD_SIZE);
}

std::string listLinePlace(const RunPreview &preview, std::size_t line) {
  return preview.listFile + " line " + std::to_string(line);
}

std::string readTextRecords(Platform platform, const std::string &name,
                            std::uint32_t &recordCount) {
  BufferedFile text(platform, name, true, std::nullopt,
                    BufferedFile::Output::None);
  recordCount = static_cast<std::uint32_t>(text.inputLength() / RECORD_SIZE);
  std::size_t wanted =
      std::min<std::size_t>(recordCount, SELECTABLE_RECORDS) * RECORD_SIZE;
  constexpr std::size_t BLOCK = 64 * 1024;
  std::string records(wanted, '\0');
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
                      const LineVisitor &visit) {
  FileSystem &files = platform.files;
  RunPreview preview;
  // Each file is held only while it is read: the host program may want the
  // text file meanwhile.
  preview.records =
      readTextRecords(platform, names.textFile, preview.recordCount);
  // Met before the list file's first line, as the run meets it.
  if (auto obstacle = backupObstacle(platform, names)) {
    preview.stop = RunStop{obstacle->where, obstacle->why};
    preview.stopsAtBackup = true;
  }

  preview.listFile = names.listFile;
  preview.languageDirectory = names.languageDirectory;
  preview.directoryRead =
      readDirectory(platform, names.languageDirectory, preview);
  int searchError = files.lastError();
  // As in a run: only a list file known to be missing is skipped.
  if (files.exists(names.listFile) || files.lastError() != DOS_FILE_NOT_FOUND)
    previewListFile(platform, preview, visit);
  previewDirectory(names.languageDirectory, searchError, preview);
  for (auto &[record, outcome] : preview.written)
    if (outcome.attributeLine == 0 && !preview.record(record).empty())
      outcome.attribute = preview.record(record)[0];
  return preview;
}

} // namespace dizivav
