// What a run leaves when it cannot finish: a backup that is complete or
// untouched, a mark that makes the next run keep it, and a log that says
// what happened.

#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string KEPT = "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it was "
                         "before the unfinished run";

// The host names starting with a dot in the working directory: the
// tool's hidden files (marks, half-made copies).
std::vector<std::string> hiddenFiles(const ScratchTree &tree) {
  std::vector<std::string> found;
  for (const auto &entry :
       std::filesystem::directory_iterator(tree.workDir())) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("."))
      found.push_back(name);
  }
  return found;
}

void writeSecvio(const ScratchTree &tree) {
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
}

// A file-size limit below the text file's size: the copy fails with its
// cause and the previous backup stays byte for byte.
TEST(FailedBackup, ASizeLimitLeavesThePreviousBackupAsItWas) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  std::string previous(5000, 'Z');
  tree.writeFile("VRQTEXT.FR$", previous);
  writeSecvio(tree);

  auto term = tree.start(
      {"/usr/bin/prlimit", "--fsize=20000", ScratchTree::program(), "FRE"});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();

  EXPECT_GE(rowIndex(*term, "Error encountered writing data to VRQTEXT.FR$"), 0)
      << term->dump();
  EXPECT_GE(rowIndex(*term, "VRQTEXT.FR$: File too large"), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), previous));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
  EXPECT_EQ(hiddenFiles(tree), std::vector<std::string>{});
}

// A run stopped by a bad list line has changed records: the next run keeps
// the backup it made, says so, and goes on; once a run is complete the mark
// is gone and the run after it backs up afresh.
TEST(UnfinishedRun, TheNextRunKeepsItsBackup) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome", "0000X broken"});
  writeSecvio(tree);

  auto first = tree.run({"FRE"});
  ASSERT_EQ(first->waitForExit(), 1) << first->dump();
  ASSERT_FALSE(tree.readFile("VRQTEXT.FRE") == original);
  EXPECT_EQ(hiddenFiles(tree),
            std::vector<std::string>{".VRQTEXT.FRE.unfinished"});

  tree.writeListFile("VRQLST.FRE", {"0013X Welcome", "0014X Mended"});
  auto second = tree.run({"FRE"});
  ASSERT_EQ(second->waitForExit(), 0) << second->dump();
  EXPECT_EQ(second->row(2), KEPT) << second->dump();
  EXPECT_EQ(second->row(3), "Processing data in VRQLST.FRE") << second->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_EQ(hiddenFiles(tree), std::vector<std::string>{});

  std::string complete = tree.readFile("VRQTEXT.FRE");
  auto third = tree.run({"FRE"});
  ASSERT_EQ(third->waitForExit(), 0) << third->dump();
  EXPECT_EQ(rowIndex(*third, KEPT), -1) << third->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), complete));
}

// A run killed between making its mark and writing the mark's line leaves
// an empty mark, made before any record changed. It is still the tool's
// own: the next run keeps the backup, which holds the text file as it was,
// and completes, as a restore after it does.
TEST(UnfinishedRun, AMarkKilledEmptyIsStillTheToolsOwn) {
  const std::string line = "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before "
                           "the unfinished run\r\n";
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "run");
    ScratchTree tree;
    std::string original = textRecords(20);
    tree.writeFile("VRQTEXT.FRE", original);
    writeSecvio(tree);
    auto first =
        tree.run({"FRE"}, {}, {},
                 SyscallStop{SYS_write, 1, static_cast<long>(line.size())});
    ASSERT_TRUE(first->waitForStop()) << first->dump();
    first->signal(SIGKILL);
    first->resume();
    first->waitForExit();
    ASSERT_EQ(tree.readFile(".VRQTEXT.FRE.unfinished"), "");
    ASSERT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));

    auto next = restore ? tree.run({"--restore", "FRE"}) : tree.run({"FRE"});
    ASSERT_EQ(next->waitForExit(), 0) << next->dump();
    if (!restore) {
      EXPECT_EQ(next->row(2), KEPT) << next->dump();
    }
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
    EXPECT_EQ(hiddenFiles(tree), std::vector<std::string>{});
  }
}

// With the output redirected, the messages still buffered when a signal
// ends the run are written, and the log ends saying why it stops.
TEST(InterruptedRun, TheLogKeepsItsMessagesAndSaysTheRunWasInterrupted) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  writeSecvio(tree);
  // The update waits for it, after the backup is made.
  auto holder = tree.hold("VRQTEXT.FRE", ScratchTree::Lock::Shared);
  auto term = tree.start(
      {"/bin/sh", "-c", "exec \"$0\" FRE >run.log", ScratchTree::program()});
  ASSERT_TRUE(term->waitUntil([&] { return tree.exists("VRQTEXT.FR$"); }));
  term->signal(SIGTERM);
  ASSERT_EQ(term->waitForExit(), 128 + SIGTERM) << term->dump();

  std::string log = tree.readFile("run.log");
  EXPECT_TRUE(log.starts_with(
      "\r\nBacking up VRQTEXT.FRE (filesize: 1600) to VRQTEXT.FR$"))
      << log;
  EXPECT_TRUE(log.ends_with("\r\nRun interrupted by signal 15.\r\n")) << log;
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), textRecords(20)));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

} // namespace
} // namespace dizivav::e2e
