#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

// The help text as the operator reads it: rows are right-trimmed.
std::vector<std::string> helpRows() {
  std::vector<std::string> rows = helpLines();
  for (std::string &row : rows)
    row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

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
  std::vector<std::string> help = helpRows();
  expected.insert(expected.end(), help.begin(), help.end());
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
