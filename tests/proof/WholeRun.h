#pragma once

// The world both whole-run proofs fail in turn, on the in-memory file system
// and on real files: the same files, the same failures, the same run.

#include "driver/LanguageUpdate.h"
#include "platform/DosError.h"

#include "support/Run.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dizivav::proof {

constexpr int RECORDS = 40;

// What an earlier run left.
enum class Earlier {
  Nothing,
  Backup,        // a complete run: its backup
  UnfinishedRun, // a half-updated text file, its mark and its backup
};

// How the reports and the test names call each of them.
struct EarlierNames {
  const char *told;
  const char *test;
};
inline EarlierNames namesOf(Earlier earlier) {
  constexpr EarlierNames NAMES[] = {
      {"nothing", "AfterNothing"},
      {"a backup", "AfterACompleteRun"},
      {"an unfinished run", "AfterAnUnfinishedRun"}};
  return NAMES[static_cast<int>(earlier)];
}
inline const char *earlierName(Earlier earlier) {
  return namesOf(earlier).told;
}
inline std::string testName(Earlier earlier) { return namesOf(earlier).test; }

// The files of the world, by DOS path relative to C:\VRQ\GEN.
struct WorldFiles {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> directories; // empty ones
  bool marked = false; // the text file carries the unfinished-run mark
};

// The list file's lines, each with what it gives its record.
struct ListEdit {
  const char *line;
  int record;
  char attribute;
  const char *text;
};
inline constexpr ListEdit LIST_EDITS[] = {{"0003A Trois\r\n", 3, 'A', "Trois"},
                                          {"0012X Douze\r\n", 12, 'X', "Douze"},
                                          {"  20B Vingt\n", 20, 'B', "Vingt"},
                                          {"0007C Sept", 7, 'C', "Sept"}};
// The language directory's files, each with the record it refers, or -1.
struct DirectoryFile {
  const char *name;
  int record;
};
inline constexpr DirectoryFile DIRECTORY_FILES[] = {
    {"SECVIO.12", 12}, {"A.5", 5},   {"README.TXT", -1},
    {"NOTES", -1},     {"B.30", 30}, {"notes.markdown", -1}};

// A list file of several lines, a language directory of several files, some
// of them invalid; records that hold CR, LF and Ctrl-Z bytes; and what an
// earlier run left.
inline WorldFiles worldFiles(Earlier earlier) {
  WorldFiles world;
  std::string text = support::textFile(RECORDS, "tail!");
  text[7 * 80 + 10] = '\r';
  text[7 * 80 + 11] = '\n';
  text[8 * 80 + 3] = 26;
  world.files.emplace_back("VRQTEXT.FRE", text);
  std::string list;
  for (const ListEdit &edit : LIST_EDITS)
    list += edit.line;
  world.files.emplace_back("VRQLST.FRE", list);
  for (const DirectoryFile &file : DIRECTORY_FILES)
    world.files.emplace_back(std::string("FRE\\") + file.name, "x");
  if (earlier != Earlier::Nothing)
    world.files.emplace_back("VRQTEXT.FR$",
                             support::textFile(RECORDS / 2, "older"));
  world.marked = earlier == Earlier::UnfinishedRun;
  return world;
}

// What a run must make of the text file, worked out from the tables above
// and never by the tool: after the list file's lines (each record its
// attribute and its text, blank-padded), and after the language directory's
// references too (the text "%" and the file's full path, the attribute
// kept). The bytes after the last record stay.
struct ExpectedText {
  std::string listed;
  std::string finished;
};
inline ExpectedText expectedText(const std::string &original) {
  ExpectedText expected{original, original};
  for (const ListEdit &edit : LIST_EDITS)
    expected.listed.replace(edit.record * 80, 80,
                            support::record(edit.attribute, edit.text));
  expected.finished = expected.listed;
  for (const DirectoryFile &file : DIRECTORY_FILES) {
    if (file.record < 0)
      continue;
    char attribute = expected.listed[file.record * 80];
    expected.finished.replace(
        file.record * 80, 80,
        support::record(attribute,
                        std::string("%C:\\VRQ\\GEN\\FRE\\") + file.name));
  }
  return expected;
}

inline int runTool(Platform platform) {
  const char *argv[] = {"DIZIVAV", "FRE"};
  return support::statusOf([&] { runLanguageUpdate(platform, 2, argv); });
}

inline std::string record(const std::string &bytes, int r) {
  return bytes.substr(r * 80, 80);
}

// For each record, the contents other than its old one that a run may leave:
// what the list file gives it, and what the complete run gives it.
inline std::vector<std::set<std::string>>
allowedRecords(const std::string &listed, const std::string &finished) {
  std::vector<std::set<std::string>> allowed(RECORDS);
  for (int r = 0; r < RECORDS; ++r)
    allowed[r] = {record(listed, r), record(finished, r)};
  return allowed;
}

// How each operation is failed: a write fault, a refusal (which a countdown
// may wait out), a transfer that moves only half its bytes, and a fault that
// outlasts the retry right after it.
struct Failure {
  int dosError;
  bool shortTransfer;
  int times;
};
inline constexpr Failure FAILURES[] = {{29, false, 1},
                                       {DOS_ACCESS_DENIED, false, 1},
                                       {0, true, 1},
                                       {29, false, 2}};

inline std::string describe(const Failure &f) {
  return (f.shortTransfer ? std::string("short")
                          : "failing with " + std::to_string(f.dosError)) +
         (f.times > 1 ? " with the next one" : "");
}

// What the operator is told when something cannot be deleted twice over:
// the names that may then stay behind.
inline bool toldLeftBehind(const std::string &output, const char *what) {
  return output.find(std::string("Error encountered deleting ") + what) !=
         std::string::npos;
}

// A run that broke promises, told: the failure, its end and what broke.
inline std::string report(Earlier earlier, int k, const std::string &operation,
                          const Failure &failure, int status,
                          const std::vector<std::string> &broken,
                          const std::string &output) {
  if (broken.empty())
    return "";
  std::ostringstream text;
  text << "after " << earlierName(earlier) << ", operation " << k << " ("
       << operation << ") " << describe(failure) << ", status " << status
       << ":";
  for (const std::string &b : broken)
    text << "\n  " << b;
  text << "\n  output: " << output;
  return text.str();
}

// Fails each of the operations of a complete run in turn, in every way, and
// expects every run to keep the promise (brokenPromises gives ""): the number
// of runs.
inline int failEachInTurn(
    std::size_t operations,
    const std::function<std::string(int k, const Failure &)> &brokenPromises) {
  int runs = 0;
  for (int k = 1; k <= static_cast<int>(operations); ++k) {
    for (const Failure &failure : FAILURES) {
      EXPECT_EQ(brokenPromises(k, failure), "");
      ++runs;
    }
  }
  return runs;
}

} // namespace dizivav::proof
