#include "driver/Commands.h"
#include "driver/RunPreview.h"
#include "platform/DosName.h"
#include "recordfile/TextRecord.h"

namespace dizivav {

namespace {

// An attribute byte and a text as the diff shows them: the text without
// the blanks that pad it.
std::string shownRecord(Console &console, char attribute,
                        std::string_view text) {
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  // Appended piece by piece: GCC 12 sees an overlap that is not there in a
  // chain of string additions.
  std::string shown = "'";
  shown += console.printable(std::string_view(&attribute, 1),
                             Console::Stream::Output);
  shown += "' ";
  shown += console.printable(text, Console::Stream::Output);
  return shown;
}

} // namespace

void showRunChanges(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  RunPreview preview = previewRun(platform, names);
  std::string textFile =
      console.printable(toUpperDos(names.textFile), Console::Stream::Output);
  std::size_t changed = 0;
  // The platform hands the lines over in blocks; on a terminal the - and +
  // lines are coloured.
  for (const auto &[record, outcome] : preview.written) {
    std::string_view before = preview.record(record);
    std::string after = outcome.attribute + outcome.text;
    if (before.size() != RECORD_SIZE || before == after)
      continue;
    if (changed++ == 0)
      console.writeOutput("--- " + textFile + " as it is\n+++ " + textFile +
                          " after a run\n");
    std::string source =
        outcome.textLine != 0
            ? listLinePlace(preview, outcome.textLine)
            : console.printable(outcome.textFile, Console::Stream::Output);
    std::string heading =
        "@@ record #" + std::to_string(record) + ": text from " + source;
    if (outcome.textLine == 0 && outcome.attributeLine != 0)
      heading +=
          ", attribute from " + listLinePlace(preview, outcome.attributeLine);
    heading += " @@\n";
    console.writeOutput(heading);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // operator+ on a character and a temporary at -O3.
    std::string removed = "-";
    removed += shownRecord(console, before[0], before.substr(1));
    removed += '\n';
    console.writeOutput(removed, Tint::Removed);
    std::string added = "+";
    added += shownRecord(console, outcome.attribute, outcome.text);
    added += '\n';
    console.writeOutput(added, Tint::Added);
  }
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
