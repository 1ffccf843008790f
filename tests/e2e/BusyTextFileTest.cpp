#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

std::string recordCountdown(int seconds) {
  return recordBusy("VRQTEXT.FRE", seconds);
}

std::string bufferedCountdown(int seconds) {
  return bufferedBusy("VRQTEXT.FRE", seconds);
}

const std::string BACKING_UP =
    "Backing up VRQTEXT.FRE (filesize: 1600) to VRQTEXT.FR$";

struct BusyCase {
  const char *name;
  ScratchTree::Lock lock;
  // The busy message for the given seconds left.
  std::string (*busy)(int);
  // An exclusive holder stops the backup's shared read; a shared one lets it
  // through and stops the exclusive open for the update.
  bool beforeBackup;
};

void PrintTo(const BusyCase &c, std::ostream *out) { *out << c.name; }

class BusyTextFile : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyTextFile, WaitsWhileHeldThenCompletesTheRun) {
  const BusyCase &c = GetParam();
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto holder = tree.hold("VRQTEXT.FRE", c.lock);
  auto term = tree.run({"FRE"});

  ASSERT_TRUE(term->waitFor(c.busy(30))) << term->dump();
  ASSERT_TRUE(term->waitFor(c.busy(29))) << term->dump();
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  long busy = rowIndex(*term, c.busy(30));
  long backup = rowIndex(*term, BACKING_UP);
  ASSERT_NE(busy, -1) << term->dump();
  ASSERT_NE(backup, -1) << term->dump();
  EXPECT_EQ(busy < backup, c.beforeBackup) << term->dump();
  EXPECT_EQ(rowIndex(*term, c.busy(29)), busy + 1) << term->dump();
  EXPECT_NE(rowIndex(*term, "SECVIO.12   Record number #12"), -1)
      << term->dump();

  std::string text = tree.readFile("VRQTEXT.FRE");
  EXPECT_EQ(recordOf(text, 12),
            textRecord('1', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12"));
  EXPECT_EQ(tree.readFile("VRQTEXT.FR$"), textRecords(20));
}

INSTANTIATE_TEST_SUITE_P(
    , BusyTextFile,
    ::testing::Values(BusyCase{"ExclusiveHolder", ScratchTree::Lock::Exclusive,
                               bufferedCountdown, true},
                      BusyCase{"SharedHolder", ScratchTree::Lock::Shared,
                               recordCountdown, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BusyTextFileAbort, EscEndsTheCountdownAndLeavesTheFileAlone) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto holder = tree.hold("VRQTEXT.FRE", ScratchTree::Lock::Shared);
  auto term = tree.run({"FRE"});

  ASSERT_TRUE(term->waitFor(recordCountdown(30))) << term->dump();
  term->send("\x1b");
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();

  long aborted = rowIndex(*term, "Process aborted!");
  long attempted = rowIndex(*term, "Attempted to open VRQTEXT.FRE");
  // The report's own ": " follows the prefix "Read error: ".
  long report = rowIndex(*term, "Read error: : Permission denied");
  EXPECT_NE(aborted, -1) << term->dump();
  EXPECT_EQ(attempted, aborted + 1) << term->dump();
  EXPECT_EQ(report, attempted + 1) << term->dump();
  EXPECT_EQ(rowIndex(*term, "SECVIO.12   Record number #12"), -1)
      << term->dump();
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
}

} // namespace
} // namespace dizivav::e2e
