#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

using namespace std::chrono_literals;

const std::string TEXT_FILE = "VRQTEXT.FRE";
const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";
// A run's 100th record write, well into a long list pass.
const SyscallStop IN_THE_LIST_PASS = recordWrite(100);
// It follows a countdown message on its row, and may wrap.
const std::string LIST_HEADING = "Processing data in";

void writeSecvio(const ScratchTree &tree) {
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
}

// The lowest number the record file's countdown has shown, or 31.
int lowestCountdown(const PtySession &term) {
  const std::string prefix = TEXT_FILE + " is busy.  Abort in ";
  int lowest = 31;
  for (const std::string &row : term.transcript())
    if (row.starts_with(prefix))
      lowest = std::min(lowest, std::stoi(row.substr(prefix.size())));
  return lowest;
}

// Two runs on one text file. A shared holder lets both make their backups
// and then keeps both waiting to update; once it lets go, the run that gets
// the file is held at its 100th record write, with the file held, while the
// other one goes on counting down.
TEST(TwoRuns, OneWaitsWhileTheOtherUpdatesAndBothComplete) {
  ScratchTree tree;
  // Every record number a list line can name, three times over: a pass long
  // enough to be held in.
  const int lines = 3 * 9999;
  std::string original = textRecords(10000);
  tree.writeFile(TEXT_FILE, original);
  std::vector<std::string> list;
  std::vector<Replacement> replacements;
  for (int i = 0; i < lines; ++i) {
    int n = i % 9999 + 1;
    char line[32];
    std::snprintf(line, sizeof line, "%04dX Line %d", n, i);
    list.push_back(line);
    replacements.push_back({n, textRecord('X', line + 6)});
  }
  replacements.push_back({12, textRecord('X', SECVIO)});
  tree.writeListFile("VRQLST.FRE", list);
  writeSecvio(tree);

  auto holder = tree.hold(TEXT_FILE, ScratchTree::Lock::Shared);
  auto a = tree.run({"FRE"}, {}, {}, IN_THE_LIST_PASS);
  auto b = tree.run({"FRE"}, {}, {}, IN_THE_LIST_PASS);
  ASSERT_TRUE(a->waitFor(recordBusy(TEXT_FILE, 30))) << a->dump();
  ASSERT_TRUE(b->waitFor(recordBusy(TEXT_FILE, 30))) << b->dump();
  holder->release();

  // Only the run that holds the text file writes records.
  int first = PtySession::waitForAnyStop({a.get(), b.get()});
  ASSERT_NE(first, -1) << a->dump() << b->dump();
  PtySession &owner = first == 0 ? *a : *b;
  PtySession &waiting = first == 0 ? *b : *a;
  waiting.resume(); // its turn comes once the owner has ended
  // The first message may have been on its way before the owner got the
  // file; the attempt before the second one was surely refused by it.
  int lowest = lowestCountdown(waiting);
  ASSERT_TRUE(waiting.waitFor(recordBusy(TEXT_FILE, lowest - 1)))
      << waiting.dump();
  ASSERT_TRUE(waiting.waitFor(recordBusy(TEXT_FILE, lowest - 2)))
      << waiting.dump();
  EXPECT_EQ(rowsContaining(waiting, LIST_HEADING), 0) << waiting.dump();

  owner.resume();
  ASSERT_EQ(owner.waitForExit(), 0) << owner.dump();
  ASSERT_EQ(waiting.waitForExit(), 0) << waiting.dump();
  EXPECT_NE(rowsContaining(waiting, "Processing data file in directory"), 0)
      << waiting.dump();

  // Both applied the same inputs, one after the other.
  EXPECT_TRUE(
      sameBytes(tree.readFile(TEXT_FILE), applied(original, replacements)));
  // Both backed up the text file before either changed it.
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>{});
}

// Runs for the whole countdown, some 30 seconds.
TEST(HeldPastTheCountdown, TheRunGivesUpAndLeavesTheTextFileAlone) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE, 20);
  writeSecvio(tree);
  auto holder = tree.hold(TEXT_FILE, ScratchTree::Lock::Shared);
  auto term = tree.run({"FRE"});

  ASSERT_EQ(term->waitForExit(DEADLINE + 30s), 1) << term->dump();
  long first = rowIndex(*term, recordBusy(TEXT_FILE, 30));
  ASSERT_NE(first, -1) << term->dump();
  for (int seconds = 29; seconds >= 1; --seconds)
    EXPECT_EQ(rowIndex(*term, recordBusy(TEXT_FILE, seconds)),
              first + 30 - seconds)
        << term->dump();
  EXPECT_EQ(rowIndex(*term, recordBusy(TEXT_FILE, 0)), -1) << term->dump();
  EXPECT_EQ(rowIndex(*term, "Attempted to open VRQTEXT.FRE"), first + 30)
      << term->dump();
  // The report's own ": " follows the prefix "Read error: ".
  EXPECT_EQ(rowIndex(*term, "Read error: : Permission denied"), first + 31)
      << term->dump();
  EXPECT_EQ(rowIndex(*term, "SECVIO.12"), -1) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), textRecords(20)));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

} // namespace
} // namespace dizivav::e2e
