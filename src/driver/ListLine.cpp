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

std::string_view asARunReads(std::string_view line) {
  line = line.substr(0, std::min(line.size(), LIST_LINE_READ));
  return line.substr(0, line.find('\0'));
}

} // namespace dizivav
