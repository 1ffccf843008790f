// Another Windows process holds the text file, or the backup, with a share
// mode of its own for about 2 seconds: the run waits with its busy
// messages, then completes.
#include "WindowsScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string BACKING_UP =
    "Backing up VRQTEXT.FRE (filesize: 1600) to VRQTEXT.FR$";
const std::string SECVIO_ROW = "SECVIO.12   Record number #12";

// Index of the first line that starts with text, or -1. Each message
// starts a line, but the next one may continue it.
long lineIndex(const std::vector<std::string> &lines, const std::string &text) {
  auto it =
      std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.starts_with(text);
      });
  return it == lines.end() ? -1 : it - lines.begin();
}

std::string shownLines(const std::vector<std::string> &lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i)
    text += "\n  " + std::to_string(i) + "|" + lines[i];
  return text;
}

struct BusyCase {
  const char *name;
  // The file the other process holds.
  std::string held;
  WindowsScratchTree::Share share;
  // The busy message for the given seconds left.
  std::string (*busy)(int);
  // No sharing stops the backup's shared read (or its output); a holder
  // that lets others read lets it through and stops the exclusive open for
  // the update.
  bool beforeBackup;
};

void PrintTo(const BusyCase &c, std::ostream *out) { *out << c.name; }

std::string bufferedCountdown(int seconds) {
  return bufferedBusy("VRQTEXT.FRE", seconds);
}

std::string recordCountdown(int seconds) {
  return recordBusy("VRQTEXT.FRE", seconds);
}

std::string backupCountdown(int seconds) {
  return bufferedBusy("VRQTEXT.FR$", seconds);
}

class WindowsBusyFile : public ::testing::TestWithParam<BusyCase> {};

TEST_P(WindowsBusyFile, WaitsWhileHeldThenCompletesTheRun) {
  const BusyCase &c = GetParam();
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeTextFile("VRQTEXT.FR$", 3); // an earlier run's backup
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto holder = tree.hold(c.held, c.share, 2000);
  ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();

  RunResult run = tree.run({"FRE"});
  EXPECT_EQ(holder->waitForExit(), 0) << holder->output();

  std::vector<std::string> lines = textLines(run.out);
  ASSERT_EQ(run.status, 0) << shownLines(lines) << run.err;
  long first = lineIndex(lines, c.busy(30));
  long backup = lineIndex(lines, BACKING_UP);
  ASSERT_NE(first, -1) << shownLines(lines);
  ASSERT_NE(backup, -1) << shownLines(lines);
  EXPECT_EQ(first < backup, c.beforeBackup) << shownLines(lines);
  // One message a second, counting down, on lines of their own, until the
  // holder lets go (30 and 29 for 2 seconds when Wine starts the run at
  // once; how many exactly depends on how soon it starts).
  int shown = 1;
  while (lineIndex(lines, c.busy(30 - shown)) != -1) {
    EXPECT_EQ(lineIndex(lines, c.busy(30 - shown)), first + shown)
        << shownLines(lines);
    ++shown;
  }
  EXPECT_LE(shown, 4) << shownLines(lines);
  EXPECT_EQ(lines.back(), SECVIO_ROW) << shownLines(lines);
  EXPECT_EQ(run.err, "");

  EXPECT_TRUE(sameBytes(
      tree.readFile("VRQTEXT.FRE"),
      applied(textRecords(20), {{12, textRecord('1', "%C:\\VRQ\\GEN\\FRE\\"
                                                     "SECVIO.12")}})));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

INSTANTIATE_TEST_SUITE_P(
    , WindowsBusyFile,
    ::testing::Values(
        BusyCase{"NoSharing", "VRQTEXT.FRE", WindowsScratchTree::Share::None,
                 bufferedCountdown, true},
        BusyCase{"SharedReading", "VRQTEXT.FRE",
                 WindowsScratchTree::Share::Read, recordCountdown, false},
        BusyCase{"BackupHeld", "VRQTEXT.FR$", WindowsScratchTree::Share::None,
                 backupCountdown, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ESC in the console during the record file's countdown ends the run with
// the text file as it was. The messages go to their file; the keys come
// from a pseudo console, as a terminal sends them (Wine's console makes of
// a lone ESC byte the ESC key with no character, only its virtual key).
TEST(WindowsBusyAbort, EscEndsTheCountdownAndLeavesTheFileAlone) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto holder = tree.hold("VRQTEXT.FRE", WindowsScratchTree::Share::Read,
                          static_cast<int>(DEADLINE.count()) * 1000);
  ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();
  PseudoConsole console;
  auto run = tree.start({"FRE"}, {}, &console);

  // Messages to a file are held in a buffer until the run ends: the backup
  // in place says the run has come to the text file's countdown.
  ASSERT_TRUE(tree.waitForFile("VRQTEXT.FR$"));
  console.send("\x1b");
  ASSERT_EQ(run->waitForExit(), 1) << run->output();

  std::vector<std::string> lines = textLines(run->output());
  EXPECT_NE(lineIndex(lines, recordCountdown(30)), -1) << shownLines(lines);
  long aborted = lineIndex(lines, "Process aborted!\a");
  EXPECT_NE(aborted, -1) << shownLines(lines);
  EXPECT_EQ(lineIndex(lines, "Attempted to open VRQTEXT.FRE"), aborted + 1)
      << shownLines(lines);
  EXPECT_EQ(lineIndex(lines, recordCountdown(25)), -1) << shownLines(lines);
  // The report's own ": " follows the prefix "Read error: ".
  EXPECT_EQ(
      textLines(run->errors()),
      (std::vector<std::string>{"", "Read error: : Permission denied", ""}));
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
}

// From the end of the backup to the end of the run the tool holds the text
// file with no sharing: another Windows process's open of it is refused
// with a sharing violation (32), also one that only reads. A held list file
// keeps the run waiting in between, so that there is time to try.
TEST(WindowsHeldTextFile, TheRunsHoldKeepsOtherProgramsOut) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto listHolder =
      tree.hold("VRQLST.FRE", WindowsScratchTree::Share::None, 3000);
  ASSERT_TRUE(listHolder->output().starts_with("held")) << listHolder->output();

  auto run = tree.start({"FRE"});
  // This process's reading opens pass until the run holds the text file.
  EXPECT_EQ(tree.waitUntilRefused("VRQTEXT.FRE"), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(run->waitForExit(std::chrono::milliseconds(0)), -1)
      << "the run ended before the list file was free";
  auto reader = tree.hold("VRQTEXT.FRE", WindowsScratchTree::Share::Read, 0);
  EXPECT_EQ(reader->waitForExit(), 1);
  EXPECT_EQ(textLines(reader->output()).front(), "error 32");

  ASSERT_EQ(run->waitForExit(), 0) << run->output() << run->errors();
  std::vector<std::string> lines = textLines(run->output());
  EXPECT_NE(lineIndex(lines, bufferedBusy("VRQLST.FRE", 30)), -1)
      << shownLines(lines);
  EXPECT_EQ(lines.back(), SECVIO_ROW) << shownLines(lines);
  EXPECT_TRUE(sameBytes(
      tree.readFile("VRQTEXT.FRE"),
      applied(textRecords(20),
              {{13, textRecord('X', "Welcome")},
               {12, textRecord('1', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12")}})));
}

} // namespace
} // namespace dizivav::e2e
