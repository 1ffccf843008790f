#include "driver/Commands.h"

#include "ReadOnlyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace dizivav {
namespace {

using support::lines;
using support::READ_ONLY_RECORDS;
using support::runProgram;
using support::textFile;

const std::string MARK = "\xEF\xBB\xBF";

// A list line, or a file, and what --check finds in it.
struct CheckCase {
  const char *name;
  std::string listFile;                   // none when empty
  std::vector<std::string> languageFiles; // in C:\VRQ\GEN\FRE
  int status;
  // Each finding's first line, as FILE:LINE:COLUMN: severity: message.
  std::vector<std::string> findings;
  // Texts of records of VRQTEXT.FRE other than "Prompt n".
  std::vector<std::pair<int, std::string>> records = {};
};

void PrintTo(const CheckCase &c, std::ostream *out) { *out << c.name; }

std::string frenchTextFile(const CheckCase &c) {
  std::string bytes = textFile(READ_ONLY_RECORDS);
  for (const auto &[n, text] : c.records)
    bytes.replace(n * RECORD_SIZE, RECORD_SIZE, support::record('1', text));
  return bytes;
}

// The lines of the output that begin a finding.
std::vector<std::string> findingLines(const std::string &output) {
  std::vector<std::string> found;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VRQLST.FRE:") || line.starts_with("C:\\"))
      found.push_back(line);
  return found;
}

// UTF-16 of ASCII text.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes;
  for (char c : ascii) {
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, ReportsEveryFindingByLineAndColumnAndWritesNothing) {
  const CheckCase &c = GetParam();
  FakePlatform fake;
  std::string text = frenchTextFile(c);
  support::addFrench(fake, text, c.listFile, c.languageFiles);
  std::vector<std::string> before = fake.fileNames();

  EXPECT_EQ(runProgram(fake, {"--check", "fre"}), c.status);
  std::string output = lines(fake.output());
  EXPECT_EQ(findingLines(output), c.findings) << output;
  support::expectNothingWritten(fake, before, text);
}

INSTANTIATE_TEST_SUITE_P(
    , Check,
    ::testing::Values(
        CheckCase{"Clean",
                  "0012X Welcome\r\n013 1 Digit attribute\r\n  14X\tTab\r\n",
                  {"SECVIO.15"},
                  0,
                  {}},
        CheckCase{"NoListFile", "", {"SECVIO.13"}, 0, {}},
        CheckCase{"ADigitInColumnFive",
                  "00121 Welcome\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:5: error: column 5 holds a digit of the "
                   "record number: a run reads record 121 with attribute byte "
                   "\"1\"; for record 12 with attribute \"1\" write \"012 1 "
                   "Welcome\""}},
        CheckCase{"ADigitAttributeAfterFourDigits",
                  "10001 Welcome\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:1: error: a run would stop here: Cannot "
                   "retrieve record #10001.  There are only 200 records!!!",
                   "VRQLST.FRE:1:5: error: column 5 holds a digit of the "
                   "record number: a run reads record 10001 with attribute "
                   "byte \"1\""}},
        CheckCase{"TheAttributeInColumnFour",
                  "17 1 Dernier appel\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:4: error: \"1\" in column 4 stands between "
                   "the record number and the attribute byte in column 5: a "
                   "run skips it and takes \" \" for the attribute byte; for "
                   "record 17 with attribute \"1\" write \"017 1 Dernier "
                   "appel\""}},
        CheckCase{"ALetterLostToTheSeparator",
                  "013 1Cette ligne\r\n",
                  {"SECVIO.14"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:6: error: column 6 holds \"C\" where the "
                   "blank separator goes: a run drops it, so the text begins "
                   "\"ette ligne\"; for record 13 with attribute \"1\" write "
                   "\"013 1 Cette ligne\""}},
        CheckCase{"ABlankAttributeAndTheAttributeInColumnSix",
                  "0012 X Welcome\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:6: error: the attribute byte in column 5 is "
                   "a blank and column 6 holds \"X\": a run drops column 6 as "
                   "the separator, so the text begins \" Welcome\"; for record "
                   "12 with attribute \"X\" write \"0012X Welcome\""}},
        CheckCase{"ATextOver79Characters",
                  "0013X " + std::string(90, 'w') + "\r\n",
                  {"SECVIO.14"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:86: error: the text has 90 characters: a run "
                   "keeps 79 and drops what begins in this column"}},
        CheckCase{"NamedTwiceAndAReference",
                  "0012X Welcome\r\n0012Y Second\r\n"
                  "0014X %C:\\VRQ\\GEN\\FRE\\SECVIO.14\r\n",
                  {"SECVIO.15"},
                  STATUS_FINDINGS,
                  {"VRQLST.FRE:2:1: warning: record 12 is named again (first "
                   "on line 1): this line wins",
                   "VRQLST.FRE:3:7: warning: the text begins with %: the host "
                   "program takes record 14 for a reference to a file"}},
        CheckCase{"LinesThatLanguageFilesReplace",
                  "0013X Bonjour\r\n0012X %C:\\VRQ\\GEN\\FRE\\SECVIO.12\r\n"
                  "0014X Prompt 14\r\n",
                  {"README.TXT", "SECVIO.12", "SECVIO.13", "SECVIO.14"},
                  STATUS_FINDINGS,
                  {"VRQLST.FRE:1:7: warning: C:\\VRQ\\GEN\\FRE\\SECVIO.13 "
                   "replaces this text: a run points record 13 at that file",
                   "VRQLST.FRE:2:7: note: C:\\VRQ\\GEN\\FRE\\SECVIO.12 gives "
                   "record 12 this same text, a reference to it",
                   "VRQLST.FRE:3:7: note: C:\\VRQ\\GEN\\FRE\\SECVIO.14 "
                   "replaces this text, which record 14 holds now, with a "
                   "reference to it",
                   "C:\\VRQ\\GEN\\FRE\\README.TXT: note: not processed "
                   "(extension not valid)"}},
        CheckCase{"TwoFilesForOneRecord",
                  "",
                  {"SECVIO.12", "SECVIO.012"},
                  STATUS_FINDINGS,
                  {"C:\\VRQ\\GEN\\FRE\\SECVIO.12: warning: names record 12 as "
                   "C:\\VRQ\\GEN\\FRE\\SECVIO.012 does: this file wins"}},
        CheckCase{"AControlByteIsWrittenAsItIs",
                  "0012X a\x1b[2Jb\r\n",
                  {"SECVIO.13"},
                  0,
                  {"VRQLST.FRE:1:8: note: control byte 0x1B: a run writes it "
                   "to the record as it is"}},
        CheckCase{"CodePage437Letters",
                  "0012X caf\x82 cr\x8Ame \xB0\xB1 Stra\xE1"
                  "e 5\xE6s\r\n",
                  {"SECVIO.13"},
                  0,
                  {}},
        CheckCase{"Utf8WithoutTheMark",
                  "0012X Welcome\r\n0013X caf\xC3\xA9\r\n0014X \xC3\xA0\r\n",
                  {"SECVIO.15"},
                  STATUS_FINDINGS,
                  {"VRQLST.FRE:2:10: warning: the file looks like UTF-8 "
                   "without its byte order mark (0xC3 0xA9 is U+00E9 in "
                   "UTF-8): a run takes each byte for a code page 437 "
                   "character; save it as UTF-8 with a byte order mark, or "
                   "convert it with iconv -f UTF-8 -t CP437"}},
        CheckCase{"Latin1",
                  "0012X caf\xE9 cr\xE8me\r\n0013X \xE0 bient\xF4t\r\n",
                  {"SECVIO.14"},
                  STATUS_FINDINGS,
                  {"VRQLST.FRE:1:10: warning: the file looks like Latin-1: "
                   "byte 0xE9 is U+00E9 in Latin-1, but U+0398 in code page "
                   "437, as a run takes it; convert it with iconv -f LATIN1 "
                   "-t CP437, or save it as UTF-8 with a byte order mark"}},
        CheckCase{"Utf16WithItsMark",
                  "\xFF\xFE" + utf16("0012X Welcome\r\n0013X Salut\r\n", false),
                  {"SECVIO.14"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:1: error: the file is UTF-16 (little-endian, "
                   "with a byte order mark), which a run reads as code page "
                   "437 bytes and stops at: Invalid record specified!  You "
                   "cannot use record number 0; convert it with iconv -f "
                   "UTF-16 -t CP437, or save it as UTF-8 with a byte order "
                   "mark"}},
        CheckCase{"Utf16WithoutItsMark",
                  utf16("0012X Welcome\r\n", true),
                  {"SECVIO.14"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:1: error: the file is UTF-16 (big-endian, "
                   "without a byte order mark), which a run reads as code "
                   "page 437 bytes and stops at: Invalid record specified!  "
                   "You cannot use record number 0; convert it with iconv -f "
                   "UTF-16BE -t CP437, or save it as UTF-8 with a byte order "
                   "mark"}},
        CheckCase{"EveryCharacterWithoutADosForm",
                  MARK + "0012X caf\xC3\xA9 \xE6\x97\xA5 et \xE2\x82\xAC\r\n"
                         "0013X \xF0\x9F\x98\x80\r\n",
                  {"SECVIO.14"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:12: error: U+65E5 \xE6\x97\xA5 has no code "
                   "page 437 form; a run converts every line first, and would "
                   "stop here with no record changed",
                   "VRQLST.FRE:1:17: error: U+20AC \xE2\x82\xAC has no code "
                   "page 437 form",
                   "VRQLST.FRE:2:7: error: U+1F600 \xF0\x9F\x98\x80 has no "
                   "code page 437 form"}},
        // A line's start is kept, its rest read as it streams: what lies
        // beyond the first 119 characters is told as it is read, after the
        // start's findings, and the text's length last. A control byte
        // there reaches neither record nor screen.
        CheckCase{"ALongUtf8LineTellsItsEndAsItIsRead",
                  MARK + "0012X \xE2\x82\xAC" + std::string(150, 'x') +
                      "\xE2\x82\xAC\x01y\r\n",
                  {"SECVIO.14"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:7: error: U+20AC \xE2\x82\xAC has no code "
                   "page 437 form; a run converts every line first, and would "
                   "stop here with no record changed",
                   "VRQLST.FRE:1:158: error: U+20AC \xE2\x82\xAC has no code "
                   "page 437 form",
                   "VRQLST.FRE:1:86: error: the text has 154 characters: a "
                   "run keeps 79 and drops what begins in this column"}},
        CheckCase{"ALatin1LetterBeyondTheLinesStart",
                  "0012X " + std::string(130, 'y') + " caf\xE9\r\n",
                  {"SECVIO.14"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:86: error: the text has 135 characters: a "
                   "run keeps 79 and drops what begins in this column",
                   "VRQLST.FRE:1:141: warning: the file looks like Latin-1: "
                   "byte 0xE9 is U+00E9 in Latin-1, but U+0398 in code page "
                   "437, as a run takes it; convert it with iconv -f LATIN1 "
                   "-t CP437, or save it as UTF-8 with a byte order mark"}},
        CheckCase{"AUtf8FileThatConverts",
                  MARK + "0012X caf\xC3\xA9\r\n",
                  {"SECVIO.14"},
                  0,
                  {}},
        CheckCase{"ADirectiveDropped",
                  "0012X Vous avez des messages\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:29: error: the text has no % directive, "
                   "where record 12 now has \"%d\": the host program would "
                   "fill them in wrongly"},
                  {{12, "You have %d new messages"}}},
        CheckCase{"DirectivesSwapped",
                  "0012X Il y a %d messages pour %s\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:14: error: the text's % directives are \"%d "
                   "%s\", where record 12 now has \"%s %d\": the host program "
                   "would fill them in wrongly"},
                  {{12, "User %s has %d messages"}}},
        CheckCase{"WidthsFlagsAndPercentSigns",
                  "0012X %%: %-3d fichiers, %5ld octets, %X\r\n"
                  "0013X Ecrit a 100%%\r\n",
                  {"SECVIO.14"},
                  STATUS_FINDINGS, // the text begins with %
                  {"VRQLST.FRE:1:7: warning: the text begins with %: the host "
                   "program takes record 12 for a reference to a file"},
                  {{12, "%%: %i files, %ld bytes, %u"}, {13, "Done: 100%%"}}},
        CheckCase{"AStarWidthTakesAnArgument",
                  "0012X Taille %*d\r\n",
                  {"SECVIO.13"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:14: error: the text's % directives are "
                   "\"%*d\", where record 12 now has \"%d\": the host program "
                   "would fill them in wrongly"},
                  {{12, "Size %d"}}},
        CheckCase{"ASignThatPrintfTakesForADirective",
                  "0012X C'est 100 % sur\r\n0013X Cent pour 100%\r\n",
                  {"SECVIO.14"},
                  STATUS_CHECK_ERRORS,
                  {"VRQLST.FRE:1:17: error: the text's % directives are \"% "
                   "s\", where record 12 now has none: the host program would "
                   "fill them in wrongly",
                   "VRQLST.FRE:2:20: error: the text's % directives are \"%\", "
                   "where record 13 now has none: the host program would fill "
                   "them in wrongly"}},
        CheckCase{"RecordsOutOfRange",
                  "0012X Welcome\r\n0200X Past the end\r\n"
                  "0300X Far past\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:2:1: error: a run would stop here: Cannot "
                   "retrieve record #200.  There are only 200 records!!!",
                   "VRQLST.FRE:3:1: error: Cannot retrieve record #300.  "
                   "There are only 200 records!!!"}},
        CheckCase{"NoRecordNumber",
                  "Bonjour\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:1:1: error: a run would stop here: Invalid "
                   "record specified!  You cannot use record number 0"}},
        CheckCase{"AShortLine",
                  "0012X Welcome\r\n0013\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  {"VRQLST.FRE:2:5: error: a run would stop here: List line "
                   "too short to hold an attribute byte"}},
        CheckCase{"AnEmptyLanguageDirectory",
                  "0012X Welcome\r\n",
                  {},
                  STATUS_RUN_WOULD_STOP,
                  {"C:\\VRQ\\GEN\\FRE\\*.*: error: a run would stop here: "
                   "Error encountered! (No such file or directory)"}},
        CheckCase{"ALanguageFileBeyondTheRecords",
                  "",
                  {"SECVIO.12", "SECVIO.300"},
                  STATUS_RUN_WOULD_STOP,
                  {"C:\\VRQ\\GEN\\FRE\\SECVIO.300: error: a run would stop "
                   "here: Cannot retrieve record #300.  There are only 200 "
                   "records!!!"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The list line is shown under its finding, with a caret under the column;
// the summary counts what was found and what the language holds against
// the default language beside it, whose texts the directives follow.
TEST(CheckCommand, ShowsTheLineAndSumsUpAgainstTheDefaultLanguage) {
  FakePlatform fake;
  fake.setOutputRedirected(true);
  std::string text = textFile(READ_ONLY_RECORDS);
  // The French text has lost the directive; VRQTEXT keeps it.
  text.replace(12 * RECORD_SIZE, RECORD_SIZE,
               support::record('1', "Vous avez des messages"));
  std::string defaults = textFile(READ_ONLY_RECORDS);
  defaults.replace(12 * RECORD_SIZE, RECORD_SIZE,
                   support::record('1', "You have %d messages"));
  fake.addFile("VRQTEXT.FRE", text);
  fake.addFile("VRQTEXT", defaults);
  fake.addFile("VRQLST.FRE", "0012X Vous avez %s messages\r\n"
                             "013 1Cette ligne\r\n0014X Prompt 14\r\n");
  fake.addDirectory("C:\\VRQ\\GEN\\FRE");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.20", "x");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\README.TXT", "x");

  EXPECT_EQ(runProgram(fake, {"--check", "FRE"}), STATUS_CHECK_ERRORS);
  EXPECT_EQ(
      lines(fake.output()),
      "VRQLST.FRE:1:17: error: the text's % directives are \"%s\", where "
      "VRQTEXT record 12 has \"%d\": the host program would fill them in "
      "wrongly\n"
      "    0012X Vous avez %s messages\n"
      "                    ^\n"
      "VRQLST.FRE:2:6: error: column 6 holds \"C\" where the blank separator "
      "goes: a run drops it, so the text begins \"ette ligne\"; for record "
      "13 with attribute \"1\" write \"013 1 Cette ligne\"\n"
      "    013 1Cette ligne\n"
      "         ^\n"
      "C:\\VRQ\\GEN\\FRE\\README.TXT: note: not processed (extension not "
      "valid)\n"
      // Of records 1 to 199, 12, 13 and 20 differ from VRQTEXT's after a
      // run; 14 is set to what it holds.
      "Records: 3 set by VRQLST.FRE, 1 pointed at files in C:\\VRQ\\GEN\\FRE, "
      "196 of 199 as in VRQTEXT\n"
      "2 errors, 0 warnings, 1 note: a run would not apply everything as "
      "written\n");
  EXPECT_EQ(fake.openCount(), 0);
}

TEST(CheckCommand, WaitsForAHeldListFileAndHoldsNothing) {
  FakePlatform fake;
  fake.setOutputRedirected(true);
  fake.addFile("VRQTEXT.FRE", textFile(support::READ_ONLY_RECORDS));
  fake.addFile("VRQLST.FRE", "0012X Welcome\r\n");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.13", "x");
  fake.hold("VRQLST.FRE", FakeFileSystem::Hold::Exclusive, 2);
  EXPECT_EQ(runProgram(fake, {"--check", "FRE"}), 0);
  // The countdown goes beside the report, which stays whole.
  EXPECT_THAT(lines(fake.errors()),
              ::testing::StartsWith("\nVRQLST.FRE busy, will retry for 30 "
                                    "seconds      <ESC> to abort..."));
  EXPECT_EQ(lines(fake.output()),
            "Records: 1 set by VRQLST.FRE, 1 pointed at files in "
            "C:\\VRQ\\GEN\\FRE\n"
            "0 errors, 0 warnings, 0 notes: a run would apply everything as "
            "written\n");
  EXPECT_EQ(fake.openCount(), 0);
  // The text file is let go before the wait for the list file, and nothing
  // is opened but for shared reading.
  const std::vector<std::string> &log = fake.operations();
  auto at = [&](const std::string &operation) {
    return std::find(log.begin(), log.end(), operation) - log.begin();
  };
  EXPECT_LT(at("close VRQTEXT.FRE"), at("openSharedRead VRQLST.FRE"));
  for (const std::string &operation : log)
    EXPECT_THAT(operation, ::testing::Not(::testing::AnyOf(
                               ::testing::StartsWith("openExclusive"),
                               ::testing::StartsWith("create"),
                               ::testing::StartsWith("write"),
                               ::testing::StartsWith("placeMark"),
                               ::testing::StartsWith("remove"))));
}

} // namespace
} // namespace dizivav
