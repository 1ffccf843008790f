// The tool beside a DOS program under an emulator that keeps share modes as
// record locks: its countdowns wait for the DOS program's holds, and its own
// holds keep the DOS program out.

#include "Checks.h"
#include "ScratchTree.h"
#include "SharePeer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

using peer::Access;
using peer::Share;
using peer::SharePeer;

const std::string TEXT_FILE = "VRQTEXT.FRE";
const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";
const std::string BACKING_UP =
    "Backing up VRQTEXT.FRE (filesize: 1600) to VRQTEXT.FR$";

void writeWorld(const ScratchTree &tree) {
  tree.writeTextFile(TEXT_FILE, 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
}

struct DosHolderCase {
  const char *name;
  Access access;
  Share share;
  // A write lock on the share byte stops the backup's read; a read lock
  // lets it through and stops the update.
  bool beforeBackup;
};
void PrintTo(const DosHolderCase &c, std::ostream *out) { *out << c.name; }

class DosProgramHoldsTheTextFile
    : public ::testing::TestWithParam<DosHolderCase> {};

TEST_P(DosProgramHoldsTheTextFile, TheRunWaitsThenCompletes) {
  const DosHolderCase &c = GetParam();
  ScratchTree tree;
  writeWorld(tree);
  SharePeer holder((tree.workDir() / TEXT_FILE).string(), c.access, c.share);
  ASSERT_TRUE(holder.opened()) << holder.answer();
  auto term = tree.run({"FRE"});
  auto busy = [&](int seconds) {
    return c.beforeBackup ? bufferedBusy(TEXT_FILE, seconds)
                          : recordBusy(TEXT_FILE, seconds);
  };

  ASSERT_TRUE(term->waitFor(busy(30))) << term->dump();
  ASSERT_TRUE(term->waitFor(busy(29))) << term->dump();
  if (!c.beforeBackup) { // made at once, before the update began to wait
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
  }
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), textRecords(20)));
  holder.release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  long first = rowIndex(*term, busy(30));
  long backup = rowIndex(*term, BACKING_UP);
  ASSERT_NE(first, -1) << term->dump();
  ASSERT_NE(backup, -1) << term->dump();
  EXPECT_EQ(first < backup, c.beforeBackup) << term->dump();
  EXPECT_EQ(rowIndex(*term, busy(29)), first + 1) << term->dump();
  // Only the one countdown.
  EXPECT_EQ(rowIndex(*term, c.beforeBackup ? recordBusy(TEXT_FILE, 30)
                                           : bufferedBusy(TEXT_FILE, 30)),
            -1)
      << term->dump();
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12), textRecord('1', SECVIO));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));

  // The run let go of everything it held.
  for (const char *name : {"VRQTEXT.FRE", "VRQTEXT.FR$"}) {
    SharePeer after((tree.workDir() / name).string(), Access::ReadWrite,
                    Share::DenyAll);
    EXPECT_TRUE(after.opened()) << name << ": " << after.answer();
  }
}

INSTANTIATE_TEST_SUITE_P(
    , DosProgramHoldsTheTextFile,
    ::testing::Values(DosHolderCase{"DenyAllReadWrite", Access::ReadWrite,
                                    Share::DenyAll, true},
                      DosHolderCase{"DenyAllReadOnly", Access::Read,
                                    Share::DenyAll, false},
                      DosHolderCase{"DenyWriteReadWrite", Access::ReadWrite,
                                    Share::DenyWrite, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A restore holds the text file as a run's update does: a DOS program that
// holds it keeps the restore waiting, and once it lets go the records come
// back.
TEST(RestoreBesideADosProgram, WaitsForItsHoldThenRestores) {
  ScratchTree tree;
  tree.writeFile("VRQTEXT.FR$", textRecords(20));
  tree.writeFile(TEXT_FILE,
                 applied(textRecords(20), {{12, textRecord('1', SECVIO)}}));
  SharePeer holder((tree.workDir() / TEXT_FILE).string(), Access::Read,
                   Share::DenyWrite);
  ASSERT_TRUE(holder.opened()) << holder.answer();
  auto term = tree.run({"--restore", "FRE"});
  ASSERT_TRUE(term->waitFor(recordBusy(TEXT_FILE, 30))) << term->dump();
  ASSERT_TRUE(term->waitFor(recordBusy(TEXT_FILE, 29))) << term->dump();
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12), textRecord('1', SECVIO));
  holder.release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), textRecords(20)));
  SharePeer after((tree.workDir() / TEXT_FILE).string(), Access::ReadWrite,
                  Share::DenyAll);
  EXPECT_TRUE(after.opened()) << after.answer();
}

struct ListHolderCase {
  const char *name;
  bool dosProgram; // or flock(1)
};
void PrintTo(const ListHolderCase &c, std::ostream *out) { *out << c.name; }

class TheRunHoldsTheTextFile : public ::testing::TestWithParam<ListHolderCase> {
};

// The list file is busy, so the run waits with the text file held: no DOS
// open of it gets in, whatever its share mode.
TEST_P(TheRunHoldsTheTextFile, WhileItWaitsForTheListFileNoDosOpenGetsIn) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});
  std::string list = (tree.workDir() / "VRQLST.FRE").string();
  std::unique_ptr<SharePeer> dosHolder;
  std::unique_ptr<FileHolder> flockHolder;
  if (GetParam().dosProgram) {
    dosHolder =
        std::make_unique<SharePeer>(list, Access::ReadWrite, Share::DenyAll);
    ASSERT_TRUE(dosHolder->opened()) << dosHolder->answer();
  } else {
    flockHolder = tree.hold("VRQLST.FRE", ScratchTree::Lock::Exclusive);
  }
  auto term = tree.run({"FRE"});
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQLST.FRE", 30))) << term->dump();

  std::string text = (tree.workDir() / TEXT_FILE).string();
  for (auto [access, share] : {std::pair{Access::ReadWrite, Share::DenyNone},
                               std::pair{Access::Read, Share::DenyNone},
                               std::pair{Access::Read, Share::DenyWrite},
                               std::pair{Access::ReadWrite, Share::DenyAll}}) {
    SharePeer dos(text, access, share);
    EXPECT_TRUE(dos.denied())
        << peer::describe(access, share) << ": " << dos.answer();
  }
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQLST.FRE", 29))) << term->dump();
  if (dosHolder)
    dosHolder->release();
  else
    flockHolder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::string after = tree.readFile(TEXT_FILE);
  EXPECT_EQ(recordOf(after, 3), textRecord('A', "Trois"));
  EXPECT_EQ(recordOf(after, 12), textRecord('1', SECVIO));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
  EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>{});
  SharePeer dos(text, Access::ReadWrite, Share::DenyNone);
  EXPECT_TRUE(dos.opened()) << "once the run ended: " << dos.answer();
}

INSTANTIATE_TEST_SUITE_P(
    , TheRunHoldsTheTextFile,
    ::testing::Values(ListHolderCase{"ListHeldByADosProgram", true},
                      ListHolderCase{"ListHeldByFlock", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Killed while it holds the text file: nothing of its hold stays behind.
TEST(KilledWhileHolding, TheDosProgramGetsTheTextFile) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});
  auto listHolder = tree.hold("VRQLST.FRE", ScratchTree::Lock::Exclusive);
  auto term = tree.run({"FRE"});
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQLST.FRE", 30))) << term->dump();
  std::string text = (tree.workDir() / TEXT_FILE).string();
  {
    SharePeer dos(text, Access::ReadWrite, Share::DenyAll);
    ASSERT_TRUE(dos.denied()) << dos.answer();
  }
  term->signal(SIGKILL);
  ASSERT_EQ(term->waitForExit(), 128 + SIGKILL) << term->dump();

  SharePeer dos(text, Access::ReadWrite, Share::DenyAll);
  EXPECT_TRUE(dos.opened()) << dos.answer();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), textRecords(20)));
}

} // namespace
} // namespace dizivav::e2e
