#include "driver/Commands.h"
#include "driver/RunPreview.h"
#include "platform/DosName.h"
#include "recordfile/TextRecord.h"

namespace dizivav {

namespace {

// A record's line as the diff shows it, after its sign: the attribute byte
// and the text without the blanks that pad it. Appended piece by piece
// (GCC 12 sees an overlap that is not there in a chain of string
// additions), into a line whose room is kept from record to record.
void showRecord(Console &console, char sign, char attribute,
                std::string_view text, std::string &line) {
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  line.clear();
  line += sign;
  line += '\'';
  console.appendPrintable(line, std::string_view(&attribute, 1),
                          Console::Stream::Output);
  line += "' ";
  console.appendPrintable(line, text, Console::Stream::Output);
  line += '\n';
}

} // namespace

void showRunChanges(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  RunPreview preview = previewRun(platform, names);
  std::string textFile =
      console.printable(toUpperDos(names.textFile), Console::Stream::Output);
  std::size_t changed = 0;
  std::string heading, removed, added, after;
  // The platform hands the lines over in blocks; on a terminal the - and +
  // lines are coloured.
  preview.written.inOrder(
      [&](std::int64_t record, const RecordOutcome &outcome) {
        std::string_view before = preview.record(record);
        after.assign(1, outcome.attribute);
        after += outcome.text();
        if (before.size() != RECORD_SIZE || before == after)
          return;
        if (changed++ == 0)
          console.writeOutput("--- " + textFile + " as it is\n+++ " + textFile +
                              " after a run\n");
        heading = "@@ record #";
        heading += std::to_string(record);
        heading += ": text from ";
        if (outcome.textLine != 0)
          appendListLinePlace(heading, preview, outcome.textLine);
        else
          console.appendPrintable(heading, outcome.textFile,
                                  Console::Stream::Output);
        if (outcome.textLine == 0 && outcome.attributeLine != 0) {
          heading += ", attribute from ";
          appendListLinePlace(heading, preview, outcome.attributeLine);
        }
        heading += " @@\n";
        console.writeOutput(heading);
        showRecord(console, '-', before[0], before.substr(1), removed);
        console.writeOutput(removed, Tint::Removed);
        showRecord(console, '+', outcome.attribute, outcome.text(), added);
        console.writeOutput(added, Tint::Added);
      });
  console.writeOutput(changed == 0
                          ? std::string("No record would change")
                          : std::to_string(changed) +
                                (changed == 1 ? " record" : " records") +
                                " would change");
  console.writeOutput(preview.stop ? "\n" : ", nothing is written\n");
  if (preview.stop) {
    console.writeOutput(
        "A run would stop at " +
        console.printable(preview.stop->where, Console::Stream::Output) + ": " +
        console.printable(preview.stop->why, Console::Stream::Output) + "\n");
    endCommand(console, STATUS_RUN_WOULD_STOP);
  }
  endCommand(console, changed == 0 ? 0 : STATUS_RUN_WOULD_CHANGE);
}

} // namespace dizivav
