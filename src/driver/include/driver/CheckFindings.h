#pragma once

#include "driver/RunPreview.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// Errors a run would apply other than as written, or not at all; warnings
// a run goes past but a translator should see; notes about what is no
// fault at all.
enum class Severity { Error, Warning, Note };

struct Finding {
  Severity severity = Severity::Error;
  std::string file;       // "VRQLST.FRE", or a language file's DOS path
  std::size_t line = 0;   // from 1; 0 for a file as a whole
  std::size_t column = 0; // from 1, in characters of the line
  std::string what;       // DOS text
  bool stops = false;     // a run would stop there
};

// How much of the text file a run would give the language.
struct CheckStatistics {
  std::size_t setByList = 0;       // records the list file sets
  std::size_t pointedAtFiles = 0;  // records the language files point at
  bool comparedToDefault = false;  // the default language's file was read
  std::size_t asInDefault = 0;     // records after a run whose text is
  std::size_t comparedRecords = 0; // the default language's, of these
};

struct CheckResult {
  // The list file's by line and column, then the language directory's.
  std::vector<Finding> findings;
  CheckStatistics statistics;
};

// Every finding of a previewed run. defaultRecords: the default language's
// records (readTextRecords) when its text file stands beside the checked
// one, else empty; the % directives of a new text are compared with that
// record's, or with the record's text now without it.
CheckResult checkFindings(const RunPreview &preview,
                          std::string_view defaultRecords,
                          std::string_view defaultName);

} // namespace dizivav
