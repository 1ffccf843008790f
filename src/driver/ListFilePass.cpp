#include "driver/Passes.h"

#include "bufferedfile/BufferedFile.h"
#include "driver/ListFileEncoding.h"
#include "driver/ListLine.h"
#include "driver/ListLineScanner.h"

#include <algorithm>
#include <optional>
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

// One line of a UTF-8 list file, read in pieces from its first one (the BOM
// already taken off line 1) so that a line of any length takes bounded
// memory: the text a run takes, in DOS text. The program ends at the
// line's first character without a DOS form; nothing was changed when
// unchanged is true.
std::string takeUtf8Line(Platform platform, const std::string &listFileName,
                         std::size_t number, BufferedFile &list,
                         std::string_view piece, bool unchanged) {
  std::optional<NoDosForm> missing;
  ListLineScanner scanner(
      ListEncoding::Utf8, 0,
      [&](NoDosForm form) {
        if (!missing)
          missing = std::move(form);
      },
      nullptr);
  for (;;) {
    bool ended = !piece.empty() && piece.back() == '\n';
    if (ended)
      piece.remove_suffix(1);
    scanner.feed(piece);
    if (missing || list.lineComplete() || !list.readLine())
      break;
    piece = std::string_view(list.lineBuffer(), list.lineLength());
  }
  scanner.finish();
  if (!missing)
    return scanner.taken();
  Console &console = platform.console;
  console.write("\n");
  console.writeData(listFileName);
  console.write(" line " + std::to_string(number) + ", character " +
                std::to_string(missing->position) + ": " +
                describeNoDosForm(*missing) + " has no code page 437 form" +
                (unchanged ? "\nNo record was changed\a" : "\a"));
  console.endProgram(1);
}

std::string_view firstPiece(BufferedFile &list) {
  return std::string_view(list.lineBuffer(), list.lineLength());
}

// Every line is looked at before the first record changes, so that a
// character without a DOS form leaves the text file as it was.
void checkUtf8Lines(Platform platform, const std::string &listFileName) {
  BufferedFile list(platform, listFileName, true, std::nullopt,
                    BufferedFile::Output::None);
  for (std::size_t number = 1; list.readLine(); ++number) {
    std::string_view piece = firstPiece(list);
    if (number == 1)
      piece.remove_prefix(std::min(piece.size(), BYTE_ORDER_MARK.size()));
    takeUtf8Line(platform, listFileName, number, list, piece, true);
  }
}

void applyUtf8ListFile(Platform platform, TextRecordFile &records,
                       const std::string &listFileName, BufferedFile &list,
                       int progressRow) {
  Console &console = platform.console;
  // The first read already holds the start of the first line.
  std::string_view piece = firstPiece(list).substr(BYTE_ORDER_MARK.size());
  if (piece.empty() && list.lineComplete())
    return; // the mark alone: no line at all
  checkUtf8Lines(platform, listFileName);
  for (std::size_t number = 1;; ++number) {
    std::string dos =
        takeUtf8Line(platform, listFileName, number, list, piece, number == 1);
    // A line feed in it stands for a glyph: it is data, and ends no line.
    console.directOutput(dos + "\n");
    applyLine(platform, records, dos);
    bool more = list.readLine() != nullptr;
    console.moveCursor(1, progressRow);
    console.clearToEndOfLine();
    if (!more)
      return;
    piece = firstPiece(list);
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
