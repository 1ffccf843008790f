#include "driver/RunPreview.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/ListLine.h"
#include "recordfile/TextRecordFile.h"

#include <algorithm>

namespace dizivav {

namespace {

// Reads the list file's lines as a run takes them, up to the line where the
// run would stop.
void previewListFile(Platform platform, RunPreview &preview) {
  BufferedFile list(platform, preview.listFile, true, std::nullopt,
                    BufferedFile::Output::None);
  preview.listFileRead = true;
  std::string bytes;
  for (std::size_t number = 1; readWholeLine(list, bytes); ++number) {
    PreviewLine line;
    line.number = number;
    if (number == 1 && std::string_view(bytes).starts_with(BYTE_ORDER_MARK)) {
      preview.encoding = ListEncoding::Utf8;
      bytes.erase(0, BYTE_ORDER_MARK.size());
      if (bytes.empty() && list.lineLength() == BYTE_ORDER_MARK.size())
        break; // the mark alone, no line
    }
    line.looksLikeUtf8 = looksLikeUtf8(bytes);
    std::string dos = bytes;
    if (preview.encoding == ListEncoding::Utf8) {
      NoDosForm missing;
      if (!dosFromUtf8(bytes, dos, missing)) {
        // A run converts every line before it changes any record.
        preview.stop =
            RunStop{listLinePlace(preview, number),
                    "character " + std::to_string(missing.position) + ": " +
                        describeNoDosForm(missing) +
                        " has no code page 437 form; no record would change"};
        preview.written.clear();
        return;
      }
    }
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
    if (preview.stop)
      continue; // later lines only matter to a UTF-8 file's conversion
    preview.lines.push_back(line);

    std::string refusal =
        TextRecordFile::selectionRefusal(line.record, preview.recordCount);
    if (refusal.empty() && !line.holdsAttribute)
      refusal = "List line too short to hold an attribute byte";
    if (!refusal.empty()) {
      preview.stop = RunStop{listLinePlace(preview, number), refusal};
      if (preview.encoding == ListEncoding::Dos)
        return;
      continue;
    }
    RecordOutcome &outcome = preview.written[line.record];
    outcome.attribute = line.attribute;
    outcome.attributeLine = number;
    outcome.text = TextRecordFile::textField(line.text);
    outcome.textLine = number;
    outcome.textFile.clear();
  }
}

void previewDirectory(Platform platform, const std::string &directory,
                      RunPreview &preview) {
  std::string pattern = directory + "\\*.*";
  std::vector<DirectoryEntry> entries;
  if (!platform.files.searchDirectory(pattern, entries)) {
    preview.stop = RunStop{
        pattern, "Error encountered! (" +
                     std::string(errorDescription(platform.files.lastError())) +
                     ")"};
    return;
  }
  for (const DirectoryEntry &entry : entries) {
    DirectoryEntryUse use = directoryEntryUse(directory, entry);
    preview.entries.push_back({entry, use});
    if (!use.refusal.empty())
      continue;
    std::string refusal =
        TextRecordFile::selectionRefusal(use.number, preview.recordCount);
    if (!refusal.empty()) {
      preview.stop = RunStop{directory + "\\" + entry.name, refusal};
      return;
    }
    RecordOutcome &outcome = preview.written[use.number];
    outcome.text = TextRecordFile::textField(use.reference);
    outcome.textLine = 0;
    outcome.textFile = directory + "\\" + entry.name;
  }
}

} // namespace

std::string listLinePlace(const RunPreview &preview, std::size_t line) {
  return preview.listFile + " line " + std::to_string(line);
}

RunPreview previewRun(Platform platform, const LanguageNames &names) {
  FileSystem &files = platform.files;
  RunPreview preview;
  // Each file is held only while it is read: the host program may want the
  // text file meanwhile.
  {
    BufferedFile text(platform, names.textFile, true, std::nullopt,
                      BufferedFile::Output::None);
    preview.recordCount =
        static_cast<std::uint32_t>(text.inputLength() / RECORD_SIZE);
  }

  preview.listFile = names.listFile;
  preview.languageDirectory = names.languageDirectory;
  // As in a run: only a list file known to be missing is skipped.
  if (files.exists(names.listFile) || files.lastError() != DOS_FILE_NOT_FOUND)
    previewListFile(platform, preview);
  if (!preview.stop)
    previewDirectory(platform, names.languageDirectory, preview);
  if (preview.written.empty())
    return preview;

  // The records as they are, read once from start to end.
  BufferedFile text(platform, names.textFile, true, std::nullopt,
                    BufferedFile::Output::None);
  constexpr std::size_t RECORDS_PER_READ = 64;
  std::string block(RECORDS_PER_READ * RECORD_SIZE, '\0');
  auto next = preview.written.begin();
  for (std::int64_t first = 0; next != preview.written.end();
       first += RECORDS_PER_READ) {
    std::size_t got = text.readExact(block.data(), block.size());
    std::int64_t end = first + static_cast<std::int64_t>(got / RECORD_SIZE);
    for (; next != preview.written.end() && next->first < end; ++next) {
      std::string image =
          block.substr((next->first - first) * RECORD_SIZE, RECORD_SIZE);
      if (next->second.attributeLine == 0)
        next->second.attribute = image[0];
      preview.before[next->first] = image;
    }
    if (got < block.size())
      break;
  }
  return preview;
}

} // namespace dizivav
