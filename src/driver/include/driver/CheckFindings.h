#pragma once

#include "driver/RunPreview.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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

// Where each finding goes, as it is found: with the list line as a run
// takes it, or an empty one for a language file's finding.
using FindingSink =
    std::function<void(const Finding &finding, std::string_view line)>;

// Checks a previewed run line by line, as the preview reads them, then the
// language directory. defaultRecords: the default language's records
// (readTextRecords) when its text file stands beside the checked one, else
// empty; the % directives of a new text are compared with that record's,
// or without it with the record's text now.
class RunChecker {
public:
  RunChecker(std::string_view defaultRecords, std::string_view defaultName,
             FindingSink sink);
  // Each list line's findings, in the order of their columns, as the
  // preview's LineVisitor tells of the line. Of a UTF-8 line with a
  // character without a DOS form beyond its first LIST_LINE_READ, what is
  // read after that follows, and the length of its text comes last.
  void checkLine(const RunPreview &preview, const PreviewLine &line);
  void laterForm(const PreviewLine &line, const NoDosForm &form);
  void laterControl(const PreviewLine &line, const ControlByte &control);
  void lineEnd(const PreviewLine &line);
  // The language directory's findings once the preview is complete, and
  // what the statistics come to.
  CheckStatistics finish(const RunPreview &preview);

private:
  void add(Severity severity, const PreviewLine &line, std::size_t column,
           std::string what, bool stops = false);
  void tellBackupStop(const RunPreview &preview);
  void checkUtf16(const RunPreview &preview);
  void checkEncoding(const RunPreview &preview, const PreviewLine &line);
  void checkFields(const RunPreview &preview, const PreviewLine &line);
  void addNoDosForm(const PreviewLine &line, const NoDosForm &form, bool first);
  void checkLength(const PreviewLine &line);
  void addControlByte(const PreviewLine &line, const ControlByte &control);
  // Tells the line's findings so far, in the order of their columns.
  void tellLine(const PreviewLine &line);
  void checkText(const RunPreview &preview, const PreviewLine &line);
  void checkDirectives(const RunPreview &preview, const PreviewLine &line,
                       const std::string &field);
  void checkDirectory(const RunPreview &preview);
  void setAsDefault(std::int64_t record, std::string_view text);
  void compareToDefault(const RunPreview &preview);

  std::string_view defaultRecords_;
  std::string_view defaultName_;
  FindingSink sink_;
  std::vector<Finding> lineFindings_; // of the line being checked
  bool lengthChecked_ = false;        // when the line was visited
  std::string listFile_;
  // The record's text field from the last language file that names it.
  std::map<std::int64_t, std::pair<std::string, std::string>> references_;
  bool referencesRead_ = false;
  std::vector<std::size_t> namedOn_; // by record: its last list line, or 0
  bool backupStopTold_ = false;
  // By record: whether the last text a line or file sets is the default
  // language's, compared as it is set so that no text need be kept.
  enum class AsDefault : unsigned char { Unset, Same, Differs };
  std::vector<AsDefault> asDefault_;
  bool utf8Told_ = false;
  bool latin1Told_ = false;
  bool utf16Told_ = false;
  CheckStatistics statistics_;
};

} // namespace dizivav
