#include "driver/Commands.h"

#include "RunProgram.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::lines;
using support::runProgram;
using support::textFile;

constexpr int RECORDS = 200;

struct CheckCase {
  const char *name;
  std::string listFile;
  std::vector<std::string> languageFiles; // in C:\VRQ\GEN\FRE
  int status;
  std::string report;
};

void PrintTo(const CheckCase &c, std::ostream *out) { *out << c.name; }

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, ReportsEachFindingByLineAndWritesNothing) {
  const CheckCase &c = GetParam();
  FakePlatform fake;
  fake.setOutputRedirected(true);
  fake.addFile("VRQTEXT.FRE", textFile(RECORDS));
  if (!c.listFile.empty())
    fake.addFile("VRQLST.FRE", c.listFile);
  fake.addDirectory("C:\\VRQ\\GEN\\FRE");
  for (const std::string &name : c.languageFiles)
    fake.addFile("C:\\VRQ\\GEN\\FRE\\" + name, "x");
  std::vector<std::string> before = fake.fileNames();

  EXPECT_EQ(runProgram(fake, {"--check", "fre"}), c.status);
  EXPECT_EQ(lines(fake.output()), c.report);
  EXPECT_EQ(fake.fileNames(), before);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
  EXPECT_EQ(fake.openCount(), 0);
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

const std::string CLEAN =
    "No findings: a run would apply everything as written\n";

INSTANTIATE_TEST_SUITE_P(
    , Check,
    ::testing::Values(
        CheckCase{"Clean",
                  "0012X Welcome\r\n013 1 Digit attribute\r\n",
                  {"SECVIO.14"},
                  0,
                  CLEAN},
        CheckCase{"NoListFile", "", {"SECVIO.13"}, 0, CLEAN},
        CheckCase{"DigitSwallowedByTheNumber",
                  "00121 Welcome\r\n",
                  {"SECVIO.13"},
                  STATUS_FINDINGS,
                  "VRQLST.FRE line 1: position 5 continues the record "
                  "number: the line names record 121; for record 12 with "
                  "attribute 1 write \"012 1\"\n"
                  "1 finding: a run would not apply everything as written\n"},
        CheckCase{"DigitSwallowedByAFourDigitNumber",
                  "10001 Welcome\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  "VRQLST.FRE line 1: position 5 continues the record "
                  "number: the line names record 10001; record 1000 cannot "
                  "have a digit for its attribute byte\n"
                  "VRQLST.FRE line 1: a run would stop here: Cannot retrieve "
                  "record #10001.  There are only 200 records!!!\n"
                  "A run would stop at VRQLST.FRE line 1\n"},
        CheckCase{"NamedTwiceCutAndFileReference",
                  "0012X Welcome\r\n0013X " + std::string(90, 'w') +
                      "\r\n0012Y %C:\\VRQ\\GEN\\FRE\\SECVIO.12\r\n",
                  {"SECVIO.13"},
                  STATUS_FINDINGS,
                  "VRQLST.FRE line 2: text of 90 characters, cut at 79\n"
                  "VRQLST.FRE line 3: text begins with %: the record would "
                  "become a reference to a file\n"
                  "VRQLST.FRE line 3: record 12 is named again (first on "
                  "line 1): this line wins\n"
                  "C:\\VRQ\\GEN\\FRE\\SECVIO.13: replaces the text that "
                  "VRQLST.FRE line 2 gives record 13\n"
                  "4 findings: a run would not apply everything as written\n"},
        CheckCase{"ControlBytesAndUtf8WithoutTheMark",
                  "0012X caf\xC3\xA9\r\n0013X a\tb\x1b[2J\r\n",
                  {"SECVIO.14"},
                  STATUS_FINDINGS,
                  "VRQLST.FRE line 1: looks like UTF-8, but the file does not "
                  "begin with the UTF-8 byte order mark: its bytes would go "
                  "to the records as they are\n"
                  "VRQLST.FRE line 2: control byte 0x09 at position 8\n"
                  "2 findings: a run would not apply everything as written\n"},
        CheckCase{"FilesARunWouldRefuse",
                  "",
                  {"README.TXT", "SECVIO.12", "SECVIO.012"},
                  STATUS_FINDINGS,
                  "C:\\VRQ\\GEN\\FRE\\README.TXT: not processed (extension "
                  "not valid)\n"
                  "C:\\VRQ\\GEN\\FRE\\SECVIO.12: names record 12 as "
                  "C:\\VRQ\\GEN\\FRE\\SECVIO.012 does: this file wins\n"
                  "2 findings: a run would not apply everything as written\n"},
        CheckCase{"RecordOutOfRangeStopsTheRun",
                  "0012X Welcome\r\n0200X Past the end\r\n0013X Never\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  "VRQLST.FRE line 2: a run would stop here: Cannot retrieve "
                  "record #200.  There are only 200 records!!!\n"
                  "A run would stop at VRQLST.FRE line 2\n"},
        CheckCase{"ShortLineStopsTheRun",
                  "0012X Welcome\r\n0013\r\n",
                  {"SECVIO.13"},
                  STATUS_RUN_WOULD_STOP,
                  "VRQLST.FRE line 2: a run would stop here: List line too "
                  "short to hold an attribute byte\n"
                  "A run would stop at VRQLST.FRE line 2\n"},
        CheckCase{"AnEmptyLanguageDirectoryStopsTheRun",
                  "0012X Welcome\r\n",
                  {},
                  STATUS_RUN_WOULD_STOP,
                  "C:\\VRQ\\GEN\\FRE\\*.*: a run would stop here: Error "
                  "encountered! (No such file or directory)\n"
                  "A run would stop at C:\\VRQ\\GEN\\FRE\\*.*\n"},
        CheckCase{"ALanguageFileBeyondTheRecordsStopsTheRun",
                  "",
                  {"SECVIO.12", "SECVIO.300"},
                  STATUS_RUN_WOULD_STOP,
                  "C:\\VRQ\\GEN\\FRE\\SECVIO.300: a run would stop here: "
                  "Cannot retrieve record #300.  There are only 200 "
                  "records!!!\n"
                  "A run would stop at C:\\VRQ\\GEN\\FRE\\SECVIO.300\n"},
        CheckCase{"AUtf8CharacterWithoutADosForm",
                  "\xEF\xBB\xBF"
                  "0012X caf\xC3\xA9\r\n0013X \xE6\x97\xA5\r\n",
                  {"SECVIO.14"},
                  STATUS_RUN_WOULD_STOP,
                  "VRQLST.FRE line 2: a run would stop here: character 7: "
                  "U+65E5 \xE6\x97\xA5 has no code page 437 form; no record "
                  "would change\n"
                  "A run would stop at VRQLST.FRE line 2\n"},
        CheckCase{"AUtf8FileThatConverts",
                  "\xEF\xBB\xBF"
                  "0012X caf\xC3\xA9\r\n",
                  {"SECVIO.14"},
                  0,
                  CLEAN}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CheckCommand, WaitsForAHeldListFileAndHoldsNothing) {
  FakePlatform fake;
  fake.setOutputRedirected(true);
  fake.addFile("VRQTEXT.FRE", textFile(RECORDS));
  fake.addFile("VRQLST.FRE", "0012X Welcome\r\n");
  fake.addFile("C:\\VRQ\\GEN\\FRE\\SECVIO.13", "x");
  fake.hold("VRQLST.FRE", FakeFileSystem::Hold::Exclusive, 2);
  EXPECT_EQ(runProgram(fake, {"--check", "FRE"}), 0);
  EXPECT_THAT(lines(fake.output()),
              ::testing::StartsWith("\r\nVRQLST.FRE busy, will retry for 30 "
                                    "seconds      <ESC> to abort..."));
  EXPECT_EQ(fake.openCount(), 0);
}

} // namespace
} // namespace dizivav
