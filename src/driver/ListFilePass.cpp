#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/LeadingNumber.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace dizivav {

namespace {
// Positions of a list line, counting from 0: record number from the start,
// attribute byte, separator, then the text.
constexpr std::size_t ATTRIBUTE_POSITION = 4;
constexpr std::size_t TEXT_POSITION = 6;
} // namespace

void applyListFile(Platform platform, TextRecordFile &records,
                   const std::string &listFileName) {
  Console &console = platform.console;
  BufferedFile list(platform, listFileName, true, std::nullopt);
  list.discardOutput();
  int progressRow = console.cursorRow();
  for (;;) {
    const char *read = list.readLine();
    console.moveCursor(1, progressRow);
    console.clearToEndOfLine();
    if (!read)
      return;
    std::string line(read);
    console.directOutput(line);
    // A line longer than one read comes in pieces; the pieces after the
    // first are no lines of their own, so they are read up to the line's
    // line feed and dropped.
    if (!list.lineComplete())
      while (list.readLine() && !list.lineComplete()) {
      }

    records.readRecord(leadingNumber(line));
    std::string_view fields = std::string_view(line).substr(0, line.find('\n'));
    if (fields.size() <= ATTRIBUTE_POSITION) {
      console.write("\nList line too short to hold an attribute byte: ");
      console.writeData(fields);
      console.endProgram(1);
    }
    records.setAttribute(fields[ATTRIBUTE_POSITION]);
    records.setText(fields.substr(std::min(TEXT_POSITION, fields.size())));
    records.writeRecord();
  }
}

} // namespace dizivav
