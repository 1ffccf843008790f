#include "driver/ListLineLayout.h"

#include "driver/LeadingNumber.h"
#include "driver/ListLine.h"
#include "driver/ListLineSpelling.h"
#include "recordfile/TextRecordFile.h"

namespace dizivav {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the record number's digits end, read as a run reads them.
std::size_t numberEnd(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' ||
                             (line[i] >= 10 && line[i] <= 13)))
    ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-'))
    ++i;
  while (i < line.size() && isDigit(line[i]))
    ++i;
  return i;
}

// Built piece by piece: GCC 12 sees an overlap that is not there in a
// chain of string additions.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  shown += text;
  shown += '"';
  return shown;
}

// The line meant by a record number, an attribute byte and a text, in the
// export's spelling: "; write ..." or nothing when it has none.
std::string meantLine(std::int64_t number, char attribute,
                      std::string_view text) {
  if (number < 1)
    return {};
  std::string record(1, attribute);
  record += TextRecordFile::textField(text);
  ListLineSpelling spelling = spellListLine(number, record, ListEncoding::Dos);
  if (!spelling.reason.empty())
    return {};
  return "; for record " + std::to_string(number) + " with attribute " +
         quoted(std::string_view(&attribute, 1)) + " write " +
         quoted(spelling.line);
}

// The fields as a translator most likely meant them from `from` on: the
// first character that is no blank is the attribute byte, one blank after
// it the separator, the rest the text.
std::string meantFrom(std::int64_t number, std::string_view line,
                      std::size_t from) {
  while (from < line.size() && isBlank(line[from]))
    ++from;
  if (from >= line.size())
    return {};
  char attribute = line[from++];
  if (from < line.size() && isBlank(line[from]))
    ++from;
  return meantLine(number, attribute, line.substr(from));
}

std::string textStart(std::string_view text) {
  return quoted(text.substr(0, 10));
}

} // namespace

std::optional<LayoutFault> listLineLayoutFault(std::string_view line) {
  if (line.size() <= ATTRIBUTE_POSITION)
    return std::nullopt; // a run stops there, and says so
  std::size_t end = numberEnd(line);
  std::int64_t number = leadingNumber(line);
  if (number == 0)
    return std::nullopt; // a run refuses record 0, and says so
  char attribute = line[ATTRIBUTE_POSITION];
  std::string shownAttribute = quoted(std::string_view(&attribute, 1));
  if (end > ATTRIBUTE_POSITION) {
    std::int64_t meant = leadingNumber(line.substr(0, ATTRIBUTE_POSITION));
    std::size_t from = ATTRIBUTE_POSITION + 1;
    if (from < line.size() && isBlank(line[from]))
      ++from;
    return LayoutFault{
        ATTRIBUTE_POSITION + 1,
        "column 5 holds a digit of the record number: a run reads "
        "record " +
            std::to_string(number) + " with attribute byte " + shownAttribute +
            meantLine(meant, attribute,
                      line.substr(std::min(from, line.size())))};
  }
  for (std::size_t i = end; i < ATTRIBUTE_POSITION; ++i)
    if (!isBlank(line[i]))
      return LayoutFault{
          i + 1, quoted(line.substr(i, 1)) + " in column " +
                     std::to_string(i + 1) +
                     " stands between the record number and the attribute "
                     "byte in column 5: a run skips it and takes " +
                     shownAttribute + " for the attribute byte" +
                     meantFrom(number, line, i)};
  if (line.size() > TEXT_POSITION - 1 && !isBlank(line[TEXT_POSITION - 1])) {
    std::string separator = quoted(line.substr(TEXT_POSITION - 1, 1));
    std::string text = textStart(line.substr(TEXT_POSITION));
    if (isBlank(attribute))
      return LayoutFault{TEXT_POSITION,
                         "the attribute byte in column 5 is a blank and "
                         "column 6 holds " +
                             separator +
                             ": a run drops column 6 as the separator, so "
                             "the text begins " +
                             text + meantFrom(number, line, end)};
    return LayoutFault{
        TEXT_POSITION,
        "column 6 holds " + separator +
            " where the blank separator goes: a run drops "
            "it, so the text begins " +
            text +
            meantLine(number, attribute, line.substr(TEXT_POSITION - 1))};
  }
  return std::nullopt;
}

} // namespace dizivav
