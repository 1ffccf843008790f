// What the operator sees of dizivav.exe in a terminal under Wine: the
// Windows program runs in a pseudo-terminal through Wine, whose console
// draws it with escape sequences, and libvterm reads the screen back. Wine's
// console answers cursor queries wrongly after escape output, so its screen
// is read here, never through the console API. Runs when
// DIZIVAV_WINDOWS_PROGRAM names a built dizivav.exe (scripts/test-windows.sh
// sets it, and DIZIVAV_WINDOWS_HOLD_PEER its hold_peer.exe); skipped
// otherwise.
#include "Checks.h"
#include "HostNameRuns.h"
#include "ScratchTree.h"
#include "UnwritableDirectoryRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const char *windowsProgram() {
  const char *program = std::getenv("DIZIVAV_WINDOWS_PROGRAM");
  return program != nullptr && *program != '\0' ? program : nullptr;
}

// Wine's name for a host path: drive Z: is the host's root.
std::string wineDosPath(const std::filesystem::path &path) {
  std::string dos = "Z:" + path.string();
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

constexpr const char *WITHOUT_DAC =
    "/usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search,-fowner ";

class WineScreen : public ::testing::Test {
protected:
  // One Wine server for the suite, started and stopped with its streams on
  // /dev/null, so that none of Wine's processes holds the terminal.
  static void SetUpTestSuite() {
    if (windowsProgram() != nullptr)
      wineRun("start");
  }
  static void TearDownTestSuite() {
    if (windowsProgram() != nullptr)
      wineRun("stop");
  }
  static void wineRun(const std::string &what) {
    // The Wine server makes the programs' files: as root, it gives up the
    // capabilities that pass over permission bits, as a user has none.
    std::string command = std::string(::geteuid() == 0 ? WITHOUT_DAC : "") +
                          "'" + WINE_RUN_SCRIPT + "' '" + WINE_PREFIX + "' " +
                          what + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  void SetUp() override {
    if (windowsProgram() == nullptr)
      GTEST_SKIP() << "DIZIVAV_WINDOWS_PROGRAM names no dizivav.exe";
  }

  // A Windows program with args in the tree's working directory, under
  // Wine.
  static std::unique_ptr<PtySession>
  wine(const ScratchTree &tree, const std::vector<std::string> &argv) {
    std::vector<std::string> command{WINE_RUN_SCRIPT, WINE_PREFIX};
    command.insert(command.end(), argv.begin(), argv.end());
    return tree.start(command,
                      {{"DIZIVAV_DRIVE_C", wineDosPath(tree.driveC())}});
  }
  static std::unique_ptr<PtySession> run(const ScratchTree &tree,
                                         const std::vector<std::string> &args) {
    std::vector<std::string> argv{windowsProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return wine(tree, argv);
  }
};

// The typical screen after a complete run: the backup line stays, the
// patience line and the list file's progress row are gone, each directory
// entry adds a line.
TEST_F(WineScreen, ACompleteRunLeavesTheTypicalScreen) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome", "0012Q Bienvenue, ce "
                                                     "texte depasse l'en-tete "
                                                     "du repertoire"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"},
                                {"README.TXT", "A lire\r\n"}});

  auto term = run(tree, {"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::vector<std::string> expected{
      "",
      "Backing up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$",
      "Processing data in VRQLST.FRE",
      "Processing data file in directory C:\\VRQ\\GEN\\FRE",
      "README.TXT   Not processed! (extension not valid)",
      "SECVIO.12   Record number #12"};
  expected.resize(25);
  EXPECT_EQ(term->screen(), expected) << term->dump();
  EXPECT_TRUE(sameBytes(
      tree.readFile("VRQTEXT.FRE"),
      applied(original,
              {{13, textRecord('X', "Welcome")},
               {12, textRecord('Q', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12")}})));
}

// Host names beyond ASCII show to DOS as they do on Linux: the same runs.
TEST_F(WineScreen, HostNamesShowToDosInCodePage437) {
  Runner wineRun = [](const ScratchTree &tree,
                      const std::vector<std::string> &args) {
    return run(tree, args);
  };
  for (const HostNameRun &r : hostNameRuns()) {
    SCOPED_TRACE(r.name);
    r.check(wineRun);
  }
}

// A folder that takes no new file is told from a busy file, as on Linux.
// Its files are made by the Wine server, which gave up the capabilities
// that pass over permission bits when it runs as root.
TEST_F(WineScreen, AFolderThatTakesNoNewFileStopsTheRunAtOnce) {
  checkUnwritableDirectoryStopsTheRun(run);
}

// An empty mark, which a run killed between making it and writing its line
// leaves before any record changed, is still the tool's own: the next run
// keeps the backup, says so, completes and removes the mark, and a restore
// after it brings the backup back.
TEST_F(WineScreen, AMarkLeftEmptyIsStillTheToolsOwn) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeFile("VRQTEXT.FR$", original);
  tree.writeFile(".VRQTEXT.FRE.unfinished", "");
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});

  auto term = run(tree, {"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_EQ(rowIndex(*term, "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it "
                            "was before the unfinished run"),
            1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));

  auto restore = run(tree, {"--restore", "FRE"});
  ASSERT_EQ(restore->waitForExit(), 0) << restore->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
}

// The diff's - lines are red and its + lines green in the console window,
// which Wine's console draws on the terminal, the rest in the normal
// colours; with its standard output in a file, the file gets the lines
// alone, without a byte of an escape sequence.
TEST_F(WineScreen, TheDiffColoursItsLinesAndAFileGetsNone) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0012A Nouveau texte"});
  tree.writeLanguageDir("FRE", {{"SECVIO.13", "Texte\r\n"}});
  auto term = run(tree, {"--diff", "FRE"});
  ASSERT_EQ(term->waitForExit(), 11) << term->dump();
  long removed = rowIndex(*term, "-'1' Prompt 12");
  ASSERT_NE(removed, -1) << term->dump();
  ASSERT_EQ(rowIndex(*term, "+'A' Nouveau texte"), removed + 1) << term->dump();
  ASSERT_EQ(rowIndex(*term, "@@ record #12"), removed - 1) << term->dump();
  // The transcript's rows are the screen's here: nothing scrolled off.
  ASSERT_EQ(term->transcript().size(), term->screen().size());
  int row = static_cast<int>(removed) + 1; // screen rows count from 1
  for (int column : {1, 5, 14}) {
    EXPECT_EQ(term->foreground(row, column), 1) << term->dump();
    EXPECT_EQ(term->foreground(row + 1, column), 2) << term->dump();
    EXPECT_EQ(term->foreground(row - 1, column), -1) << term->dump();
  }
  // The colour ends with the line's text.
  EXPECT_EQ(term->foreground(row, 15), -1) << term->dump();
  EXPECT_EQ(term->foreground(row + 2, 1), -1) << term->dump();

  auto redirected =
      tree.start({"/bin/sh", "-c", "\"$0\" \"$1\" \"$2\" --diff FRE >out.txt",
                  WINE_RUN_SCRIPT, WINE_PREFIX, windowsProgram()},
                 {{"DIZIVAV_DRIVE_C", wineDosPath(tree.driveC())}});
  ASSERT_EQ(redirected->waitForExit(), 11) << redirected->dump();
  EXPECT_EQ(tree.readFile("out.txt"),
            "--- VRQTEXT.FRE as it is\r\n"
            "+++ VRQTEXT.FRE after a run\r\n"
            "@@ record #12: text from VRQLST.FRE line 1 @@\r\n"
            "-'1' Prompt 12\r\n"
            "+'A' Nouveau texte\r\n"
            "@@ record #13: text from C:\\VRQ\\GEN\\FRE\\SECVIO.13 @@\r\n"
            "-'1' Prompt 13\r\n"
            "+'1' %C:\\VRQ\\GEN\\FRE\\SECVIO.13\r\n"
            "2 records would change, nothing is written\r\n");
  // Nothing of it was drawn in the console window.
  EXPECT_EQ(rowsContaining(*redirected, "Prompt 12"), 0) << redirected->dump();
}

// Wine's console puts the terminal in raw mode once the program first
// waits on the console's input; a key typed before would be echoed.
bool raw(const PtySession &term) {
  return (term.mode().c_lflag & (ICANON | ECHO)) == 0;
}

// ESC typed in the terminal during the text file's countdown ends the run,
// the file as it was. A second Windows process holds the text file, reading
// shared, until the test lets go: Wine keeps Windows' share modes to
// itself, so no Linux lock would. Wine's terminal console reads the
// terminal only while a program waits on the console's input, which the
// run does only in a countdown, and gives a lone ESC byte as the ESC key
// with no character; so ESC typed once the backup is in place, the text
// file's open next, and the terminal raw is read in its countdown.
TEST_F(WineScreen, EscAbortsTheCountdown) {
  const char *holdPeer = std::getenv("DIZIVAV_WINDOWS_HOLD_PEER");
  if (holdPeer == nullptr || *holdPeer == '\0')
    GTEST_SKIP() << "DIZIVAV_WINDOWS_HOLD_PEER names no hold_peer.exe";
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  // The holder's flag files lie outside C:\VRQ\GEN.
  std::filesystem::path ready = tree.driveC() / "holder.ready";
  std::filesystem::path release = tree.driveC() / "holder.release";
  auto holder =
      wine(tree, {holdPeer, wineDosPath(tree.workDir() / "VRQTEXT.FRE"), "read",
                  wineDosPath(ready), wineDosPath(release)});
  ASSERT_TRUE(holder->waitUntil([&] { return std::filesystem::exists(ready); }))
      << holder->dump();

  auto term = run(tree, {"FRE"});
  ASSERT_TRUE(term->waitUntil([&] {
    return std::filesystem::exists(tree.workDir() / "VRQTEXT.FR$");
  })) << term->dump();
  ASSERT_TRUE(term->waitUntil([&] { return raw(*term); })) << term->dump();
  term->send("\x1b");
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();

  long busy = rowIndex(*term, recordBusy("VRQTEXT.FRE", 30));
  long aborted = rowIndex(*term, "Process aborted!");
  EXPECT_NE(busy, -1) << term->dump();
  EXPECT_NE(aborted, -1) << term->dump();
  EXPECT_LT(busy, aborted) << term->dump();
  EXPECT_EQ(rowIndex(*term, "Attempted to open VRQTEXT.FRE"), aborted + 1)
      << term->dump();
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));

  std::ofstream(release).close();
  EXPECT_EQ(holder->waitForExit(), 0) << holder->dump();
}

} // namespace
} // namespace dizivav::e2e
