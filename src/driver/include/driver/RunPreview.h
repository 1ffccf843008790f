#pragma once

#include "driver/LanguageNames.h"
#include "driver/ListFileEncoding.h"
#include "driver/Passes.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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

// One list line as a run takes it.
struct PreviewLine {
  std::size_t number = 0; // from 1
  // Its bytes in the file hold UTF-8 sequences and nothing else above 0x7F.
  bool looksLikeUtf8 = false;
  std::string bytes;      // as in the file, without the line feed
  std::string taken;      // the DOS text a run applies
  std::size_t textLength; // of the whole line's text, before any cut
  std::int64_t record = 0;
  bool holdsAttribute = false;
  char attribute = ' ';
  std::string text; // from position 7, before any cut
  // Why a run would end at this line, in its words; empty when it applies.
  std::string refusal;
  // The characters of a UTF-8 line without a DOS form ("?" in taken).
  std::vector<NoDosForm> noDosForms;
};

struct PreviewEntry {
  DirectoryEntry entry;
  DirectoryEntryUse use;
  std::string refusal; // of its record number, as for a list line
};

// What a run leaves in one record it writes.
struct RecordOutcome {
  char attribute = ' ';
  std::string text;              // RECORD_TEXT_WIDTH bytes
  std::size_t attributeLine = 0; // the list line it comes from, 0: kept
  std::size_t textLine = 0;      // 0: a language file's reference
  std::string textFile;          // that file's DOS path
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
  // Up to where a run would stop.
  std::map<std::int64_t, RecordOutcome> written;
  // The text file's records as they are, from record 0, up to the last a
  // run can select: RECORD_SIZE bytes each.
  std::string records;

  // Record n as it is now: RECORD_SIZE bytes, or empty when the file does
  // not hold it.
  std::string_view record(std::int64_t n) const;
};

// Called for each list line once it is read, with the preview so far: the
// lines are not kept, so that a list file of any length takes no more
// memory than one of its lines.
using LineVisitor =
    std::function<void(const RunPreview &preview, const PreviewLine &line)>;

RunPreview previewRun(Platform platform, const LanguageNames &names,
                      const LineVisitor &visit = {});

// Where a list line is: "VRQLST.FRE line 3".
std::string listLinePlace(const RunPreview &preview, std::size_t line);

// The records of a text file from record 0, read in blocks and held only
// while it is read: at most as many as a run can select.
std::string readTextRecords(Platform platform, const std::string &name,
                            std::uint32_t &recordCount);

} // namespace dizivav
