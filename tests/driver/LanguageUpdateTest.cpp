#include "driver/LanguageUpdate.h"
#include "driver/LanguageNames.h"
#include "platform/DosName.h"

#include "RunProgram.h"
#include "support/Run.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace dizivav {
namespace {

using support::device;
using support::lines;
using support::statusOf;
using support::textFile;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

int runTool(FakePlatform &fake, std::vector<const char *> arguments) {
  arguments.insert(arguments.begin(), "DIZIVAV");
  return statusOf([&] {
    runLanguageUpdate(fake.platform(), static_cast<int>(arguments.size()),
                      arguments.data());
  });
}

TEST(LanguageUpdate, ScreenAfterACompleteRun) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(616));
  fake.addFile("VRQLST.FRE", "0012X Bienvenue\r\n");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.12", "x");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\README.TXT", "x");

  EXPECT_EQ(runTool(fake, {"fre"}), 0);

  std::vector<std::string> rows;
  for (int row = 1; row <= 7; ++row)
    rows.push_back(fake.screenRow(row));
  EXPECT_THAT(rows,
              ::testing::ElementsAre(
                  "", "Backing up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$",
                  "Processing data in VRQLST.FRE",
                  "Processing data file in directory C:\\VRQ\\GEN\\FRE",
                  "README.TXT   Not processed! (extension not valid)",
                  "SECVIO.12   Record number #12", ""));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(616));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE").substr(12 * 80, 80),
            "X%C:\\VRQ\\GEN\\FRE\\SECVIO.12" + std::string(54, ' '));
  EXPECT_EQ(fake.openCount(), 0);
}

// A run that stops after changing records leaves the text file marked; the
// next run keeps the backup, which alone holds the file as it was, says so,
// and goes on; a complete run removes the mark.
TEST(LanguageUpdate, AnUnfinishedRunsBackupOutlivesTheRunsThatFollow) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(616));
  fake.addFile("VRQLST.FRE", "0012X Bienvenue\r\n0000X broken line\r\n");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.13", "x");
  EXPECT_EQ(runTool(fake, {"FRE"}), 1);
  EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));
  std::string halfUpdated = fake.fileBytes("VRQTEXT.FRE");
  ASSERT_NE(halfUpdated, textFile(616));

  fake.addFile("VRQLST.FRE", "0012X Bienvenue\r\n0014Y Fixed line\r\n");
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_EQ(fake.screenRow(2), "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it "
                               "was before the unfinished run");
  EXPECT_EQ(fake.screenRow(3), "Processing data in VRQLST.FRE");
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(616));
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));

  // The next run starts from a complete one: a fresh backup.
  std::string complete = fake.fileBytes("VRQTEXT.FRE");
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_THAT(fake.screenRow(2), StartsWith("Backing up VRQTEXT.FRE"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), complete);
}

// A restore cut short leaves what it was putting back in the backup alone:
// the run after it keeps that backup and, cut short itself, names the
// restore again as the way back, which then completes.
TEST(LanguageUpdate, ARestoreCutShortIsStillFinishedByTheRestoreAgain) {
  FakePlatform fake;
  std::string changed = textFile(616);
  // Two records to put back: the second write fails.
  changed.replace(3 * 80, 6, "XNew 3");
  changed.replace(14 * 80, 7, "YNew 14");
  fake.addFile("VRQTEXT.FRE", changed);
  fake.addFile("VRQTEXT.FR$", textFile(616));
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.13", "x");
  fake.failOperation("write", 2);
  EXPECT_EQ(runTool(fake, {"--restore", "FRE"}), 1);
  ASSERT_TRUE(fake.hasMark("VRQTEXT.FRE"));

  fake.addFile("VRQLST.FRE", "0012X Bienvenue\r\n0000X broken line\r\n");
  EXPECT_EQ(runTool(fake, {"FRE"}), 1);
  EXPECT_EQ(fake.screenRow(2), "VRQTEXT.FR$ kept: it holds what an unfinished "
                               "--restore was putting back");
  EXPECT_EQ(fake.screenRow(3),
            "--restore again puts that back into VRQTEXT.FRE");
  EXPECT_EQ(fake.changesNote(),
            " --restore again finishes it from VRQTEXT.FR$.");
  EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));

  EXPECT_EQ(runTool(fake, {"--restore", "FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(616));
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

TEST(LanguageUpdate, DerivesTheNamesFromTheArgument) {
  struct Case {
    std::vector<const char *> arguments;
    const char *textFile;
    const char *backup;
    const char *listFile;
    const char *directory;
  } cases[] = {
      {{"FRE"},
       "VRQTEXT.FRE",
       "VRQTEXT.FR$",
       "VRQLST.FRE",
       "C:\\VRQ\\GEN\\FRE"},
      {{"fre", "ignored"},
       "VRQTEXT.FRE",
       "VRQTEXT.FR$",
       "VRQLST.FRE",
       "C:\\VRQ\\GEN\\FRE"},
      {{}, "VRQTEXT", "VRQTEXT.BAK", "VRQLST", "C:\\VRQ\\GEN\\LANG"},
  };
  for (const Case &c : cases) {
    FakePlatform fake;
    fake.addFile(c.textFile, textFile(20));
    fake.addFile(c.listFile, "0003X Trois\n");
    fake.addFile(std::string(c.directory) + "\\ITEM.4", "x");
    EXPECT_EQ(runTool(fake, c.arguments), 0) << c.textFile;
    EXPECT_TRUE(fake.hasFile(c.backup));
    EXPECT_THAT(fake.output(),
                HasSubstr(device("Processing data in " +
                                 std::string(c.listFile) + "\n")));
    EXPECT_THAT(fake.output(),
                EndsWith(device("Processing data file in directory " +
                                std::string(c.directory) +
                                "\nITEM.4   Record number #4")));
    std::string bytes = fake.fileBytes(c.textFile);
    EXPECT_EQ(bytes.substr(3 * 80, 6), "XTrois");
    EXPECT_EQ(bytes.substr(4 * 80 + 1, 2), "%C");
  }
}

TEST(LanguageUpdate, WithoutAListFileOnlyTheDirectoryHeadingShows) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(20));
  fake.addFile("C:\\VRQ\\GEN\\FRE\\ITEM.4", "x");
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_THAT(fake.output(), Not(HasSubstr("Processing data in")));
  EXPECT_EQ(fake.screenRow(3),
            "Processing data file in directory C:\\VRQ\\GEN\\FRE");
}

TEST(LanguageUpdate, FromTheDriveRootTheDirectoryHasTwoBackslashes) {
  FakePlatform fake("C:\\");
  fake.addFile("VRQTEXT.FRE", textFile(20));
  fake.addFile("C:\\FRE\\ITEM.4", "x");
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_THAT(fake.output(),
              HasSubstr("Processing data file in directory C:\\\\FRE"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE").substr(4 * 80 + 1, 20),
            "%C:\\\\FRE\\ITEM.4     ");
}

std::string helpText() {
  FakePlatform fake;
  statusOf([&] { showUsage(fake.platform()); });
  return fake.output();
}

TEST(LanguageUpdate, AMissingTextFileShowsTheHelpOnAnUnclearedScreen) {
  FakePlatform fake;
  fake.write("earlier output");
  EXPECT_EQ(runTool(fake, {"ger"}), 1);
  // The help text fills the screen and scrolls the earlier output away; a
  // cleared screen would not have scrolled.
  EXPECT_EQ(fake.screenRow(1), "Could not find VRQTEXT.GER to process!");
  EXPECT_EQ(fake.output(), "earlier output" +
                               device("\nCould not find VRQTEXT.GER to "
                                      "process!\a") +
                               helpText());
  EXPECT_EQ(fake.fileNames().size(), 0u);
}

TEST(LanguageUpdate, TheHelpText) {
  std::string help = helpText();
  EXPECT_THAT(help, StartsWith(device("\nVorquay VRQTEXT language file "
                                      "manager Ver 1.0\nUsage: DIZIVAV "
                                      "language_extension\n\n")));
  EXPECT_THAT(help, HasSubstr(device("then \nDIZIVAV will read it in")));
  EXPECT_THAT(help,
              HasSubstr(device("SECVIO.12    Record 12 would be replaced with "
                               "%C:\\VRQ\\GEN\\FRE\\SECVIO.12\n")));
  EXPECT_THAT(help, EndsWith(device("format used by RADIZIDI.EXE utility.\n")));
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 24);
}

TEST(LanguageUpdate, RefusesAnArgumentThatIsNoExtension) {
  struct Case {
    const char *argument;
    const char *shown;
  } cases[] = {
      {"FREN", "FREN"},
      {"..\\X", "..\\X"},
      {"../X", "../X"},
      {"A.B", "A.B"},
      {"C:", "C:"},
      {"*", "*"},
      {"F?", "F?"},
      {" ", " "},
      {"", ""},
      {"\x1b[2J", "?[2J"},
      // DOS would take the language directory for the device.
      {"nul", "nul"},
      {"CON", "CON"},
      {"Aux", "Aux"},
      {"PRN", "PRN"},
  };
  for (const Case &c : cases) {
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", textFile(20));
    EXPECT_EQ(runTool(fake, {c.argument}), 1) << c.argument;
    EXPECT_EQ(fake.output(), device("\nNot a valid language extension: " +
                                    std::string(c.shown)) +
                                 helpText());
    EXPECT_EQ(fake.fileNames().size(), 1u);
  }
}

// An option where none is taken means another command than the one that
// would run: refused with the help text, nothing touched. Plain further
// words stay ignored.
TEST(LanguageUpdate, AnOptionOutOfPlaceIsRefusedTouchingNothing) {
  struct Case {
    std::vector<const char *> arguments;
    std::string refused;
  } cases[] = {
      {{"FRE", "--restore"}, "--restore"},
      {{"FRE", "--dry-run"}, "--dry-run"},
      {{"FRE", "--check"}, "--check"},
      {{"FRE", "ignored", "/?"}, "/?"},
      {{"FRE", "--utf8"}, "--utf8"},
      {{"--restore", "FRE", "-f"}, "-f"},
      {{"--export", "FRE", "--check"}, "--check"},
      {{"--check", "--utf8", "FRE"}, "--utf8"},
      {{"--diff", "FRE", "-"}, "-"},
      {{"--export", "--utf8", "FRE", "/utf8"}, "/utf8"},
  };
  for (const Case &c : cases) {
    const std::vector<const char *> &arguments = c.arguments;
    const std::string &refused = c.refused;
    SCOPED_TRACE(std::string(arguments[0]) + " ... " + refused);
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", textFile(20));
    fake.addFile("VRQTEXT.FR$", textFile(20, "x"));
    fake.addFile("C:\\VRQ\\GEN\\FRE\\ITEM.4", "x");
    EXPECT_EQ(runTool(fake, arguments), 1);
    // A command's result stays alone on the standard output.
    bool data = std::string_view(arguments[0]).starts_with("--") &&
                std::string_view(arguments[0]) != "--restore";
    std::string expected =
        "\nOption out of place or unknown: " + refused + lines(helpText());
    EXPECT_EQ(lines(data ? fake.errors() : fake.output()), expected);
    if (data) {
      EXPECT_EQ(fake.output(), "");
    }
    EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(20));
    EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(20, "x"));
    EXPECT_EQ(fake.fileNames().size(), 3u);
  }
}

// Only what shows references says where a guessed drive leads, once; with
// the drive mapped nothing is said beyond the run's own messages.
TEST(LanguageUpdate, AGuessedDriveIsToldByWhatShowsReferences) {
  const std::string told =
      "dizivav: DIZIVAV_DRIVE_C is not set, so C: is the host directory /; "
      "set it to the directory the host program knows as C:\n";
  struct Case {
    std::vector<const char *> arguments;
    bool guessed;
    bool tells;
  } cases[] = {
      {{"FRE"}, true, true},
      {{"--check", "FRE"}, true, true},
      {{"--diff", "FRE"}, true, true},
      {{"--export", "FRE"}, true, false},
      {{"--restore", "FRE"}, true, false},
      {{"FRE"}, false, false},
      {{"--check", "FRE"}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.arguments[0]) + (c.guessed ? " guessed" : ""));
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", textFile(20));
    fake.addFile("VRQTEXT.FR$", textFile(20));
    fake.addFile("C:\\VRQ\\GEN\\FRE\\ITEM.4", "x");
    if (c.guessed)
      fake.guessDrive({'C', "/", "DIZIVAV_DRIVE_C"});
    runTool(fake, c.arguments);
    EXPECT_EQ(fake.errors(), c.tells ? told : "");
  }
}

TEST(LanguageUpdate, HelpOptionsShowTheHelpAndEndWithStatus0) {
  std::vector<std::vector<const char *>> cases = {
      {"--help"}, {"/?"}, {"--help", "FRE"}, {"/?", "--version"}};
  for (const auto &arguments : cases) {
    for (bool textFilePresent : {true, false}) {
      FakePlatform fake;
      fake.write("earlier output");
      if (textFilePresent)
        fake.addFile("VRQTEXT.FRE", textFile(20));
      EXPECT_EQ(runTool(fake, arguments), 0) << arguments[0];
      // No refusal, no missing-file line, no cleared screen: the help, and
      // after it the commands.
      std::string output = fake.output();
      EXPECT_THAT(output, StartsWith("earlier output" + helpText()))
          << arguments[0];
      std::string commands = output.substr(
          std::min(output.size(), ("earlier output" + helpText()).size()));
      for (const char *command :
           {"--export [--utf8]", "--check", "--diff", "--restore"})
        EXPECT_THAT(commands, HasSubstr(device("\n  ") + command))
            << arguments[0];
      // Each line fits the 80 columns of the screen.
      std::size_t start = 0;
      for (std::size_t end;
           (end = commands.find("\r\n", start)) != std::string::npos;
           start = end + 2)
        EXPECT_LE(end - start, 80u) << commands.substr(start, end - start);
      EXPECT_EQ(fake.fileNames().size(), textFilePresent ? 1u : 0u);
      EXPECT_EQ(fake.openCount(), 0);
    }
  }
}

TEST(LanguageUpdate, VersionOptionWritesNameAndVersion) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(20));
  EXPECT_EQ(runTool(fake, {"--version", "FRE"}), 0);
  // std::regex: GoogleTest's own regular expressions on Windows know no
  // brackets.
  EXPECT_TRUE(std::regex_match(
      fake.output(), std::regex("dizivav [0-9]+\\.[0-9]+(\\.[0-9]+)?\r\n")))
      << fake.output();
  EXPECT_EQ(fake.fileNames().size(), 1u);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(20));
}

TEST(LanguageUpdate, NearMissesOfTheOptionsKeepTheirOldMeaning) {
  // Spellings that are no extension are refused as before.
  for (const char *argument : {"--HELP", "--Help", "-help", "/?x", "?", "-?",
                               "/H", "--versio", "--version="}) {
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", textFile(20));
    EXPECT_EQ(runTool(fake, {argument}), 1) << argument;
    EXPECT_THAT(fake.output(),
                StartsWith(device("\nNot a valid language extension: ")))
        << argument;
  }
  // Short options are valid DOS extensions, so they stay languages.
  for (const char *argument : {"-h", "-V"}) {
    FakePlatform fake;
    std::string extension = toUpperDos(argument);
    fake.addFile("VRQTEXT." + extension, textFile(20));
    fake.addFile("C:\\VRQ\\GEN\\" + extension + "\\ITEM.4", "x");
    EXPECT_EQ(runTool(fake, {argument}), 0) << argument;
    EXPECT_EQ(fake.fileBytes("VRQTEXT." + extension).substr(4 * 80 + 1, 2),
              "%C")
        << argument;
  }
}

TEST(LanguageUpdate, ATextFileThatCannotBeLookedAtIsNoMissingOne) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(20));
  fake.addFile("C:\\VRQ\\GEN\\FRE\\ITEM.4", "x");
  // A failed directory read in the name lookup: the run goes on, and the
  // opens that follow tell what they meet.
  fake.failOperation("exists", 1, 30);
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_THAT(fake.output(), Not(HasSubstr("Could not find")));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE").substr(4 * 80 + 1, 4), "%C:\\");
}

TEST(LanguageUpdate, AListFileThatCannotBeLookedAtIsNotSkipped) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", textFile(20));
  fake.addFile("VRQLST.FRE", "0003X Trois\n");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\ITEM.4", "x");
  // The text file's check, then the list file's.
  fake.failOperation("exists", 2, 30);
  EXPECT_EQ(runTool(fake, {"FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE").substr(3 * 80, 6), "XTrois");

  // When it cannot be opened either, the open's failure is told.
  FakePlatform broken;
  broken.addFile("VRQTEXT.FRE", textFile(20));
  broken.failOperation("exists", 2, 30);
  EXPECT_EQ(runTool(broken, {"FRE"}), 2);
  EXPECT_THAT(broken.output(),
              HasSubstr(device("Processing data in VRQLST.FRE\n\nError "
                               "encountered opening file!\a\n")));
  EXPECT_EQ(broken.errors(), "VRQLST.FRE: No such file or directory\n");
}

} // namespace
} // namespace dizivav
