#pragma once

#include "driver/LanguageNames.h"
#include "driver/ListFileEncoding.h"
#include "driver/Passes.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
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
  std::string taken;      // the DOS text a run applies
  std::size_t textLength; // of the whole line's text, before any cut
  std::int64_t record = 0;
  bool holdsAttribute = false;
  char attribute = ' ';
  std::string text; // from position 7, before any cut
};

struct PreviewEntry {
  DirectoryEntry entry;
  DirectoryEntryUse use;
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
// holding any file longer than its reading.
struct RunPreview {
  std::string listFile; // upper case, as a run shows it
  std::string languageDirectory;
  bool listFileRead = false;
  ListEncoding encoding = ListEncoding::Dos;
  std::uint32_t recordCount = 0;
  // Up to and including the line where a run would stop.
  std::vector<PreviewLine> lines;
  std::vector<PreviewEntry> entries;
  std::optional<RunStop> stop;
  std::map<std::int64_t, RecordOutcome> written;
  // The records of written as they are now, RECORD_SIZE bytes each.
  std::map<std::int64_t, std::string> before;
};

RunPreview previewRun(Platform platform, const LanguageNames &names);

// Where a list line is: "VRQLST.FRE line 3".
std::string listLinePlace(const RunPreview &preview, std::size_t line);

} // namespace dizivav
