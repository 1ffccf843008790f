// Whole runs of dizivav.exe on a drive C of the test's own, with no console:
// every message is in the standard output's file, byte for byte.
#include "WindowsScratchTree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";
const std::string LPSWRD = "%C:\\VRQ\\GEN\\FRE\\LPSWRD.329";

// The help text as the tool writes it: DOS text, each line in CR LF.
std::string helpText() {
  std::string text = "\r\n";
  for (const std::string &line : helpLines())
    text += line + "\r\n";
  return text;
}

void hide(const WindowsScratchTree &tree, const std::string &name) {
  ASSERT_TRUE(SetFileAttributesW((tree.workDir() / name).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN))
      << GetLastError();
}

// The backup, the list file and the language directory in one run: every
// byte of the text file and its backup, every message, the status.
TEST(WindowsRun, AppliesTheListFileAndTheLanguageDirectory) {
  WindowsScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE",
                     {"0013X Welcome", "  14X Welcome", "00121 Welcome",
                      "0015X ", "0012Q Bienvenue"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"},
                                {"LPSWRD.329", "Mot de passe\r\n"},
                                {"README.TXT", "A lire\r\n"},
                                {"SECRET.14", "Hidden from DOS\r\n"}});
  hide(tree, "FRE\\SECRET.14");

  RunResult run = tree.run({"fre"});

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "\r\nBacking up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$"
            "\r\nPlease be patient..."
            "Processing data in VRQLST.FRE\r\n"
            "Processing data file in directory C:\\VRQ\\GEN\\FRE"
            "\r\nLPSWRD.329   Record number #329"
            "\r\nREADME.TXT   Not processed! (extension not valid)"
            "\r\nSECVIO.12   Record number #12");
  EXPECT_EQ(run.err, "");
  // A digit in position 5 continues the number; the directory pass keeps
  // the list line's attribute byte; the hidden file is no DOS entry.
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{13, textRecord('X', "Welcome")},
                                           {14, textRecord('X', "Welcome")},
                                           {121, textRecord('1', "Welcome")},
                                           {15, textRecord('X', "")},
                                           {12, textRecord('Q', SECVIO)},
                                           {329, textRecord('1', LPSWRD)}})));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_EQ(tree.workDirNames(),
            (std::vector<std::string>{"FRE", "VRQLST.FRE", "VRQTEXT.FR$",
                                      "VRQTEXT.FRE"}));
}

class WindowsBackup : public ::testing::TestWithParam<BackupCase> {};

// Records may hold any byte, carriage returns, line feeds and Ctrl-Z among
// them, and a text file may end in a part of a record.
TEST_P(WindowsBackup, CopiesTheTextFileByteForByte) {
  const BackupCase &c = GetParam();
  WindowsScratchTree tree;
  std::string original = everyByteTextFile();
  tree.writeFile(c.textFile, original);
  tree.writeLanguageDir(c.languageDir,
                        {{"SECVIO.12", "Violation de securite\r\n"}});

  RunResult run = tree.run(c.args);

  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(textLines(run.out).at(1), "Backing up " + c.textFile +
                                          " (filesize: 1605) to " +
                                          c.backupFile);
  EXPECT_TRUE(sameBytes(tree.readFile(c.backupFile), original));
  EXPECT_TRUE(
      sameBytes(tree.readFile(c.textFile), pointedAtSecvio(original, c)));
}

INSTANTIATE_TEST_SUITE_P(, WindowsBackup, ::testing::ValuesIn(BACKUP_CASES),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

// The run holds the backup name while it writes the new backup beside it,
// and then puts that in its place: Windows replaces no file that is open
// without sharing its deletion.
TEST(WindowsBackupOverwritten, EachRunReplacesTheWholeBackup) {
  WindowsScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  // Longer than the text file: none of it may outlive the first run.
  tree.writeFile("VRQTEXT.FR$", std::string(5000, 'Z'));
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});

  RunResult first = tree.run({"FRE"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  std::string afterFirst = tree.readFile("VRQTEXT.FRE");

  tree.writeListFile("VRQLST.FRE", {"0014Y Goodbye"});
  RunResult second = tree.run({"FRE"});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), afterFirst));
  EXPECT_EQ(recordOf(tree.readFile("VRQTEXT.FRE"), 14),
            textRecord('Y', "Goodbye"));
  EXPECT_EQ(tree.workDirNames(),
            (std::vector<std::string>{"FRE", "VRQLST.FRE", "VRQTEXT.FR$",
                                      "VRQTEXT.FRE"}));
}

// What the hold of the old backup refuses, and no wait clears, ends the run
// at once with status 5, naming it and why, with no countdown.
TEST(WindowsBackupRefused, WhatNoWaitClearsEndsTheRunAtOnce) {
  struct Case {
    std::string what;
    void (*make)(const WindowsScratchTree &tree);
  } cases[] = {
      {"a directory",
       [](const WindowsScratchTree &tree) {
         ASSERT_TRUE(CreateDirectoryW((tree.workDir() / "VRQTEXT.FR$").c_str(),
                                      nullptr));
       }},
      {"a second name of VRQTEXT.FRE itself",
       [](const WindowsScratchTree &tree) {
         ASSERT_TRUE(CreateHardLinkW((tree.workDir() / "VRQTEXT.FR$").c_str(),
                                     (tree.workDir() / "VRQTEXT.FRE").c_str(),
                                     nullptr));
       }},
      {"a file this user may not write (read-only, or another's)",
       [](const WindowsScratchTree &tree) {
         tree.writeFile("VRQTEXT.FR$", "old backup");
         ASSERT_TRUE(
             SetFileAttributesW((tree.workDir() / "VRQTEXT.FR$").c_str(),
                                FILE_ATTRIBUTE_READONLY));
       }},
  };
  for (const Case &c : cases) {
    WindowsScratchTree tree;
    std::string original = textRecords(20);
    tree.writeFile("VRQTEXT.FRE", original);
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
    c.make(tree);

    RunResult run = tree.run({"FRE"});
    EXPECT_EQ(run.status, 5) << c.what << run.out << run.err;
    EXPECT_NE(run.out.find("C:\\VRQ\\GEN\\VRQTEXT.FR$: " + c.what +
                           " stands where the backup of VRQTEXT.FRE goes\a"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("busy"), std::string::npos) << run.out;
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original)) << c.what;
  }
}

TEST(WindowsHelp, TheHelpOptionWritesTheHelpTextAndTouchesNothing) {
  WindowsScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);

  RunResult run = tree.run({"--help"});

  EXPECT_EQ(run.status, 0) << run.err;
  // The help text, and the commands after it.
  EXPECT_EQ(run.out.substr(0, helpText().size()), helpText());
  EXPECT_NE(run.out.find("\r\n  --restore ", helpText().size()),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), original);
  EXPECT_EQ(tree.workDirNames(), std::vector<std::string>{"VRQTEXT.FRE"});
}

TEST(WindowsHelp, AMissingTextFileIsNamedBeforeTheHelpText) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);

  RunResult run = tree.run({"ger"});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "\r\nCould not find VRQTEXT.GER to process!\a" + helpText());
  EXPECT_EQ(tree.workDirNames(), std::vector<std::string>{"VRQTEXT.FRE"});
}

// NUL is the null device to DOS and Windows alike, never a language
// directory; the text file is left alone.
TEST(WindowsHelp, ADeviceNameIsNoLanguage) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.NUL", 20);

  RunResult run = tree.run({"nul"});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\r\nNot a valid language extension: nul" + helpText());
  EXPECT_EQ(tree.readFile("VRQTEXT.NUL"), textRecords(20));
  EXPECT_EQ(tree.workDirNames(), std::vector<std::string>{"VRQTEXT.NUL"});
}

// A mark beside the text file that a run which ended half-way left: the
// backup is kept, and the line says so. (One still held by its placer is
// waited for: see WindowsBusyTest.) The language directory is missing, so
// the run then stops before it changes anything.
TEST(WindowsUnfinishedRun, AnEndedRunsMarkKeepsTheBackupAndSaysSo) {
  WindowsScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeFile("VRQTEXT.FR$", "before the first run");
  tree.writeFile(".VRQTEXT.FRE.unfinished",
                 "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the "
                 "unfinished run\r\n");

  RunResult second = tree.run({"FRE"});

  EXPECT_EQ(second.status, 1) << second.out << second.err;
  EXPECT_EQ(second.out.rfind("\r\nVRQTEXT.FR$ kept: it holds VRQTEXT.FRE as "
                             "it was before the unfinished run\r\n",
                             0),
            0u)
      << second.out;
  EXPECT_EQ(tree.readFile("VRQTEXT.FR$"), "before the first run");
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), textRecords(20));
}

} // namespace
} // namespace dizivav::e2e
