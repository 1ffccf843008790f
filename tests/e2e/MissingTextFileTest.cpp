#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

// The help text as the operator reads it (rows are right-trimmed).
const std::vector<std::string> HELP = {
    "Vorquay VRQTEXT language file manager Ver 1.0",
    "Usage: DIZIVAV language_extension",
    "",
    "Each language file must have its own subdirectory.  For example if you",
    "had VRQTEXT (normal) and VRQTEXT.FRE (french) language files, your "
    "directory",
    "should contain the following files/directories.",
    "",
    "LANG         <DIR>     11-12-91   2:33p     VRQTEXT file area",
    "FRE          <DIR>     11-12-91   3:29p     VRQTEXT.FRE file area",
    "VRQTEXT          49280 11-14-91  12:12a",
    "VRQTEXT  FRE     49280 01-01-92   5:40p",
    "",
    "Let's say you had three prompts you wish to replace with files.  You "
    "would",
    "simply create a file with extension representing the record number in "
    "the",
    "VRQTEXT file.  Examples follows:",
    "",
    "SECVIO.12    Record 12 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\SECVIO.12",
    "LPSWRD.329   Record 329 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\LPSWRD.329",
    "FLGFIL.500   Record 500 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\FLGFIL.500",
    "",
    "If a VRQLST.XXX file exist, where XXX equals language extension, then",
    "DIZIVAV will read it in and process the data accordingly.  The VRQLST.XXX",
    "file must be in the format used by RADIZIDI.EXE utility.",
};

struct MissingCase {
  std::vector<std::string> args;
  std::string textFile;
};

void PrintTo(const MissingCase &c, std::ostream *out) {
  *out << "DIZIVAV";
  for (const std::string &arg : c.args)
    *out << ' ' << arg;
}

class MissingTextFile : public ::testing::TestWithParam<MissingCase> {};

// A shell prompt drawn before the run shows that the screen is kept.
TEST_P(MissingTextFile, ShowsMessageAndHelpAndEndsWithStatus1) {
  ScratchTree tree;
  // Another language's files do not count.
  tree.writeTextFile("VRQTEXT.FRE", 20);
  const std::string prompt = "C:\\VRQ\\GEN>DIZIVAV";
  std::vector<std::string> argv{
      "/bin/sh", "-c",   "printf '%s\\n' \"$1\"; shift; exec \"$@\"",
      "sh",      prompt, ScratchTree::program()};
  for (const std::string &arg : GetParam().args)
    argv.push_back(arg);
  auto term = tree.start(argv);

  ASSERT_EQ(term->waitForExit(), 1) << term->dump();

  std::vector<std::string> expected{
      prompt, "", "Could not find " + GetParam().textFile + " to process!"};
  expected.insert(expected.end(), HELP.begin(), HELP.end());
  expected.push_back("");
  std::vector<std::string> rows = term->transcript();
  auto start = std::find(rows.begin(), rows.end(), prompt);
  ASSERT_NE(start, rows.end()) << "the screen was cleared" << term->dump();
  ASSERT_GE(rows.end() - start, static_cast<long>(expected.size()))
      << term->dump();
  EXPECT_EQ(std::vector<std::string>(start, start + expected.size()), expected)
      << term->dump();
  EXPECT_GE(term->bells(), 1);
  EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
}

INSTANTIATE_TEST_SUITE_P(, MissingTextFile,
                         ::testing::Values(MissingCase{{"GER"}, "VRQTEXT.GER"},
                                           MissingCase{{"ger"}, "VRQTEXT.GER"},
                                           MissingCase{{}, "VRQTEXT"}),
                         [](const auto &info) {
                           return info.param.args.empty()
                                      ? std::string("NoArgument")
                                      : "Argument_" + info.param.args[0];
                         });

} // namespace
} // namespace dizivav::e2e
