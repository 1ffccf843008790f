#include "driver/CheckFindings.h"
#include "driver/Commands.h"
#include "recordfile/LanguageFiles.h"

#include <string>

namespace dizivav {

namespace {

std::string_view severityName(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  default:
    return "note";
  }
}

std::string counted(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) +
         (count == 1 ? "" : "s");
}

// A finding in the form editors and build logs annotate,
// FILE:LINE:COLUMN: error|warning|note: message; an error or a warning in
// the list file shows the line, with a caret under the column.
void showFinding(Console &console, const Finding &finding,
                 std::string_view line, std::string &text) {
  auto shown = [&](std::string_view text) {
    return console.printable(text, Console::Stream::Output);
  };
  text += shown(finding.file);
  if (finding.line != 0) {
    text += ':';
    text += std::to_string(finding.line);
    text += ':';
    text += std::to_string(finding.column);
  }
  text += ": ";
  text += severityName(finding.severity);
  text += ": ";
  text += shown(finding.what);
  text += "\n";
  // Only the start of a long line is kept: a finding beyond it names its
  // column and character alone.
  if (finding.line != 0 && finding.severity != Severity::Note &&
      finding.column <= line.size() + 1) {
    text += "    ";
    text += shown(line);
    text += "\n    ";
    text += std::string(finding.column - 1, ' ');
    text += "^\n";
  }
}

} // namespace

void checkListFile(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  // The default language's records, for what its texts fill in.
  std::string defaultName = textFileName(std::nullopt);
  std::string defaultRecords;
  if (names.extension && platform.files.exists(defaultName)) {
    std::uint32_t count = 0;
    defaultRecords = readTextRecords(platform, defaultName, count);
  }
  std::size_t counts[3] = {};
  // Written a block at a time: each write of a message has its own cost.
  std::string out;
  RunChecker checker(defaultRecords, defaultName,
                     [&](const Finding &finding, std::string_view line) {
                       showFinding(console, finding, line, out);
                       ++counts[static_cast<int>(finding.severity)];
                       if (out.size() >= 64 * 1024) {
                         console.writeOutput(out);
                         out.clear();
                       }
                     });
  LineVisitor visitor;
  visitor.visit = [&](const RunPreview &sofar, const PreviewLine &line) {
    checker.checkLine(sofar, line);
  };
  visitor.laterForm = [&](const PreviewLine &line, const NoDosForm &form) {
    checker.laterForm(line, form);
  };
  visitor.laterControl = [&](const PreviewLine &line,
                             const ControlByte &control) {
    checker.laterControl(line, control);
  };
  visitor.end = [&](const PreviewLine &line) { checker.lineEnd(line); };
  // The checker keeps what it needs of the records itself.
  RunPreview preview =
      previewRun(platform, names, visitor, PreviewWritten::Skipped);
  CheckStatistics statistics = checker.finish(preview);
  console.writeOutput(out);

  std::string summary = "Records: ";
  if (preview.listFileRead) {
    summary += std::to_string(statistics.setByList);
    summary += " set by ";
    summary += console.printable(preview.listFile, Console::Stream::Output);
  } else {
    summary += "no list file";
  }
  summary +=
      ", " + std::to_string(statistics.pointedAtFiles) +
      " pointed at files in " +
      console.printable(preview.languageDirectory, Console::Stream::Output);
  if (statistics.comparedToDefault)
    summary += ", " + std::to_string(statistics.asInDefault) + " of " +
               std::to_string(statistics.comparedRecords) + " as in " +
               defaultName;
  summary += "\n" + counted(counts[0], "error") + ", " +
             counted(counts[1], "warning") + ", " + counted(counts[2], "note");
  if (preview.stop)
    summary += ": a run would stop at " +
               console.printable(preview.stop->where, Console::Stream::Output);
  else if (counts[0] != 0)
    summary += ": a run would not apply everything as written";
  else
    summary += ": a run would apply everything as written";
  console.writeOutput(summary + "\n");
  if (preview.stop)
    endCommand(console, STATUS_RUN_WOULD_STOP);
  if (counts[0] != 0)
    endCommand(console, STATUS_CHECK_ERRORS);
  endCommand(console, counts[1] != 0 ? STATUS_FINDINGS : 0);
}

} // namespace dizivav
