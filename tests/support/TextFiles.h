#pragma once

#include "recordfile/TextRecord.h"

#include <string>
#include <string_view>

namespace dizivav::support {

// A text file image of count records: record n holds attribute '1' and the
// text "Prompt n", padded with spaces.
inline std::string recordImage(int n, char attribute = '1') {
  std::string record(RECORD_SIZE, ' ');
  record[0] = attribute;
  std::string text = "Prompt " + std::to_string(n);
  record.replace(1, text.size(), text);
  return record;
}

// One record: the attribute byte, then text padded with spaces.
inline std::string record(char attribute, std::string_view text) {
  std::string bytes(RECORD_SIZE, ' ');
  bytes[0] = attribute;
  bytes.replace(1, text.size(), text);
  return bytes;
}

inline std::string textFile(int count, std::string tail = "") {
  std::string bytes;
  bytes.reserve(count * RECORD_SIZE + tail.size());
  for (int n = 0; n < count; ++n)
    bytes += recordImage(n);
  return bytes + tail;
}

} // namespace dizivav::support
