#pragma once

// The text file's records and the run's busy messages, as every end-to-end
// suite builds and checks them, on Linux and on Windows alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dizivav::e2e {

inline constexpr int RECORD_BYTES = 80;

// One 80-byte text-file record: the attribute byte, then text padded with
// spaces to 79 characters.
inline std::string textRecord(char attribute, std::string_view text) {
  std::string record(RECORD_BYTES, ' ');
  record[0] = attribute;
  text = text.substr(0, RECORD_BYTES - 1);
  record.replace(1, text.size(), text);
  return record;
}

// A text file of count records; record n holds attribute '1' and "Prompt n".
inline std::string textRecords(int count) {
  std::string bytes;
  for (int n = 0; n < count; ++n)
    bytes += textRecord('1', "Prompt " + std::to_string(n));
  return bytes;
}

// A text file of 20 records and 5 bytes more, holding every byte value:
// carriage returns, line feeds and, first in record 12, a Ctrl-Z.
inline std::string everyByteTextFile() {
  std::string bytes(20 * RECORD_BYTES + 5, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i % 256);
  bytes[12 * RECORD_BYTES] = '\x1a';
  return bytes;
}

// Record n (80 bytes) of a text file's contents; empty past its end.
inline std::string recordOf(const std::string &textFile, int n) {
  size_t offset = static_cast<size_t>(n) * RECORD_BYTES;
  if (offset >= textFile.size())
    return "";
  return textFile.substr(offset, RECORD_BYTES);
}

// The record file's busy message for the given seconds left.
inline std::string recordBusy(const std::string &name, int seconds) {
  return name + " is busy.  Abort in " + std::to_string(seconds) +
         " seconds. <ESC> ABORTS";
}

// The buffered file's busy message (backup and list file).
inline std::string bufferedBusy(const std::string &name, int seconds) {
  return name + " busy, will retry for " + std::to_string(seconds) +
         " seconds      <ESC> to abort...";
}

// The help text's 23 lines, as the tool writes them (line 21 ends in a
// blank).
inline const std::vector<std::string> &helpLines() {
  static const std::vector<std::string> lines = {
      "Vorquay VRQTEXT language file manager Ver 1.0",
      "Usage: DIZIVAV language_extension",
      "",
      "Each language file must have its own subdirectory.  For example if you",
      "had VRQTEXT (normal) and VRQTEXT.FRE (french) language files, your "
      "directory",
      "should contain the following files/directories.",
      "",
      "LANG         <DIR>     11-12-91   2:33p     VRQTEXT file area",
      "FRE          <DIR>     11-12-91   3:29p     VRQTEXT.FRE file area",
      "VRQTEXT          49280 11-14-91  12:12a",
      "VRQTEXT  FRE     49280 01-01-92   5:40p",
      "",
      "Let's say you had three prompts you wish to replace with files.  You "
      "would",
      "simply create a file with extension representing the record number in "
      "the",
      "VRQTEXT file.  Examples follows:",
      "",
      "SECVIO.12    Record 12 would be replaced with "
      "%C:\\VRQ\\GEN\\FRE\\SECVIO.12",
      "LPSWRD.329   Record 329 would be replaced with "
      "%C:\\VRQ\\GEN\\FRE\\LPSWRD.329",
      "FLGFIL.500   Record 500 would be replaced with "
      "%C:\\VRQ\\GEN\\FRE\\FLGFIL.500",
      "",
      "If a VRQLST.XXX file exist, where XXX equals language extension, then ",
      "DIZIVAV will read it in and process the data accordingly.  The "
      "VRQLST.XXX",
      "file must be in the format used by RADIZIDI.EXE utility.",
  };
  return lines;
}

namespace detail {
inline std::string byteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// A record as it can be read in a failure message.
inline std::string shown(const std::string &bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text;
}
} // namespace detail

// Equal byte for byte; otherwise where they part, by record.
inline ::testing::AssertionResult sameBytes(const std::string &actual,
                                            const std::string &expected) {
  if (actual == expected)
    return ::testing::AssertionSuccess();
  size_t at =
      std::mismatch(actual.begin(),
                    actual.begin() + static_cast<long>(std::min(
                                         actual.size(), expected.size())),
                    expected.begin())
          .first -
      actual.begin();
  auto failure = ::testing::AssertionFailure();
  failure << actual.size() << " bytes, expected " << expected.size()
          << "; first difference at byte " << at << " (record "
          << at / RECORD_BYTES << ", offset " << at % RECORD_BYTES << ")";
  if (at < actual.size() && at < expected.size())
    failure << ": " << detail::byteText(actual[at]) << ", expected "
            << detail::byteText(expected[at]);
  int record = static_cast<int>(at / RECORD_BYTES);
  failure << "\n  record:   [" << detail::shown(recordOf(actual, record))
          << "]\n  expected: [" << detail::shown(recordOf(expected, record))
          << "]";
  return failure;
}

// A replacement a run makes: the record and its 80 bytes afterwards.
using Replacement = std::pair<int, std::string>;

// The text file with replacements applied.
inline std::string applied(std::string text,
                           const std::vector<Replacement> &replacements) {
  for (const auto &[record, bytes] : replacements)
    text.replace(static_cast<size_t>(record) * RECORD_BYTES, RECORD_BYTES,
                 bytes);
  return text;
}

// The two ways a run names its files: a language given, and the default.
struct BackupCase {
  const char *name;
  std::vector<std::string> args;
  std::string textFile;
  std::string backupFile;
  std::string languageDir;
};

inline void PrintTo(const BackupCase &c, std::ostream *out) { *out << c.name; }

inline const BackupCase BACKUP_CASES[] = {
    {"French", {"FRE"}, "VRQTEXT.FRE", "VRQTEXT.FR$", "FRE"},
    {"DefaultLanguage", {}, "VRQTEXT", "VRQTEXT.BAK", "LANG"},
};

// everyByteTextFile() after a run whose language directory holds SECVIO.12
// alone: record 12 points at it and keeps its attribute byte, the Ctrl-Z.
inline std::string pointedAtSecvio(const std::string &original,
                                   const BackupCase &c) {
  std::string reference = "%C:\\VRQ\\GEN\\" + c.languageDir + "\\SECVIO.12";
  return applied(original, {{12, textRecord('\x1a', reference)}});
}

} // namespace dizivav::e2e
