#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string FRE = "C:\\VRQ\\GEN\\FRE";
const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";

const std::string BACKING_UP_49280 =
    "Backing up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$";
const std::string LIST_HEADING = "Processing data in VRQLST.FRE";
const std::string DIRECTORY_HEADING =
    "Processing data file in directory " + FRE;
const std::string SECVIO_ROW = "SECVIO.12   Record number #12";

void writeSecvio(const ScratchTree &tree) {
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
}

// The screen after a complete run, and each list line applied to its record:
// the lines come and go on the progress row, so none of them stays.
TEST(ListFilePass, LeavesTheTypicalScreenAndAppliesEveryLine) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile(
      "VRQLST.FRE",
      {"0013X Welcome", "  14X Welcome", "00121 Welcome", "0015X ",
       // Longer than the directory heading that is written over the
       // progress row: a row left uncleared would show its end.
       "0012Q Bienvenue, ce texte depasse l'en-tete du repertoire"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"},
                                {"README.TXT", "A lire\r\n"}});

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::vector<std::string> expected{
      "",
      BACKING_UP_49280,
      LIST_HEADING,
      DIRECTORY_HEADING,
      "README.TXT   Not processed! (extension not valid)",
      SECVIO_ROW};
  expected.resize(25);
  EXPECT_EQ(term->transcript(), expected) << term->dump();

  // A digit in position 5 continues the number: 00121 is record 121 with
  // attribute 1. The directory pass keeps the list line's attribute byte.
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{13, textRecord('X', "Welcome")},
                                           {14, textRecord('X', "Welcome")},
                                           {121, textRecord('1', "Welcome")},
                                           {15, textRecord('X', "")},
                                           {12, textRecord('Q', SECVIO)}})));
}

TEST(ListFilePass, ALineWiderThanTheScreenLeavesItsContinuationBelow) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 616);
  // 115 characters: the last 35 wrap onto the row below the progress row.
  std::string wide =
      "0013X " + std::string(74, '-') + "and this part goes on the row below";
  tree.writeListFile("VRQLST.FRE", {wide, "0014X Bye"});
  writeSecvio(tree);

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  EXPECT_EQ(term->row(4), DIRECTORY_HEADING) << term->dump();
  // Neither the next line nor the end of the pass clears the continuation;
  // the directory pass writes its first entry over the start of it.
  EXPECT_EQ(term->row(5), SECVIO_ROW + " below") << term->dump();
  EXPECT_EQ(recordOf(tree.readFile("VRQTEXT.FRE"), 14), textRecord('X', "Bye"));
}

// On a screen of four rows the progress row is the last one, and the line
// feed after each shown line moves everything up by a row.
TEST(ListFilePass, OnTheLastRowEachShownLineScrollsTheScreenUp) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 616);
  tree.writeListFile("VRQLST.FRE",
                     {"0013X First", "0014X Second", "0015X Third"});
  writeSecvio(tree);

  auto term = tree.run({"FRE"}, {}, ScreenSize{4, 80});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::vector<std::string> expected{"",
                                    BACKING_UP_49280,
                                    LIST_HEADING,
                                    "0013X First",
                                    "0014X Second",
                                    "0015X Third",
                                    DIRECTORY_HEADING,
                                    SECVIO_ROW};
  EXPECT_EQ(term->transcript(), expected) << term->dump();
}

class Backup : public ::testing::TestWithParam<BackupCase> {};

// In a text file of 70,000 records, record 40000 exists but no 16-bit
// record number names it: the refusal says so, and changes nothing.
TEST(ListFilePass, ANumberBeyondTheLargestIsRefusedForWhatItIs) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 70000);
  std::string original = tree.readFile("VRQTEXT.FRE");
  tree.writeListFile("VRQLST.FRE", {"40000 Big"});
  tree.writeLanguageDir("FRE", {});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_NE(rowIndex(*term, "Cannot retrieve record #40000.  The largest "
                            "record number is 32767!!!"),
            -1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
}

// Records may hold any byte, carriage returns, line feeds and Ctrl-Z among
// them, and a text file may end in a part of a record.
TEST_P(Backup, CopiesTheTextFileByteForByte) {
  const BackupCase &c = GetParam();
  ScratchTree tree;
  std::string original = everyByteTextFile();
  tree.writeFile(c.textFile, original);
  tree.writeLanguageDir(c.languageDir,
                        {{"SECVIO.12", "Violation de securite\r\n"}});

  auto term = tree.run(c.args);
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  EXPECT_EQ(term->row(2),
            "Backing up " + c.textFile + " (filesize: 1605) to " + c.backupFile)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(c.backupFile), original));
  EXPECT_TRUE(
      sameBytes(tree.readFile(c.textFile), pointedAtSecvio(original, c)));
}

INSTANTIATE_TEST_SUITE_P(, Backup, ::testing::ValuesIn(BACKUP_CASES),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

TEST(BackupHeld, TheCountdownNamesTheBackupFileAndTheRunCompletes) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeFile("VRQTEXT.FR$", textRecords(3));
  writeSecvio(tree);
  auto holder = tree.hold("VRQTEXT.FR$", ScratchTree::Lock::Exclusive);
  auto term = tree.run({"FRE"});

  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FR$", 30))) << term->dump();
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FR$", 29))) << term->dump();
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  long busy = rowIndex(*term, bufferedBusy("VRQTEXT.FR$", 30));
  EXPECT_EQ(rowIndex(*term, bufferedBusy("VRQTEXT.FR$", 29)), busy + 1)
      << term->dump();
  EXPECT_LT(busy, rowIndex(*term, "Backing up VRQTEXT.FRE (filesize: 1600)"))
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
  EXPECT_EQ(recordOf(tree.readFile("VRQTEXT.FRE"), 12),
            textRecord('1', SECVIO));
}

TEST(BackupOverwritten, EachRunReplacesTheWholeBackup) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  // Longer than the text file: none of it may outlive the first run.
  tree.writeFile("VRQTEXT.FR$", std::string(5000, 'Z'));
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  writeSecvio(tree);

  auto first = tree.run({"FRE"});
  ASSERT_EQ(first->waitForExit(), 0) << first->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  std::string afterFirst = tree.readFile("VRQTEXT.FRE");
  ASSERT_FALSE(afterFirst == original);

  tree.writeListFile("VRQLST.FRE", {"0014Y Goodbye"});
  auto second = tree.run({"FRE"});
  ASSERT_EQ(second->waitForExit(), 0) << second->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), afterFirst));
  EXPECT_EQ(recordOf(tree.readFile("VRQTEXT.FRE"), 14),
            textRecord('Y', "Goodbye"));
}

// Another program cuts the text file short while a run writes its records:
// the run says so, keeps its mark and the backup, and reports no success,
// whether the records it writes after the cut lie past the new end or
// would make the file as long as it was again.
struct CutShortCase {
  const char *name;
  std::vector<std::string> lines;
};

void PrintTo(const CutShortCase &c, std::ostream *os) { *os << c.name; }

class CutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShort, TheRunEndsSayingSoAndKeepsTheWayBack) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE", GetParam().lines);
  writeSecvio(tree);

  // Held at the first record's write, which goes on after the cut.
  auto term =
      tree.run({"FRE"}, {}, {}, SyscallStop{SYS_pwrite64, 1, RECORD_BYTES});
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  std::filesystem::resize_file(tree.workDir() / "VRQTEXT.FRE",
                               5 * RECORD_BYTES);
  term->resume();
  EXPECT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_GE(rowIndex(*term, "Error encountered reading data from VRQTEXT.FRE"),
            0)
      << term->dump();
  EXPECT_TRUE(tree.exists(".VRQTEXT.FRE.unfinished"));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
}

const CutShortCase CUT_SHORT_CASES[] = {
    {"PastTheNewEnd", {"0003A Trois", "0013X Treize"}},
    {"UpToTheOldEnd", {"0003A Trois", "0019X Dix-neuf"}},
};

INSTANTIATE_TEST_SUITE_P(, CutShort, ::testing::ValuesIn(CUT_SHORT_CASES),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace dizivav::e2e
