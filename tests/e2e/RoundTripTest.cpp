#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string MARK = "\xEF\xBB\xBF";

// A text file of 20 records: record 5 holds a code page 437 letter (é is
// 0x82), record 6 a digit attribute, record 7 a line feed that no list line
// can carry.
std::string translatorsTextFile() {
  std::string bytes = textRecords(20);
  bytes.replace(5 * RECORD_BYTES, RECORD_BYTES, textRecord('X', "Caf\x82"));
  bytes.replace(6 * RECORD_BYTES, RECORD_BYTES, textRecord('7', "Seven"));
  bytes.replace(7 * RECORD_BYTES, RECORD_BYTES, textRecord('X', "a\nb"));
  return bytes;
}

// Runs the program with its standard output to out and its standard error
// to err, in the working directory.
std::unique_ptr<PtySession> redirected(const ScratchTree &tree,
                                       const std::string &arguments,
                                       const std::string &out) {
  return tree.start({"/bin/sh", "-c",
                     "exec \"$0\" " + arguments + " >" + out + " 2>err.txt",
                     ScratchTree::program()});
}

// Export in UTF-8, edit as a translator's editor would, check, look at the
// changes, apply: the records the translator left alone keep every byte.
TEST(TranslatorsRoundTrip, FromExportToAppliedFile) {
  ScratchTree tree;
  std::string original = translatorsTextFile();
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"README.TXT", "A lire\r\n"}});

  auto exported = redirected(tree, "--export --utf8 FRE", "VRQLST.FRE");
  ASSERT_EQ(exported->waitForExit(), 3) << exported->dump();
  std::string list = tree.readFile("VRQLST.FRE");
  ASSERT_EQ(list.substr(0, MARK.size()), MARK);
  EXPECT_NE(list.find("\r\n0005X Caf\xC3\xA9\r\n006 7 Seven\r\n"),
            std::string::npos)
      << list;
  EXPECT_EQ(tree.readFile("err.txt"),
            "Record #7 has no list line that gives it back exactly: its text "
            "holds the byte 0x0A at position 2, which a list line cannot "
            "carry\n1 of 19 records are not in the export\n");

  // The translator's edit, in UTF-8.
  std::string before = "0005X Caf\xC3\xA9\r\n";
  list.replace(list.find(before), before.size(),
               "0005X Caf\xC3\xA9 cr\xC3\xA8me \xE2\x96\x91\r\n");
  tree.writeFile("VRQLST.FRE", list);

  // A file the run does not process is no fault: a note, status 0.
  auto check = tree.run({"--check", "FRE"});
  ASSERT_EQ(check->waitForExit(), 0) << check->dump();
  EXPECT_NE(rowIndex(*check, "C:\\VRQ\\GEN\\FRE\\README.TXT: note: not "
                             "processed (extension not valid)"),
            -1)
      << check->dump();

  auto diff = tree.run({"--diff", "FRE"});
  // 11: a run would change something.
  ASSERT_EQ(diff->waitForExit(), 11) << diff->dump();
  std::vector<std::string> rows = diff->transcript();
  std::vector<std::string> expected = {
      "--- VRQTEXT.FRE as it is",
      "+++ VRQTEXT.FRE after a run",
      "@@ record #5: text from VRQLST.FRE line 5 @@",
      "-'X' Café",
      "+'X' Café crème ░",
      "1 record would change, nothing is written"};
  ASSERT_GE(rows.size(), expected.size()) << diff->dump();
  EXPECT_EQ(
      std::vector<std::string>(rows.begin(), rows.begin() + expected.size()),
      expected)
      << diff->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));

  auto run = tree.run({"FRE"});
  ASSERT_EQ(run->waitForExit(), 0) << run->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{5, textRecord('X', "Caf\x82 cr\x8A"
                                                               "me \xB0")}})));
}

// The tool's own export checks with status 0: of the bundled sample, for
// French and the default language, and of the tree once a run has gone
// over it, when the language files' references are in the records.
TEST(TranslatorsRoundTrip, TheToolsOwnExportChecksClean) {
  ScratchTree tree;
  std::filesystem::copy(SAMPLE_DIR, tree.workDir(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  auto exportAndCheck = [&](const std::vector<std::string> &language,
                            const std::string &listFile) {
    auto exported = redirected(
        tree,
        "--export --utf8 " + (language.empty() ? std::string() : language[0]),
        listFile);
    ASSERT_EQ(exported->waitForExit(), 0) << exported->dump();
    std::vector<std::string> arguments = {"--check"};
    arguments.insert(arguments.end(), language.begin(), language.end());
    auto check = tree.run(arguments);
    EXPECT_EQ(check->waitForExit(), 0) << check->dump();
    EXPECT_NE(rowIndex(*check, "0 errors, 0 warnings, "), -1) << check->dump();
  };
  exportAndCheck({"FRE"}, "VRQLST.FRE");
  exportAndCheck({}, "VRQLST");

  std::string original = tree.readFile("VRQLST.FRE");
  auto run = tree.run({"FRE"});
  ASSERT_EQ(run->waitForExit(), 0) << run->dump();
  exportAndCheck({"FRE"}, "VRQLST.FRE");
  // The second export holds the references where the first had texts.
  EXPECT_NE(tree.readFile("VRQLST.FRE"), original);
}

// On a terminal the caret stands under the column of the finding, which
// counts characters: a letter that UTF-8 writes in two bytes takes one.
TEST(CheckOnATerminal, TheCaretStandsUnderTheColumn) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeFile("VRQLST.FRE", MARK + "0012X Caf\xC3\xA9 cr\xC3\xA8me %d\r\n");
  tree.writeLanguageDir("FRE", {{"README.TXT", "A lire\r\n"}});
  auto check = tree.run({"--check", "FRE"});
  // 10: errors, and a run would not stop.
  ASSERT_EQ(check->waitForExit(), 10) << check->dump();
  long finding = rowIndex(*check, "VRQLST.FRE:1:18: error: the text's % "
                                  "directives are \"%d\", where record 12");
  ASSERT_NE(finding, -1) << check->dump();
  std::vector<std::string> rows = check->transcript();
  ASSERT_GT(rows.size(), static_cast<std::size_t>(finding + 2));
  // The finding's row wraps at 80 columns: the line follows its last row.
  long line = finding + 1;
  while (line < static_cast<long>(rows.size()) &&
         !rows[line].starts_with("    0012X"))
    ++line;
  ASSERT_LT(line + 1, static_cast<long>(rows.size())) << check->dump();
  EXPECT_EQ(rows[line], "    0012X Café crème %d") << check->dump();
  // Characters, not bytes, before the caret and before the %.
  auto characters = [](std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
  };
  std::string_view shown = rows[line];
  std::string_view caret = rows[line + 1];
  ASSERT_NE(caret.find('^'), std::string_view::npos) << check->dump();
  EXPECT_EQ(characters(caret.substr(0, caret.find('^'))),
            characters(shown.substr(0, shown.find('%'))))
      << check->dump();
}

// A character without a DOS form stops the run before any record changes.
TEST(Utf8ListFileRun, ACharacterWithoutADosFormChangesNoRecord) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  std::string original = tree.readFile("VRQTEXT.FRE");
  tree.writeFile("VRQLST.FRE",
                 MARK + "0012X Caf\xC3\xA9\r\n0013X \xE6\x97\xA5\r\n");
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"}});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  long row = rowIndex(*term, "VRQLST.FRE line 2, character 7: U+65E5 日 has "
                             "no code page 437 form");
  ASSERT_NE(row, -1) << term->dump();
  EXPECT_EQ(rowIndex(*term, "No record was changed"), row + 1) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
}

// On a terminal the export is shown so that no byte of it drives the
// terminal; to a file it is the bytes themselves.
TEST(ExportToATerminal, ShowsControlBytesAsQuestionMarks) {
  ScratchTree tree;
  std::string text = textRecords(3);
  text.replace(2 * RECORD_BYTES, RECORD_BYTES,
               textRecord('X', "a\x1b[2Jb caf\x82"));
  tree.writeFile("VRQTEXT.FRE", text);
  auto term = tree.run({"--export", "FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_EQ(rowIndex(*term, "001 1 Prompt 1"), 0) << term->dump();
  EXPECT_EQ(rowIndex(*term, "0002X a?[2Jb café"), 1) << term->dump();

  auto file = redirected(tree, "--export FRE", "out.lst");
  ASSERT_EQ(file->waitForExit(), 0) << file->dump();
  EXPECT_EQ(tree.readFile("out.lst"),
            "001 1 Prompt 1\r\n0002X a\x1b[2Jb caf\x82\r\n");
}

// An export that cannot be written whole says so and fails, rather than
// pass for a whole one.
TEST(ExportToAFullDisk, FailsAndSaysSo) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  auto term = tree.start({"/bin/sh", "-c",
                          "exec \"$0\" --export FRE >/dev/full 2>err.txt",
                          ScratchTree::program()});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_EQ(tree.readFile("err.txt"),
            "Error encountered writing to the standard output\n");
}

// The restore waits while another process holds the text file, as a run's
// update does, and restores once it is let go.
TEST(RestoreOfAHeldTextFile, WaitsThenRestores) {
  ScratchTree tree;
  std::string backup = textRecords(20);
  tree.writeFile("VRQTEXT.FR$", backup);
  tree.writeFile("VRQTEXT.FRE",
                 applied(backup, {{12, textRecord('X', "Changed")}}));
  auto holder = tree.hold("VRQTEXT.FRE", ScratchTree::Lock::Shared);
  auto term = tree.run({"--restore", "FRE"});
  ASSERT_TRUE(term->waitFor(recordBusy("VRQTEXT.FRE", 30))) << term->dump();
  ASSERT_TRUE(term->waitFor(recordBusy("VRQTEXT.FRE", 29))) << term->dump();
  EXPECT_FALSE(sameBytes(tree.readFile("VRQTEXT.FRE"), backup));
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_NE(rowIndex(*term, "1 record of VRQTEXT.FRE restored: it holds what "
                            "VRQTEXT.FR$ holds"),
            -1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), backup));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));
}

// The export is the list lines alone: the countdown of a held text file goes
// to the standard error, here the terminal, never ahead of the byte order
// mark.
TEST(ExportOfAHeldTextFile, KeepsTheCountdownOffTheExport) {
  ScratchTree tree;
  tree.writeFile("VRQTEXT.FRE", textRecords(20));
  auto holder = tree.hold("VRQTEXT.FRE", ScratchTree::Lock::Exclusive);
  auto term = tree.start({"/bin/sh", "-c",
                          "exec \"$0\" --export --utf8 FRE >VRQLST.FRE",
                          ScratchTree::program()});
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FRE", 29))) << term->dump();
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  std::string list = tree.readFile("VRQLST.FRE");
  EXPECT_EQ(list.substr(0, MARK.size() + 16), MARK + "001 1 Prompt 1\r\n");
  EXPECT_EQ(list.find("busy"), std::string::npos) << list;
}

// A standard output closed from the start takes none of a command's result:
// the command says so and fails, as for a full disk.
TEST(CommandToAClosedOutput, FailsAndSaysSo) {
  for (const char *command : {"--export", "--check", "--diff"}) {
    SCOPED_TRACE(command);
    ScratchTree tree;
    tree.writeTextFile("VRQTEXT.FRE", 20);
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});
    auto term = tree.start(
        {"/bin/sh", "-c",
         "exec \"$0\" " + std::string(command) + " FRE >&- 2>err.txt",
         ScratchTree::program()});
    ASSERT_EQ(term->waitForExit(), 1) << term->dump();
    EXPECT_EQ(tree.readFile("err.txt"),
              "Error encountered writing to the standard output\n");
  }
}

// "| tee run.log": the countdown line reaches the pipe while the run waits,
// not when a block fills or the run ends; the log has the bytes a file
// would.
TEST(RunIntoAPipe, HandsEachMessageOverAsItIsWritten) {
  ScratchTree tree;
  tree.writeFile("VRQTEXT.FRE", textRecords(20));
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});
  auto holder = tree.hold("VRQTEXT.FRE", ScratchTree::Lock::Exclusive);
  auto term = tree.start(
      {"/bin/sh", "-c", "\"$0\" FRE | tee run.log", ScratchTree::program()});
  // Only the pipe brings it to the terminal, and the holder keeps the run
  // waiting until it has come.
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FRE", 30))) << term->dump();
  holder->release();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  std::string log = tree.readFile("run.log");
  // "\r\n" as a message part arrives as CR CR LF.
  EXPECT_TRUE(log.starts_with("\r\r\nVRQTEXT.FRE busy, will retry for 30 "
                              "seconds"))
      << log;
  EXPECT_NE(log.find("\r\nBacking up VRQTEXT.FRE (filesize: 1600) to "
                     "VRQTEXT.FR$\r\nPlease be patient..."),
            std::string::npos)
      << log;
}

// On real files, what no run writes comes back too: record 0, the bytes
// after the last record and every record between, byte for byte.
TEST(RestoreByteForByte, EveryByteOfTheBackupComesBack) {
  ScratchTree tree;
  std::string backup = everyByteTextFile();
  std::string changed = backup;
  for (char &b : changed)
    b = static_cast<char>(b ^ 0x55);
  tree.writeFile("VRQTEXT.FR$", backup);
  tree.writeFile("VRQTEXT.FRE", changed);
  auto term = tree.run({"--restore", "FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), backup));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));
}

// A backup of another length is no backup of this text file: refused,
// both files left as they are, nothing left behind.
TEST(RestoreRefusal, ABackupOfAnotherLengthChangesNothing) {
  std::string text = everyByteTextFile();
  for (std::string backup :
       {text.substr(0, 19 * RECORD_BYTES), text + std::string(80, 'x'),
        text.substr(0, text.size() - 1)}) {
    SCOPED_TRACE(backup.size());
    ScratchTree tree;
    tree.writeFile("VRQTEXT.FR$", backup);
    std::string changed = text;
    changed[3 * RECORD_BYTES + 1] = '#';
    tree.writeFile("VRQTEXT.FRE", changed);
    // Wide enough for the message on one row.
    auto term = tree.run({"--restore", "FRE"}, {}, {25, 132});
    ASSERT_EQ(term->waitForExit(), 1) << term->dump();
    EXPECT_GE(
        rowIndex(*term,
                 "VRQTEXT.FR$ (filesize: " + std::to_string(backup.size()) +
                     ") is no backup of VRQTEXT.FRE (filesize: " +
                     std::to_string(changed.size()) + "): nothing restored"),
        0)
        << term->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), changed));
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
    EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));
  }
}

} // namespace
} // namespace dizivav::e2e
