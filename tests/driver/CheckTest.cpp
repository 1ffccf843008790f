#include "driver/Commands.h"

#include "ReadOnlyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace dizivav {
namespace {

using support::expectReadOnlyRun;
using support::lines;
using support::ReadOnlyCase;
using support::runProgram;
using support::textFile;

class Check : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(Check, ReportsEachFindingByLineAndWritesNothing) {
  expectReadOnlyRun("--check", GetParam());
}

const std::string CLEAN =
    "No findings: a run would apply everything as written\n";

INSTANTIATE_TEST_SUITE_P(
    , Check,
    ::testing::Values(
        ReadOnlyCase{"Clean",
                     "0012X Welcome\r\n013 1 Digit attribute\r\n",
                     {"SECVIO.14"},
                     0,
                     CLEAN},
        ReadOnlyCase{"NoListFile", "", {"SECVIO.13"}, 0, CLEAN},
        ReadOnlyCase{
            "DigitSwallowedByTheNumber",
            "00121 Welcome\r\n",
            {"SECVIO.13"},
            STATUS_FINDINGS,
            "VRQLST.FRE line 1: position 5 continues the record "
            "number: the line names record 121; for record 12 with "
            "attribute 1 write \"012 1\"\n"
            "1 finding: a run would not apply everything as written\n"},
        ReadOnlyCase{
            "DigitSwallowedByAFourDigitNumber",
            "10001 Welcome\r\n",
            {"SECVIO.13"},
            STATUS_RUN_WOULD_STOP,
            "VRQLST.FRE line 1: position 5 continues the record "
            "number: the line names record 10001; record 1000 cannot "
            "have a digit for its attribute byte\n"
            "VRQLST.FRE line 1: a run would stop here: Cannot retrieve "
            "record #10001.  There are only 200 records!!!\n"
            "A run would stop at VRQLST.FRE line 1\n"},
        ReadOnlyCase{
            "NamedTwiceCutAndFileReference",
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
        ReadOnlyCase{
            "ControlBytesAndUtf8WithoutTheMark",
            "0012X caf\xC3\xA9\r\n0013X a\tb\x1b[2J\r\n",
            {"SECVIO.14"},
            STATUS_FINDINGS,
            "VRQLST.FRE line 1: looks like UTF-8, but the file does not "
            "begin with the UTF-8 byte order mark: its bytes would go "
            "to the records as they are\n"
            "VRQLST.FRE line 2: control byte 0x09 at position 8\n"
            "2 findings: a run would not apply everything as written\n"},
        ReadOnlyCase{
            "FilesARunWouldRefuse",
            "",
            {"README.TXT", "SECVIO.12", "SECVIO.012"},
            STATUS_FINDINGS,
            "C:\\VRQ\\GEN\\FRE\\README.TXT: not processed (extension "
            "not valid)\n"
            "C:\\VRQ\\GEN\\FRE\\SECVIO.12: names record 12 as "
            "C:\\VRQ\\GEN\\FRE\\SECVIO.012 does: this file wins\n"
            "2 findings: a run would not apply everything as written\n"},
        ReadOnlyCase{
            "RecordOutOfRangeStopsTheRun",
            "0012X Welcome\r\n0200X Past the end\r\n0013X Never\r\n",
            {"SECVIO.13"},
            STATUS_RUN_WOULD_STOP,
            "VRQLST.FRE line 2: a run would stop here: Cannot retrieve "
            "record #200.  There are only 200 records!!!\n"
            "A run would stop at VRQLST.FRE line 2\n"},
        ReadOnlyCase{"ShortLineStopsTheRun",
                     "0012X Welcome\r\n0013\r\n",
                     {"SECVIO.13"},
                     STATUS_RUN_WOULD_STOP,
                     "VRQLST.FRE line 2: a run would stop here: List line too "
                     "short to hold an attribute byte\n"
                     "A run would stop at VRQLST.FRE line 2\n"},
        ReadOnlyCase{"AnEmptyLanguageDirectoryStopsTheRun",
                     "0012X Welcome\r\n",
                     {},
                     STATUS_RUN_WOULD_STOP,
                     "C:\\VRQ\\GEN\\FRE\\*.*: a run would stop here: Error "
                     "encountered! (No such file or directory)\n"
                     "A run would stop at C:\\VRQ\\GEN\\FRE\\*.*\n"},
        ReadOnlyCase{"ALanguageFileBeyondTheRecordsStopsTheRun",
                     "",
                     {"SECVIO.12", "SECVIO.300"},
                     STATUS_RUN_WOULD_STOP,
                     "C:\\VRQ\\GEN\\FRE\\SECVIO.300: a run would stop here: "
                     "Cannot retrieve record #300.  There are only 200 "
                     "records!!!\n"
                     "A run would stop at C:\\VRQ\\GEN\\FRE\\SECVIO.300\n"},
        ReadOnlyCase{"AUtf8CharacterWithoutADosForm",
                     "\xEF\xBB\xBF"
                     "0012X caf\xC3\xA9\r\n0013X \xE6\x97\xA5\r\n",
                     {"SECVIO.14"},
                     STATUS_RUN_WOULD_STOP,
                     "VRQLST.FRE line 2: a run would stop here: character 7: "
                     "U+65E5 \xE6\x97\xA5 has no code page 437 form; no record "
                     "would change\n"
                     "A run would stop at VRQLST.FRE line 2\n"},
        ReadOnlyCase{"AUtf8FileThatConverts",
                     "\xEF\xBB\xBF"
                     "0012X caf\xC3\xA9\r\n",
                     {"SECVIO.14"},
                     0,
                     CLEAN}),
    [](const auto &info) { return std::string(info.param.name); });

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
            "No findings: a run would apply everything as written\n");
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
