// A second run started while the first still holds the text file: whatever
// the first leaves, the backup keeps the text file as it was before it.

#include "Checks.h"
#include "KernelLocks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string TEXT_FILE = "VRQTEXT.FRE";
// The second run's first lock call is its attempt at the text file: held
// there, it has looked at nothing yet that the first run may still change.
const SyscallStop AT_THE_TEXT_FILE = {SYS_flock, 1};

struct FirstRunCase {
  const char *name;
  std::vector<std::string> list;
  // Held at its second record write and ended by SIGTERM there, or left to
  // stop at a bad list line.
  bool terminated;
  int status;
};
void PrintTo(const FirstRunCase &c, std::ostream *out) { *out << c.name; }

class FirstRunStops : public ::testing::TestWithParam<FirstRunCase> {};

// The first run holds the text file and waits for a busy list file; the
// second waits for the text file. The first then changes two records and
// stops, leaving its mark: the second finds the mark only once it holds the
// text file itself, and keeps the backup.
TEST_P(FirstRunStops, TheSecondRunKeepsTheBackup) {
  const FirstRunCase &c = GetParam();
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeListFile("VRQLST.FRE", c.list);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});

  auto list = tree.hold("VRQLST.FRE", ScratchTree::Lock::Exclusive);
  auto first = c.terminated ? tree.run({"FRE"}, {}, {}, recordWrite(2))
                            : tree.run({"FRE"});
  ASSERT_TRUE(first->waitUntil([&] {
    return heldExclusively(tree.workDir() / TEXT_FILE);
  })) << first->dump();
  auto second = tree.run({"FRE"}, {}, {}, AT_THE_TEXT_FILE);
  ASSERT_TRUE(second->waitForStop()) << second->dump();
  list->release();

  if (c.terminated) {
    ASSERT_TRUE(first->waitForStop()) << first->dump();
    first->signal(SIGTERM);
    first->resume();
  }
  ASSERT_EQ(first->waitForExit(), c.status) << first->dump();
  ASSERT_NE(tree.readFile(TEXT_FILE), original);
  if (c.terminated) {
    EXPECT_GE(rowIndex(*first, "Run interrupted by signal 15. VRQTEXT.FR$ "
                               "holds VRQTEXT.FRE as it was."),
              0)
        << first->dump();
  }

  second->resume();
  second->waitForExit();
  EXPECT_EQ(second->row(2), "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it "
                            "was before the unfinished run")
      << second->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunStops,
    ::testing::Values(
        FirstRunCase{"ABadListLine",
                     {"0013X Welcome", "0014X Again", "0000X broken"},
                     false,
                     1},
        FirstRunCase{
            "ASignal", {"0013X Welcome", "0014X Again"}, true, 128 + SIGTERM}),
    [](const auto &info) { return std::string(info.param.name); });

// The countdown's first wait: what a run does once it has found the text
// file held, or the mark of a run still going.
const SyscallStop AT_THE_COUNTDOWN = {SYS_clock_nanosleep, 1};

struct InProgressCase {
  const char *name;
  std::vector<std::string> firstArgs;
};
void PrintTo(const InProgressCase &c, std::ostream *out) { *out << c.name; }

class MarkInProgress : public ::testing::TestWithParam<InProgressCase> {};

// The first run or restore has written all its records and closed the text
// file, and is about to remove its mark: a run that starts then lets go of
// the text file and counts down as for a busy one, until the mark is gone.
// Its backup is then the text file as the first left it, and it changes
// records under a mark of its own: stopped by a bad list line, it leaves
// that mark behind.
TEST_P(MarkInProgress, TheNextRunWaitsAndBacksUpWhatTheFirstLeft) {
  const InProgressCase &c = GetParam();
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FR$", original);
  std::string changed = original;
  changed.replace(14 * 80 + 1, 7, "Changed");
  tree.writeFile(TEXT_FILE, changed);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});

  // Its first removal is the mark's: there is no list file yet, so no
  // temporary file either.
  auto first = tree.run(c.firstArgs, {}, {}, SyscallStop{SYS_unlinkat, 1});
  ASSERT_TRUE(first->waitForStop()) << first->dump();
  ASSERT_TRUE(tree.exists(".VRQTEXT.FRE.unfinished"));
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome", "0000X broken"});
  auto second = tree.run({"FRE"}, {}, {}, AT_THE_COUNTDOWN);
  EXPECT_TRUE(second->waitForStop()) << second->dump();
  first->resume();
  ASSERT_EQ(first->waitForExit(), 0) << first->dump();
  std::string firstLeft = tree.readFile(TEXT_FILE);
  ASSERT_NE(firstLeft, changed);

  second->resume();
  EXPECT_EQ(second->waitForExit(), 1) << second->dump();
  EXPECT_GE(rowIndex(*second, "VRQTEXT.FRE busy, will retry for 30 seconds"), 0)
      << second->dump();
  EXPECT_EQ(rowsContaining(*second, " kept: "), 0) << second->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), firstLeft));
  EXPECT_EQ(tree.readFile(".VRQTEXT.FRE.unfinished"),
            "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished "
            "run\r\n");
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 13), textRecord('X', "Welcome"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkInProgress,
    ::testing::Values(InProgressCase{"ARun", {"FRE"}},
                      InProgressCase{"ARestore", {"--restore", "FRE"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A restore started in the same window waits too, as for a holder of the
// text file, and then puts the backup back: the first run's changes are
// undone, and no mark is left.
TEST(MarkInProgressBeforeARestore, TheRestoreWaitsThenPutsTheBackupBack) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});

  auto first = tree.run({"FRE"}, {}, {}, SyscallStop{SYS_unlinkat, 1});
  ASSERT_TRUE(first->waitForStop()) << first->dump();
  ASSERT_NE(tree.readFile(TEXT_FILE), original);
  auto restore = tree.run({"--restore", "FRE"}, {}, {}, AT_THE_COUNTDOWN);
  EXPECT_TRUE(restore->waitForStop()) << restore->dump();
  first->resume();
  ASSERT_EQ(first->waitForExit(), 0) << first->dump();
  restore->resume();
  EXPECT_EQ(restore->waitForExit(), 0) << restore->dump();
  EXPECT_GE(rowIndex(*restore, "VRQTEXT.FRE is busy.  Abort in 30 seconds."), 0)
      << restore->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));
}

// The first run is held at its backup's rename, its copy written in full
// under the hidden name: a second run that starts then takes that copy for
// one still being written, not for a dead run's leftover. It waits as for a
// busy backup, and both runs complete.
TEST(TwoBackupsAtOnce, TheSecondWaitsForTheFirstsCopy) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});

  // Its first rename is the backup's commit.
  auto first = tree.run({"FRE"}, {}, {}, SyscallStop{SYS_renameat, 1});
  ASSERT_TRUE(first->waitForStop()) << first->dump();
  auto second = tree.run({"FRE"});
  ASSERT_TRUE(second->waitFor(bufferedBusy("VRQTEXT.FR$", 30)))
      << second->dump();
  first->resume();
  EXPECT_EQ(first->waitForExit(), 0) << first->dump();
  EXPECT_EQ(second->waitForExit(), 0) << second->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12),
            textRecord('1', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12"));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FR$.new"));
}

} // namespace
} // namespace dizivav::e2e
