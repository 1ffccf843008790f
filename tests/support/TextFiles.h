#pragma once

#include "recordfile/TextRecord.h"

#include <gtest/gtest.h>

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

// Equal bytes, or the first record (or the length) where they differ.
inline ::testing::AssertionResult sameRecords(const std::string &actual,
                                              const std::string &expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "length " << actual.size() << ", expected " << expected.size();
  for (std::size_t at = 0; at < actual.size(); at += RECORD_SIZE)
    if (actual.compare(at, RECORD_SIZE, expected, at, RECORD_SIZE) != 0)
      return ::testing::AssertionFailure()
             << "record " << at / RECORD_SIZE << " is\n  '"
             << actual.substr(at, RECORD_SIZE) << "'\nexpected\n  '"
             << expected.substr(at, RECORD_SIZE) << "'";
  return ::testing::AssertionSuccess();
}

} // namespace dizivav::support
