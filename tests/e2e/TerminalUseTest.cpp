// What the operator's terminal shows and does: typed keys are never drawn,
// no byte of data drives the terminal, and the screen drawn in frames ends
// as the console's screen model says.

#include "Checks.h"
#include "FakeRunScreen.h"
#include "ScratchTree.h"

#include "driver/LanguageUpdate.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string TEXT_FILE_NAME = "VRQTEXT.FRE";

struct CountdownCase {
  const char *name;
  ScratchTree::Lock lock;
  std::string (*busy)(int);
};

std::string bufferedCountdown(int seconds) {
  return bufferedBusy(TEXT_FILE_NAME, seconds);
}
std::string recordCountdown(int seconds) {
  return recordBusy(TEXT_FILE_NAME, seconds);
}

void PrintTo(const CountdownCase &c, std::ostream *out) { *out << c.name; }

class KeysDuringACountdown : public ::testing::TestWithParam<CountdownCase> {};

// A letter and an arrow key are swallowed, ESC aborts; none of them is ever
// drawn, and the terminal is without echo from the first message on.
TEST_P(KeysDuringACountdown, AreNeverDrawn) {
  const CountdownCase &c = GetParam();
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"}});
  auto holder = tree.hold(TEXT_FILE_NAME, c.lock);
  auto term = tree.run({"FRE"});

  ASSERT_TRUE(term->waitFor(c.busy(30))) << term->dump();
  EXPECT_EQ(term->mode().c_lflag & (ICANON | ECHO), 0u);
  term->send("x");
  ASSERT_TRUE(term->waitFor(c.busy(29))) << term->dump();
  term->send("\x1b[A");
  ASSERT_TRUE(term->waitFor(c.busy(28))) << term->dump();
  term->send("\x1b");
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();

  for (int seconds : {30, 29, 28}) {
    long row = rowIndex(*term, c.busy(seconds));
    ASSERT_NE(row, -1) << term->dump();
    // Each message stands alone on its row: nothing typed follows it.
    EXPECT_EQ(term->transcript()[static_cast<std::size_t>(row)],
              c.busy(seconds))
        << term->dump();
  }
  for (const char *typed : {"x", "^[", "[A"})
    for (const std::string &row : term->transcript())
      EXPECT_EQ(row.find(typed), std::string::npos)
          << typed << " drawn:" << term->dump();
  EXPECT_TRUE(sameMode(term->mode(), term->startMode()));
  EXPECT_EQ(tree.readFile(TEXT_FILE_NAME), textRecords(20));
}

INSTANTIATE_TEST_SUITE_P(
    , KeysDuringACountdown,
    ::testing::Values(CountdownCase{"BufferedFile",
                                    ScratchTree::Lock::Exclusive,
                                    bufferedCountdown},
                      CountdownCase{"RecordFile", ScratchTree::Lock::Shared,
                                    recordCountdown}),
    [](const auto &info) { return std::string(info.param.name); });

const std::string TITLE_AND_CLEAR = "\x1b]2;owned\a\x1b[2J";

// A host name that sets the title and clears the screen, and a short list
// line that resets the terminal, are shown with "?" for each control byte;
// the rows before them stay.
// The backup's notice is on the screen while its copy is written, which
// draws nothing itself and may take long on a large text file.
TEST(BackupNotice, IsShownWhileTheCopyIsWritten) {
  ScratchTree tree;
  std::string original = textRecords(21);
  tree.writeFile(TEXT_FILE_NAME, original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  auto term = tree.run(
      {"FRE"}, {}, {},
      SyscallStop{SYS_pwrite64, 1, static_cast<long>(original.size())});
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  // Written before the stop, so already on its way if it was sent.
  EXPECT_TRUE(term->waitFor("Please be patient...")) << term->dump();
  term->resume();
  EXPECT_EQ(term->waitForExit(), 0) << term->dump();
}

TEST(DataOnTheTerminal, DrivesNothing) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"},
                                {"X" + TITLE_AND_CLEAR + ".12", "Texte\r\n"}});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_NE(rowIndex(*term, "Backing up VRQTEXT.FRE"), -1) << term->dump();
  EXPECT_NE(rowIndex(*term, "SECVIO.12   Record number #12"), -1)
      << term->dump();
  // The console's own clear is the only one, and no title is set.
  const std::string &bytes = term->received();
  EXPECT_EQ(bytes.find("\x1b]"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2J"), bytes.rfind("\x1b[2J"));
  EXPECT_NE(rowIndex(*term, "X?]2;owned??[2J.12   Not processed! (not a DOS "
                            "file name)"),
            -1)
      << term->dump();

  ScratchTree listTree;
  listTree.writeTextFile(TEXT_FILE_NAME, 20);
  listTree.writeListFile("VRQLST.FRE", {"12\x1b"
                                        "c"});
  auto list = listTree.run({"FRE"});
  ASSERT_EQ(list->waitForExit(), 1) << list->dump();
  EXPECT_NE(rowIndex(*list, "Backing up VRQTEXT.FRE"), -1) << list->dump();
  EXPECT_EQ(list->received().find("\x1b"
                                  "c"),
            std::string::npos);
  EXPECT_NE(rowIndex(*list, "List line too short to hold an attribute byte: "
                            "12?c"),
            -1)
      << list->dump();
}

// The diff's - lines are red and its + lines green on a terminal, the rest
// as the terminal draws text; a pipe gets the same lines without a byte of
// an escape sequence.
TEST(DiffOnTheTerminal, ColoursItsLinesAndAPipeGetsNone) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeListFile("VRQLST.FRE", {"0012A Nouveau texte"});
  tree.writeLanguageDir("FRE", {{"SECVIO.13", "Texte\r\n"}});
  auto term = tree.run({"--diff", "FRE"});
  ASSERT_EQ(term->waitForExit(), 11) << term->dump();
  long removed = rowIndex(*term, "-'");
  long added = rowIndex(*term, "+'A' Nouveau texte");
  long heading = rowIndex(*term, "@@ record #12");
  ASSERT_NE(removed, -1) << term->dump();
  ASSERT_EQ(added, removed + 1) << term->dump();
  ASSERT_EQ(heading, removed - 1) << term->dump();
  // The transcript's rows are the screen's here: nothing scrolled off.
  ASSERT_EQ(term->transcript().size(), term->screen().size());
  for (int column : {1, 5}) {
    EXPECT_EQ(term->foreground(static_cast<int>(removed) + 1, column), 1);
    EXPECT_EQ(term->foreground(static_cast<int>(added) + 1, column), 2);
    EXPECT_EQ(term->foreground(static_cast<int>(heading) + 1, column), -1);
  }
  // The colour ends with its line.
  EXPECT_EQ(term->foreground(static_cast<int>(added) + 2, 1), -1);

  auto piped = tree.start({"/bin/sh", "-c", "\"$0\" --diff FRE | cat >out.txt",
                           ScratchTree::program()});
  piped->waitForExit();
  std::string out = tree.readFile("out.txt");
  EXPECT_NE(out.find("+'A' Nouveau texte"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// A host name that is no DOS name is the host's UTF-8, with what is not
// UTF-8 replaced; a drive variable's value in its error line drives nothing.
TEST(DataOnTheTerminal, HostTextIsUtf8WithoutControls) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeLanguageDir("FRE",
                        {{"SECVIO.12", "Texte\r\n"},
                         {"caf\xc3\xa9-longer\xff\xc2\x9b.12", "Texte\r\n"},
                         {"CAF\xc3\xa9.13", "Texte\r\n"},
                         {"CAF\x82.14", "Texte\r\n"}});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_NE(rowIndex(*term, "café-longer\uFFFD?.12   Not processed! (not a DOS "
                            "file name)"),
            -1)
      << term->dump();
  // A DOS name's bytes above 0x7F are its code page 437 glyphs: the host's
  // é is 0x82 to DOS. A host byte that is no UTF-8 has no DOS form.
  EXPECT_NE(rowIndex(*term, "CAFé.13   Record number #13"), -1) << term->dump();
  EXPECT_NE(rowIndex(*term, "CAF\uFFFD.14   Not processed! (not a DOS file "
                            "name)"),
            -1)
      << term->dump();

  auto drive = tree.run({"FRE"}, {{"DIZIVAV_DRIVE_D", "/no/such\x1b[2J"}});
  ASSERT_EQ(drive->waitForExit(), 1) << drive->dump();
  EXPECT_EQ(drive->received().find('\x1b'), std::string::npos) << drive->dump();
  EXPECT_NE(rowsContaining(*drive, "DIZIVAV_DRIVE_D names /no/such?[2J,"), 0)
      << drive->dump();
}

// Bytes 0x80 to 0xFF of DOS text are code page 437 glyphs on the terminal,
// and stay the bytes they are in a file; control bytes are "?" in both.
TEST(DataOnTheTerminal, HighBytesAreGlyphsOnTheTerminalAndBytesInAFile) {
  const std::string line = "1\x82\x9b\x1b";
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeListFile("VRQLST.FRE", {line});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_NE(rowIndex(*term, "List line too short to hold an attribute byte: "
                            "1é¢?"),
            -1)
      << term->dump();

  auto redirected =
      tree.start({"/bin/sh", "-c", "exec \"$0\" FRE >out.txt 2>err.txt",
                  ScratchTree::program()});
  ASSERT_EQ(redirected->waitForExit(), 1) << redirected->dump();
  std::string out = tree.readFile("out.txt");
  EXPECT_NE(out.find("\r\nList line too short to hold an attribute byte: "
                     "1\x82\x9b?"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

class TerminalWithoutCursorAddressing
    : public ::testing::TestWithParam<const char *> {};

// No escape sequence at all: the progress row and the clearing are left
// out, the messages still go out, and keys are still read without echo.
TEST_P(TerminalWithoutCursorAddressing, GetsNoEscapeSequence) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome", "0014X Bye"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"}});
  auto holder = tree.hold(TEXT_FILE_NAME, ScratchTree::Lock::Shared);
  auto term = tree.run({"FRE"}, {{"TERM", GetParam()}});
  ASSERT_TRUE(term->waitFor(recordCountdown(30))) << term->dump();
  term->send("x");
  // The key is read after the wait that follows a message, before the next
  // attempt.
  ASSERT_TRUE(term->waitFor(recordCountdown(29))) << term->dump();
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  EXPECT_EQ(term->received().find('\x1b'), std::string::npos)
      << ::testing::PrintToString(term->received().substr(0, 60))
      << term->dump();
  EXPECT_NE(rowIndex(*term, "Backing up VRQTEXT.FRE"), -1) << term->dump();
  // Nothing moves the cursor back: the heading follows the last busy line.
  EXPECT_EQ(rowsContaining(*term, "Processing data in VRQLST"), 1)
      << term->dump();
  EXPECT_NE(rowIndex(*term, "SECVIO.12   Record number #12"), -1)
      << term->dump();
  EXPECT_EQ(rowIndex(*term, "0013X Welcome"), -1) << term->dump();
  EXPECT_EQ(rowsContaining(*term, "x"), 0) << term->dump();
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE_NAME), 13),
            textRecord('X', "Welcome"));
}

INSTANTIATE_TEST_SUITE_P(, TerminalWithoutCursorAddressing,
                         ::testing::Values("dumb", ""), [](const auto &info) {
                           return std::string(*info.param ? "Dumb" : "Unset");
                         });

// Started in the background by a shell with job control, a run neither
// stops for the terminal's mode nor leaves it changed.
TEST(RunInTheBackground, CompletesWithoutTouchingTheTerminalsMode) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"}});
  auto term = tree.start({"/bin/sh", "-c",
                          "set -m; \"$0\" FRE & wait $!; echo status=$?",
                          ScratchTree::program()});
  ASSERT_TRUE(term->waitFor("status=0")) << term->dump();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameMode(term->mode(), term->startMode()));
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE_NAME), 13),
            textRecord('X', "Welcome"));
}

// The inputs of the largest run: every record number a list line and an
// extension can name.
struct LargestRun {
  std::string text = textRecords(10000);
  std::vector<std::string> list;
  std::map<std::string, std::string> files;
  LargestRun() {
    for (int n = 1; n <= 9999; ++n) {
      char line[40];
      std::snprintf(line, sizeof line, "%04dX Ligne numero %d", n, n);
      list.push_back(line);
    }
    for (int n = 1; n <= 999; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "P%04d.%d", n, n);
      files[name] = "Texte\r\n";
    }
  }
};

// The screen the console's model gives for a run: the same inputs on the
// in-memory machine, whose screen is that model.
std::vector<std::string> modelScreen(const LargestRun &run) {
  FakePlatform fake;
  fake.setFreeMemory(16 * 1024 * 1024);
  fake.addFile("VRQTEXT.FRE", run.text);
  std::string list;
  for (const std::string &line : run.list)
    list += line + "\r\n";
  fake.addFile("VRQLST.FRE", list);
  for (const auto &[name, bytes] : run.files)
    fake.addFile("FRE\\" + name, bytes);
  return screenOfAFakeRun(fake);
}

TEST(LargestRunInATerminal, EndsWithTheScreenOfTheModelRowByRow) {
  LargestRun run;
  ScratchTree tree;
  tree.writeFile(TEXT_FILE_NAME, run.text);
  tree.writeListFile("VRQLST.FRE", run.list);
  tree.writeLanguageDir("FRE", run.files);
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::vector<std::string> expected = modelScreen(run);
  std::vector<std::string> screen = term->screen();
  ASSERT_EQ(screen.size(), expected.size());
  for (std::size_t row = 0; row < screen.size(); ++row)
    EXPECT_EQ(screen[row], expected[row]) << "row " << row + 1 << term->dump();
  EXPECT_EQ(screen.back(), "P0999.999   Record number #999") << term->dump();
}

} // namespace
} // namespace dizivav::e2e
