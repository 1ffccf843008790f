#include "driver/ListLineSpelling.h"

#include "platform/TextMode.h"
#include "recordfile/TextRecord.h"

#include <cstdio>

namespace dizivav {

namespace {

// Bytes a line of DOS text cannot carry: the line feed ends the line, a
// reader drops carriage returns, Ctrl-Z ends the file and a zero byte ends
// the line as the run takes it. In UTF-8 each of them but the zero byte has
// a glyph of its own, but a line feed still ends the text of a record.
bool holds(char c, ListEncoding encoding, bool inText) {
  if (c == '\0' || (inText && c == '\n'))
    return false;
  return encoding == ListEncoding::Utf8 ||
         (c != '\n' && c != '\r' && c != CTRL_Z);
}

std::string hexByte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

ListLineSpelling spellListLine(std::int64_t number, std::string_view record,
                               ListEncoding encoding) {
  char attribute = record[0];
  std::string_view text = record.substr(1, RECORD_TEXT_WIDTH);
  // Applying pads with blanks, so trailing blanks need not be written.
  text = text.substr(0, text.find_last_not_of(' ') + 1);

  ListLineSpelling spelling;
  if (number > 9999) {
    spelling.reason = "its number has five digits, the fifth of which would "
                      "stand where the attribute byte goes";
    return spelling;
  }
  // A digit right after a number that fills positions 1-4 continues it.
  bool digit = isDigit(attribute);
  if (digit && number > 999) {
    spelling.reason = "its attribute byte is the digit " +
                      std::string(1, attribute) +
                      ", which would continue its four-digit number";
    return spelling;
  }
  if (!holds(attribute, encoding, false)) {
    spelling.reason = "its attribute byte " + hexByte(attribute) +
                      " cannot stand in a list line";
    return spelling;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (holds(text[i], encoding, true))
      continue;
    std::string_view rest = text.substr(i);
    if (rest.find_first_not_of(std::string_view("\0 ", 2)) ==
        std::string_view::npos)
      spelling.reason = "its text is padded with zero bytes, where applying "
                        "a line pads with blanks";
    else
      spelling.reason = "its text holds the byte " + hexByte(text[i]) +
                        " at position " + std::to_string(i + 1) +
                        ", which a list line cannot carry";
    return spelling;
  }

  char number_[8];
  // Three digits and a blank keep a digit attribute apart from the number.
  std::snprintf(number_, sizeof number_, digit ? "%03d " : "%04d",
                static_cast<int>(number));
  std::string fields(1, attribute);
  if (!text.empty()) {
    fields += ' ';
    fields += text;
  }
  spelling.line = number_;
  spelling.line +=
      encoding == ListEncoding::Utf8 ? utf8FromDos(fields) : fields;
  return spelling;
}

} // namespace dizivav
