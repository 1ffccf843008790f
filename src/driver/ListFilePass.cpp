#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/ListFileEncoding.h"
#include "driver/ListLine.h"

#include <string>
#include <string_view>

namespace dizivav {

namespace {

// fields: the line without its line feed.
void applyLine(Platform platform, TextRecordFile &records,
               std::string_view fields) {
  ListLine parsed = parseListLine(fields);
  // The line gives all of the record: nothing of it is read.
  records.selectRecord(parsed.number);
  if (!parsed.holdsAttribute) {
    platform.console.write("\nList line too short to hold an attribute byte: ");
    platform.console.writeData(fields);
    platform.console.endProgram(1);
  }
  records.setAttribute(parsed.attribute);
  records.setText(parsed.text);
  records.writeRecord();
}

// Each line of a UTF-8 list file in DOS text, or the program ends naming
// the first character that has no DOS form.
std::string dosLine(Platform platform, const std::string &listFileName,
                    std::size_t number, std::string_view line) {
  std::string dos;
  NoDosForm missing;
  if (dosFromUtf8(line, dos, missing))
    return dos;
  Console &console = platform.console;
  console.write("\n");
  console.writeData(listFileName);
  console.write(" line " + std::to_string(number) + ", character " +
                std::to_string(missing.position) + ": " +
                describeNoDosForm(missing) +
                " has no code page 437 form\nNo record was changed\a");
  console.endProgram(1);
}

// Every line is converted before the first record changes, so that a
// character without a DOS form leaves the text file as it was.
void checkUtf8Lines(Platform platform, const std::string &listFileName) {
  BufferedFile list(platform, listFileName, true, std::nullopt,
                    BufferedFile::Output::None);
  std::string line;
  for (std::size_t number = 1; readWholeLine(list, line); ++number) {
    std::string_view text = line;
    if (number == 1)
      text.remove_prefix(BYTE_ORDER_MARK.size());
    dosLine(platform, listFileName, number, text);
  }
}

void applyUtf8ListFile(Platform platform, TextRecordFile &records,
                       const std::string &listFileName, BufferedFile &list,
                       int progressRow) {
  Console &console = platform.console;
  // The first read already holds the start of the first line.
  std::string line(list.lineBuffer() + BYTE_ORDER_MARK.size(),
                   list.lineLength() - BYTE_ORDER_MARK.size());
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
  } else if (!list.lineComplete()) {
    std::string rest;
    readWholeLine(list, rest);
    line += rest;
  } else if (line.empty()) {
    return; // the mark alone: no line at all
  }
  checkUtf8Lines(platform, listFileName);
  for (std::size_t number = 1;; ++number) {
    std::string dos = dosLine(platform, listFileName, number, line);
    // A line feed in it stands for a glyph: it is data, and ends no line.
    std::string_view taken = asARunReads(dos, ListEncoding::Utf8);
    console.directOutput(std::string(taken) + "\n");
    applyLine(platform, records, taken);
    bool more = readWholeLine(list, line);
    console.moveCursor(1, progressRow);
    console.clearToEndOfLine();
    if (!more)
      return;
  }
}

} // namespace

void applyListFile(Platform platform, TextRecordFile &records,
                   const std::string &listFileName) {
  Console &console = platform.console;
  BufferedFile list(platform, listFileName, true, std::nullopt);
  list.discardOutput();
  int progressRow = console.cursorRow();
  std::string line; // its room kept from line to line
  for (bool first = true;; first = false) {
    const char *read = list.readLine();
    console.moveCursor(1, progressRow);
    console.clearToEndOfLine();
    if (!read)
      return;
    if (first && std::string_view(read, list.lineLength())
                     .starts_with(BYTE_ORDER_MARK)) {
      applyUtf8ListFile(platform, records, listFileName, list, progressRow);
      return;
    }
    line.assign(read);
    console.directOutput(line);
    // A line longer than one read comes in pieces; the pieces after the
    // first are no lines of their own, so they are read up to the line's
    // line feed and dropped.
    if (!list.lineComplete())
      while (list.readLine() && !list.lineComplete()) {
      }
    applyLine(platform, records,
              std::string_view(line).substr(0, line.find('\n')));
  }
}

} // namespace dizivav
