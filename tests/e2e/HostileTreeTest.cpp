// Runs on trees an operator's machine really holds: links, closed standard
// streams, leftovers of earlier runs.

#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";

// A directory beside the drive, which no run may touch.
class Outside {
public:
  Outside() {
    char pattern[] = "/tmp/dizivav-outside-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::ofstream(dir_ / "secret", std::ios::binary) << "outside";
  }
  ~Outside() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path file() const { return dir_ / "secret"; }
  std::string bytes() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      found.push_back(entry.path().filename().string());
    return found;
  }

private:
  std::filesystem::path dir_;
};

// The tool started through the shell with some standard descriptors
// closed, as "dizivav FRE <&- >&-" would.
std::unique_ptr<PtySession> runWithClosed(const ScratchTree &tree,
                                          const std::string &redirections) {
  return tree.start({"/bin/sh", "-c", "exec \"$0\" FRE " + redirections,
                     ScratchTree::program()});
}

struct ClosedCase {
  std::string redirections;
  bool languageDirectory; // without it, the run ends with an error report
  int status;
};

void PrintTo(const ClosedCase &c, std::ostream *out) { *out << c.redirections; }

class ClosedStandardStreams : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardStreams, NeverLetAMessageIntoADataFile) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  if (GetParam().languageDirectory)
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});

  auto term = runWithClosed(tree, GetParam().redirections);
  ASSERT_EQ(term->waitForExit(), GetParam().status) << term->dump();

  std::vector<Replacement> replacements{{13, textRecord('X', "Welcome")}};
  if (GetParam().languageDirectory)
    replacements.push_back({12, textRecord('1', SECVIO)});
  EXPECT_TRUE(
      sameBytes(tree.readFile("VRQTEXT.FRE"), applied(original, replacements)));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_TRUE(temporaryFiles(tree).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosedStandardStreams,
    ::testing::Values(ClosedCase{"<&- >&-", true, 0},
                      ClosedCase{"<&- 2>&-", false, 1},
                      ClosedCase{"<&- >&- 2>&-", false, 1}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Links, AFileOfTheLanguageDirectoryLeadingOutOfTheDriveIsNotPointedAt) {
  ScratchTree tree;
  Outside outside;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"ITEM.4", "x"}});
  std::filesystem::create_symlink(outside.file(),
                                  tree.workDir() / "FRE" / "SECVIO.12");

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_EQ(term->row(5),
            "SECVIO.12   Not processed! (link leads out of the drive)")
      << term->dump();
  EXPECT_TRUE(sameBytes(
      tree.readFile("VRQTEXT.FRE"),
      applied(original, {{4, textRecord('1', "%C:\\VRQ\\GEN\\FRE\\ITEM.4")}})));
  EXPECT_EQ(outside.bytes(), "outside");
}

TEST(Links, ATextFileLeadingOutOfTheDriveIsRefusedByName) {
  ScratchTree tree;
  Outside outside;
  std::filesystem::create_symlink(outside.file(),
                                  tree.workDir() / "VRQTEXT.FRE");
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});

  auto term = tree.run({"FRE"});
  EXPECT_EQ(term->waitForExit(), 17) << term->dump();
  EXPECT_GE(rowIndex(*term, "VRQTEXT.FRE: Link leads out of the drive"), 0)
      << term->dump();
  EXPECT_EQ(rowsContaining(*term, "No such file"), 0) << term->dump();
  EXPECT_EQ(outside.bytes(), "outside");
  EXPECT_EQ(outside.names(), std::vector<std::string>{"secret"});
  EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
}

TEST(Links, ABackupNameLeadingOutOfTheDriveIsReplacedNeverFollowed) {
  ScratchTree tree;
  Outside outside;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});
  std::filesystem::create_symlink(outside.file(),
                                  tree.workDir() / "VRQTEXT.FR$");

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_FALSE(std::filesystem::is_symlink(tree.workDir() / "VRQTEXT.FR$"));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  EXPECT_EQ(outside.bytes(), "outside");
  EXPECT_EQ(outside.names(), std::vector<std::string>{"secret"});
}

TEST(Temporary, ANameTakenByALeftoverOfAnyKindIsPassedOver) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});
  std::filesystem::create_symlink("nowhere", tree.workDir() / "TMP1.$$$");
  std::filesystem::create_directory(tree.workDir() / "tmp2.$$$");

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{13, textRecord('X', "Welcome")},
                                           {12, textRecord('1', SECVIO)}})));
  std::vector<std::string> left = temporaryFiles(tree);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"TMP1.$$$", "tmp2.$$$"}));
  EXPECT_TRUE(std::filesystem::is_symlink(
      std::filesystem::symlink_status(tree.workDir() / "TMP1.$$$")));
}

} // namespace
} // namespace dizivav::e2e
