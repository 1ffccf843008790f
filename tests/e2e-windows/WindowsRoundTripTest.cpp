// The commands beside the run, on Windows: export, check, diff and restore,
// and a UTF-8 list file, with the same rules as on Linux.
#include "TypedKeys.h"
#include "WindowsScratchTree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string MARK = "\xEF\xBB\xBF";

TEST(WindowsRoundTrip, ExportEditCheckDiffApply) {
  WindowsScratchTree tree;
  std::string original = textRecords(20);
  original.replace(5 * RECORD_BYTES, RECORD_BYTES, textRecord('X', "Caf\x82"));
  original.replace(7 * RECORD_BYTES, RECORD_BYTES, textRecord('X', "a\nb"));
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"README.TXT", "A lire\r\n"}});

  RunResult exported = tree.run({"--export", "--utf8", "FRE"});
  ASSERT_EQ(exported.status, 3) << exported.out << exported.err;
  ASSERT_EQ(exported.out.substr(0, MARK.size()), MARK);
  EXPECT_NE(exported.out.find("\r\n0005X Caf\xC3\xA9\r\n"), std::string::npos)
      << exported.out;
  EXPECT_EQ(exported.err,
            "Record #7 has no list line that gives it back exactly: its text "
            "holds the byte 0x0A at position 2, which a list line cannot "
            "carry\n1 of 19 records are not in the export\n");

  std::string list = exported.out;
  std::string before = "0005X Caf\xC3\xA9\r\n";
  list.replace(list.find(before), before.size(),
               "0005X Caf\xC3\xA9 cr\xC3\xA8me\r\n");
  tree.writeFile("VRQLST.FRE", list);

  RunResult check = tree.run({"--check", "FRE"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "C:\\VRQ\\GEN\\FRE\\README.TXT: note: not processed "
                       "(extension not valid)\r\n"
                       "Records: 18 set by VRQLST.FRE, 0 pointed at files in "
                       "C:\\VRQ\\GEN\\FRE\r\n"
                       "0 errors, 0 warnings, 1 note: a run would apply "
                       "everything as written\r\n");

  // 11: a run would change a record.
  RunResult diff = tree.run({"--diff", "FRE"});
  EXPECT_EQ(diff.status, 11) << diff.out;
  EXPECT_EQ(diff.out, "--- VRQTEXT.FRE as it is\r\n"
                      "+++ VRQTEXT.FRE after a run\r\n"
                      "@@ record #5: text from VRQLST.FRE line 5 @@\r\n"
                      "-'X' Caf\x82\r\n"
                      "+'X' Caf\x82 cr\x8Ame\r\n"
                      "1 record would change, nothing is written\r\n");
  EXPECT_EQ(tree.workDirNames(),
            (std::vector<std::string>{"FRE", "VRQLST.FRE", "VRQTEXT.FRE"}));

  RunResult run = tree.run({"FRE"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(
      sameBytes(tree.readFile("VRQTEXT.FRE"),
                applied(original, {{5, textRecord('X', "Caf\x82 cr\x8Ame")}})));
}

TEST(WindowsUtf8ListFile, ACharacterWithoutADosFormChangesNoRecord) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  std::string original = tree.readFile("VRQTEXT.FRE");
  tree.writeFile("VRQLST.FRE",
                 MARK + "0012X Caf\xC3\xA9\r\n0013X \xE6\x97\xA5\r\n");
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"}});
  RunResult run = tree.run({"FRE"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("\r\nVRQLST.FRE line 2, character 7: U+65E5 "
                         "\xE6\x97\xA5 has no code page 437 form\r\nNo "
                         "record was changed\a"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
}

// Another process reading the text file keeps the restore waiting with the
// record file's countdown; once it lets go, the restore completes.
TEST(WindowsRestore, WaitsWhileTheTextFileIsHeldThenRestores) {
  WindowsScratchTree tree;
  std::string backup = textRecords(20);
  tree.writeFile("VRQTEXT.FR$", backup);
  tree.writeFile("VRQTEXT.FRE",
                 applied(backup, {{12, textRecord('X', "Changed")}}));
  PseudoConsole console;
  auto holder =
      tree.hold("VRQTEXT.FRE", WindowsScratchTree::Share::Read, &console);
  ASSERT_TRUE(holder->output().starts_with("held")) << holder->output();
  auto input = std::make_unique<ConsoleInput>(holder->process().id());
  // One key read at each step of the countdown: once both are gone, the
  // restore has shown 30 and 29.
  pressX(*input);
  pressX(*input);

  auto run = tree.start({"--restore", "FRE"}, {}, &console);
  ASSERT_TRUE(waitUntilRead(*input, *run)) << run->output();
  input.reset();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
  EXPECT_EQ(holder->release(), 0) << holder->output();
  ASSERT_EQ(run->waitForExit(), 0) << run->output() << run->errors();

  std::string out = run->output();
  EXPECT_NE(out.find(recordBusy("VRQTEXT.FRE", 30) + "\r\n" +
                     recordBusy("VRQTEXT.FRE", 29)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("1 record of VRQTEXT.FRE restored: it holds what "
                     "VRQTEXT.FR$ holds\r\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), backup));
}

TEST(WindowsRestore, RefusesABackupOfAnotherSize) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeTextFile("VRQTEXT.FR$", 19);
  RunResult run = tree.run({"--restore", "FRE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\r\nVRQTEXT.FR$ (filesize: 1520) is no backup of "
                     "VRQTEXT.FRE (filesize: 1600): nothing restored\a");
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
}

} // namespace
} // namespace dizivav::e2e
