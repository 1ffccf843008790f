// Another Windows process holds the text file, or the backup, with a share
// mode of its own until the test lets go: the run waits with its busy
// messages, then completes. The run reads keys only in a countdown, after
// its message and a second's wait, so a key it has taken from the console
// says how far the countdown has come.
#include "TypedKeys.h"
#include "WindowsScratchTree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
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
  PseudoConsole console;
  auto holder = tree.hold(c.held, c.share, &console);
  ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();
  auto input = std::make_unique<ConsoleInput>(holder->process().id());
  // Typed ahead, one read at each step of the countdown: once both are
  // gone, the run has shown 30 and 29.
  pressX(*input);
  pressX(*input);

  auto run = tree.start({"FRE"}, {}, &console);
  ASSERT_TRUE(waitUntilRead(*input, *run)) << run->output();
  input.reset();
  EXPECT_EQ(holder->release(), 0) << holder->output();
  ASSERT_EQ(run->waitForExit(), 0) << run->output() << run->errors();

  std::vector<std::string> lines = textLines(run->output());
  long first = lineIndex(lines, c.busy(30));
  long backup = lineIndex(lines, BACKING_UP);
  ASSERT_NE(first, -1) << shownLines(lines);
  ASSERT_NE(backup, -1) << shownLines(lines);
  EXPECT_EQ(first < backup, c.beforeBackup) << shownLines(lines);
  // One message a second, counting down, on lines of their own, until the
  // holder lets go: 30 and 29 while the keys were read, then however many
  // more came before the test let go.
  int shown = 1;
  while (lineIndex(lines, c.busy(30 - shown)) != -1) {
    EXPECT_EQ(lineIndex(lines, c.busy(30 - shown)), first + shown)
        << shownLines(lines);
    ++shown;
  }
  EXPECT_GE(shown, 2) << shownLines(lines);
  EXPECT_EQ(lines.back(), SECVIO_ROW) << shownLines(lines);
  EXPECT_EQ(run->errors(), "");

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

// ESC typed in the console ends the record file's countdown at its first
// look at the keys, with the text file as it was. The messages go to their
// file; the key comes from a pseudo console, as a terminal sends it (Wine's
// console makes of a lone ESC byte the ESC key with no character, only its
// virtual key). It is typed ahead, and the run started once the console
// holds the key: the run reads keys only in a countdown, so it meets ESC
// at the first.
TEST(WindowsBusyAbort, EscEndsTheCountdownAndLeavesTheFileAlone) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  PseudoConsole console;
  auto holder =
      tree.hold("VRQTEXT.FRE", WindowsScratchTree::Share::Read, &console);
  ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();
  {
    ConsoleInput input(holder->process().id());
    console.send("\x1b");
    ASSERT_TRUE(waitUntilTyped(input));
  }
  auto run = tree.start({"FRE"}, {}, &console);
  ASSERT_EQ(run->waitForExit(), 1) << run->output();

  std::vector<std::string> lines = textLines(run->output());
  EXPECT_NE(lineIndex(lines, recordCountdown(30)), -1) << shownLines(lines);
  long aborted = lineIndex(lines, "Process aborted!\a");
  EXPECT_NE(aborted, -1) << shownLines(lines);
  EXPECT_EQ(lineIndex(lines, "Attempted to open VRQTEXT.FRE"), aborted + 1)
      << shownLines(lines);
  EXPECT_EQ(lineIndex(lines, recordCountdown(29)), -1) << shownLines(lines);
  // The report's own ": " follows the prefix "Read error: ".
  EXPECT_EQ(
      textLines(run->errors()),
      (std::vector<std::string>{"", "Read error: : Permission denied", ""}));
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
}

// A mark held open by the run or restore that placed it (as the tool holds
// it, letting others read; or by a holder that lets nobody read, whose kind
// shows only once it lets go): the run counts down as for a busy text file,
// looking at the mark each second. The holder then lets go without removing
// the mark, as a run cut short would: the backup is kept, and the line says
// whose mark it was. The language directory is missing, so the run then
// stops before it changes anything.
TEST(WindowsMarkInProgress, TheRunWaitsUntilItsPlacerEnds) {
  const std::string runLine =
      "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished run\r\n";
  const std::string restoreLine = "VRQTEXT.FR$ holds what an unfinished "
                                  "--restore was putting back into "
                                  "VRQTEXT.FRE\r\n";
  const std::string runKept = "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it "
                              "was before the unfinished run";
  const std::string restoreKept = "VRQTEXT.FR$ kept: it holds what an "
                                  "unfinished --restore was putting back";
  struct Case {
    const char *name;
    std::string line;
    WindowsScratchTree::Share share;
    std::string said;
  };
  for (const Case &c :
       {Case{"a run", runLine, WindowsScratchTree::Share::Mark, runKept},
        Case{"a restore", restoreLine, WindowsScratchTree::Share::Mark,
             restoreKept},
        Case{"held unread", restoreLine, WindowsScratchTree::Share::None,
             restoreKept}}) {
    SCOPED_TRACE(c.name);
    WindowsScratchTree tree;
    tree.writeTextFile("VRQTEXT.FRE", 20);
    tree.writeFile("VRQTEXT.FR$", "before the first run");
    tree.writeFile(".VRQTEXT.FRE.unfinished", c.line);
    PseudoConsole console;
    auto holder = tree.hold(".VRQTEXT.FRE.unfinished", c.share, &console);
    ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();
    auto input = std::make_unique<ConsoleInput>(holder->process().id());
    pressX(*input);
    auto run = tree.start({"FRE"}, {}, &console);
    ASSERT_TRUE(waitUntilRead(*input, *run)) << run->output();
    input.reset();
    EXPECT_EQ(holder->release(), 0) << holder->output();
    ASSERT_EQ(run->waitForExit(), 1) << run->output() << run->errors();

    std::vector<std::string> lines = textLines(run->output());
    long first = lineIndex(lines, bufferedCountdown(30));
    long kept = lineIndex(lines, c.said);
    ASSERT_NE(first, -1) << shownLines(lines);
    EXPECT_GT(kept, first) << shownLines(lines);
    EXPECT_EQ(lineIndex(lines, BACKING_UP), -1) << shownLines(lines);
    EXPECT_EQ(tree.readFile("VRQTEXT.FR$"), "before the first run");
    EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
  }
}

// From the end of the backup to the end of the run the tool holds the text
// file with no sharing: another Windows process's open of it is refused
// with a sharing violation (32), also one that only reads, and so is this
// process's. A held list file keeps the run waiting in between; the key it
// reads there says it has come to the list file, the text file held.
TEST(WindowsHeldTextFile, TheRunsHoldKeepsOtherProgramsOut) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  PseudoConsole console;
  auto listHolder =
      tree.hold("VRQLST.FRE", WindowsScratchTree::Share::None, &console);
  ASSERT_TRUE(listHolder->output().starts_with("held")) << listHolder->output();
  auto input = std::make_unique<ConsoleInput>(listHolder->process().id());
  pressX(*input);

  auto run = tree.start({"FRE"}, {}, &console);
  ASSERT_TRUE(waitUntilRead(*input, *run)) << run->output();
  input.reset();
  HANDLE file = CreateFileW((tree.workDir() / "VRQTEXT.FRE").c_str(),
                            GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  RunResult reader = tree.probe("VRQTEXT.FRE", WindowsScratchTree::Share::Read);
  EXPECT_EQ(reader.status, 1);
  EXPECT_EQ(textLines(reader.out).front(), "error 32");
  EXPECT_TRUE(run->running()) << "the run ended before the list file was free";

  EXPECT_EQ(listHolder->release(), 0) << listHolder->output();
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
