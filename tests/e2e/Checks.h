#pragma once

// What the end-to-end tests look for on the screen and in the files.

#include "Records.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <termios.h>
#include <utility>
#include <vector>

namespace dizivav::e2e {

// A run's n-th record write: each record goes out in one call of its own.
inline SyscallStop recordWrite(long n) {
  return {SYS_pwrite64, n, RECORD_BYTES};
}

// Index of the first transcript row that starts with text, or -1. Each
// message starts a row, but the next one may continue it.
inline long rowIndex(const PtySession &term, const std::string &text) {
  std::vector<std::string> rows = term.transcript();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const std::string &row) {
    return row.starts_with(text);
  });
  return it == rows.end() ? -1 : it - rows.begin();
}

// How many transcript rows contain text.
inline long rowsContaining(const PtySession &term, const std::string &text) {
  std::vector<std::string> rows = term.transcript();
  return std::count_if(rows.begin(), rows.end(), [&](const std::string &row) {
    return row.find(text) != std::string::npos;
  });
}

// The largest k such that text is original with the first k replacements
// applied, or -1 when there is none: then some record holds neither its old
// content nor what the run wrote there in its order.
inline long appliedPrefix(const std::string &original,
                          const std::vector<Replacement> &replacements,
                          const std::string &text) {
  if (text.size() != original.size())
    return -1;
  std::string expected = original;
  auto differs = [&](int record) {
    size_t at = static_cast<size_t>(record) * RECORD_BYTES;
    return expected.compare(at, RECORD_BYTES, text, at, RECORD_BYTES) != 0;
  };
  long mismatches = 0;
  int records = static_cast<int>(original.size() / RECORD_BYTES);
  for (int record = 0; record < records; ++record)
    mismatches += differs(record);
  if (original.compare(static_cast<size_t>(records) * RECORD_BYTES,
                       std::string::npos, text,
                       static_cast<size_t>(records) * RECORD_BYTES) != 0)
    return -1; // the bytes after the last whole record are never written
  long found = mismatches == 0 ? 0 : -1;
  for (size_t k = 0; k < replacements.size(); ++k) {
    const auto &[record, bytes] = replacements[k];
    mismatches -= differs(record);
    expected.replace(static_cast<size_t>(record) * RECORD_BYTES, RECORD_BYTES,
                     bytes);
    mismatches += differs(record);
    if (mismatches == 0)
      found = static_cast<long>(k + 1);
  }
  return found;
}

// The same terminal mode; otherwise which parts differ.
inline ::testing::AssertionResult sameMode(const termios &actual,
                                           const termios &expected) {
  std::string differences;
  auto flags = [&](const char *name, tcflag_t a, tcflag_t e) {
    if (a != e) {
      char text[96];
      std::snprintf(text, sizeof text, " %s 0x%X (expected 0x%X)", name,
                    static_cast<unsigned>(a), static_cast<unsigned>(e));
      differences += text;
    }
  };
  flags("c_iflag", actual.c_iflag, expected.c_iflag);
  flags("c_oflag", actual.c_oflag, expected.c_oflag);
  flags("c_cflag", actual.c_cflag, expected.c_cflag);
  flags("c_lflag", actual.c_lflag, expected.c_lflag);
  for (int i = 0; i < NCCS; ++i)
    if (actual.c_cc[i] != expected.c_cc[i])
      differences += " c_cc[" + std::to_string(i) + "] " +
                     std::to_string(actual.c_cc[i]) + " (expected " +
                     std::to_string(expected.c_cc[i]) + ")";
  if (differences.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "terminal mode differs:" << differences;
}

// The temporary files (TMP<n>.$$$, in any spelling) left in the working
// directory.
inline std::vector<std::string> temporaryFiles(const ScratchTree &tree) {
  std::vector<std::string> found;
  for (const auto &entry :
       std::filesystem::directory_iterator(tree.workDir())) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (upper.starts_with("TMP") && upper.ends_with(".$$$"))
      found.push_back(name);
  }
  return found;
}

} // namespace dizivav::e2e
