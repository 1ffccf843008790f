#include "driver/Commands.h"

#include "ReadOnlyCommand.h"

#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::ReadOnlyCase;

class Diff : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(Diff, ShowsWhatARunWouldChangeAndWritesNothing) {
  support::expectReadOnlyRun("--diff", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    , Diff,
    ::testing::Values(
        ReadOnlyCase{"ListLinesAndALanguageFile",
                     "0012X Bienvenue\r\n0013Y Salut\r\n0014X Prompt 14\r\n",
                     {"SECVIO.13", "README.TXT"},
                     STATUS_RUN_WOULD_CHANGE,
                     "--- VRQTEXT.FRE as it is\n"
                     "+++ VRQTEXT.FRE after a run\n"
                     "@@ record #12: text from VRQLST.FRE line 1 @@\n"
                     "-'1' Prompt 12\n"
                     "+'X' Bienvenue\n"
                     "@@ record #13: text from C:\\VRQ\\GEN\\FRE\\SECVIO.13, "
                     "attribute from VRQLST.FRE line 2 @@\n"
                     "-'1' Prompt 13\n"
                     "+'Y' %C:\\VRQ\\GEN\\FRE\\SECVIO.13\n"
                     "@@ record #14: text from VRQLST.FRE line 3 @@\n"
                     "-'1' Prompt 14\n"
                     "+'X' Prompt 14\n"
                     "3 records would change, nothing is written\n"},
        // A line that gives a record what it holds changes nothing.
        ReadOnlyCase{"NothingChanges",
                     "012 1 Prompt 12\r\n",
                     {"README.TXT"},
                     0,
                     "No record would change, nothing is written\n"},
        ReadOnlyCase{"TheLaterLineWins",
                     "0012X First\r\n0012Y Second\r\n",
                     {"README.TXT"},
                     STATUS_RUN_WOULD_CHANGE,
                     "--- VRQTEXT.FRE as it is\n"
                     "+++ VRQTEXT.FRE after a run\n"
                     "@@ record #12: text from VRQLST.FRE line 2 @@\n"
                     "-'1' Prompt 12\n"
                     "+'Y' Second\n"
                     "1 record would change, nothing is written\n"},
        // A run that stops keeps what it wrote before.
        ReadOnlyCase{"ARunThatWouldStop",
                     "0012X Bienvenue\r\n0000X Record zero\r\n0013X Later\r\n",
                     {"SECVIO.14"},
                     STATUS_RUN_WOULD_STOP,
                     "--- VRQTEXT.FRE as it is\n"
                     "+++ VRQTEXT.FRE after a run\n"
                     "@@ record #12: text from VRQLST.FRE line 1 @@\n"
                     "-'1' Prompt 12\n"
                     "+'X' Bienvenue\n"
                     "1 record would change\n"
                     "A run would stop at VRQLST.FRE line 2: Invalid record "
                     "specified!  You cannot use record number 0\n"},
        ReadOnlyCase{"Utf8",
                     "\xEF\xBB\xBF"
                     "0012X caf\xC3\xA9\r\n",
                     {"README.TXT"},
                     STATUS_RUN_WOULD_CHANGE,
                     "--- VRQTEXT.FRE as it is\n"
                     "+++ VRQTEXT.FRE after a run\n"
                     "@@ record #12: text from VRQLST.FRE line 1 @@\n"
                     "-'1' Prompt 12\n"
                     "+'X' caf\x82\n"
                     "1 record would change, nothing is written\n"},
        ReadOnlyCase{"ACharacterWithoutADosFormChangesNothing",
                     "\xEF\xBB\xBF"
                     "0012X caf\xC3\xA9\r\n0013X \xE2\x82\xAC\r\n",
                     {"SECVIO.14"},
                     STATUS_RUN_WOULD_STOP,
                     "No record would change\n"
                     "A run would stop at VRQLST.FRE line 2: character 7: "
                     "U+20AC \xE2\x82\xAC has no code page 437 form; no "
                     "record would change\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace dizivav
