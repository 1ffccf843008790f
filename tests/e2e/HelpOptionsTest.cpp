#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

struct OptionCase {
  std::string option;
  std::string name;
};

void PrintTo(const OptionCase &c, std::ostream *out) {
  *out << "DIZIVAV " << c.option;
}

class HelpOption : public ::testing::TestWithParam<OptionCase> {};

// From a directory that no drive maps to a DOS path, where a run would stop
// at once, and beside a text file that must stay as it is.
TEST_P(HelpOption, ShowsTheHelpWithStatus0FromAnyDirectory) {
  ScratchTree tree;
  std::filesystem::path here = tree.driveC() / "Not a DOS name";
  std::filesystem::create_directories(here);
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  PtySession term({ScratchTree::program(), GetParam().option}, here,
                  {{"DIZIVAV_DRIVE_C", tree.workDir().string()}});

  ASSERT_EQ(term.waitForExit(), 0) << term.dump();

  std::vector<std::string> rows = term.transcript();
  ASSERT_GE(rows.size(), 25u) << term.dump();
  EXPECT_EQ(rows[0], "") << term.dump();
  EXPECT_EQ(rows[1], "Vorquay VRQTEXT language file manager Ver 1.0");
  EXPECT_EQ(rows[2], "Usage: DIZIVAV language_extension");
  EXPECT_EQ(rows[23], "file must be in the format used by RADIZIDI.EXE "
                      "utility.");
  EXPECT_EQ(rowsContaining(term, "Not a valid language extension"), 0);
  EXPECT_EQ(rowsContaining(term, "DIZIVAV_DRIVE"), 0);
  EXPECT_EQ(term.bells(), 0);
  EXPECT_TRUE(sameMode(term.mode(), term.startMode()));
  EXPECT_EQ(tree.readFile("VRQTEXT.FRE"), original);
  EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
}

INSTANTIATE_TEST_SUITE_P(, HelpOption,
                         ::testing::Values(OptionCase{"--help", "DoubleDash"},
                                           OptionCase{"/?", "SlashQuestion"}),
                         [](const auto &info) { return info.param.name; });

TEST(VersionOption, WritesNameAndVersionWithStatus0) {
  ScratchTree tree;
  auto term = tree.run({"--version"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  std::vector<std::string> rows = term->transcript();
  ASSERT_GE(rows.size(), 1u);
  EXPECT_TRUE(std::regex_match(rows[0], std::regex("dizivav [0-9]+\\.[0-9]+")))
      << term->dump();
  EXPECT_EQ(term->cursorRow(), 2) << term->dump();
}

// "dizivav FRE --restore" is no run: the operator who meant to restore keeps
// the only backup of the original, and the text file stays as it is.
TEST(OptionOutOfPlace, IsRefusedWithTheHelpTouchingNothing) {
  for (const char *option : {"--restore", "--dry-run", "--check"}) {
    SCOPED_TRACE(option);
    ScratchTree tree;
    std::string text = textRecords(20);
    std::string backup = textRecords(21);
    tree.writeFile("VRQTEXT.FRE", text);
    tree.writeFile("VRQTEXT.FR$", backup);
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});
    auto term = tree.run({"FRE", option});
    ASSERT_EQ(term->waitForExit(), 1) << term->dump();
    EXPECT_EQ(rowIndex(*term, "Option out of place or unknown: " +
                                  std::string(option)),
              1)
        << term->dump();
    EXPECT_EQ(rowIndex(*term, "Vorquay VRQTEXT language file manager Ver 1.0"),
              2)
        << term->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), text));
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
  }
}

} // namespace
} // namespace dizivav::e2e
