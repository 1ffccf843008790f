#include "driver/ListLine.h"

#include "driver/LeadingNumber.h"

#include <algorithm>

namespace dizivav {

ListLine parseListLine(std::string_view fields) {
  ListLine line;
  line.number = leadingNumber(fields);
  if (fields.size() <= ATTRIBUTE_POSITION)
    return line;
  line.holdsAttribute = true;
  line.attribute = fields[ATTRIBUTE_POSITION];
  line.text = fields.substr(std::min(TEXT_POSITION, fields.size()));
  return line;
}

std::string_view asARunReads(std::string_view line, ListEncoding encoding) {
  if (encoding == ListEncoding::Dos)
    line = line.substr(0, std::min(line.size(), LIST_LINE_READ));
  return line.substr(0, line.find('\0'));
}

bool readWholeLine(BufferedFile &file, std::string &line) {
  line.clear();
  while (file.readLine()) {
    line.append(file.lineBuffer(), file.lineLength());
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
    if (file.lineLength() < LIST_LINE_READ)
      return true; // the last line, without a line feed
  }
  return !line.empty();
}

} // namespace dizivav
