#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace dizivav::e2e {
namespace {

// The road of one replacement: SECVIO.12 in C:\VRQ\GEN\FRE turns record 12
// into a reference to it, and no other byte of the text file moves.
TEST(DirectoryPass, ReplacesTheNamedRecordsTextAndNoOtherByte) {
  ScratchTree tree;
  std::string original = textRecords(616);
  // An attribute byte of its own, to show that it stays.
  original[12 * RECORD_BYTES] = '7';
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"},
                                {"README.TXT", "A lire\r\n"}});

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  // Name order: README.TXT comes first.
  EXPECT_EQ(term->row(3), "Processing data file in directory C:\\VRQ\\GEN\\FRE")
      << term->dump();
  EXPECT_EQ(term->row(4), "README.TXT   Not processed! (extension not valid)")
      << term->dump();
  EXPECT_EQ(term->row(5), "SECVIO.12   Record number #12") << term->dump();

  // The attribute byte, the reference, spaces up to the 80th byte.
  std::string reference = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";
  std::string record12 =
      "7" + reference + std::string(79 - reference.size(), ' ');
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{12, record12}})));
}

// A tree in a folder of 8.3 names right below /tmp, where a run without a
// drive setting finds itself on C: = "/", removed at the end.
class UnmappedTree : public ScratchFiles {
public:
  UnmappedTree() : ScratchFiles(makeWork()) {}
  ~UnmappedTree() {
    std::filesystem::remove_all(workDir().parent_path().parent_path());
  }
  UnmappedTree(const UnmappedTree &) = delete;
  UnmappedTree &operator=(const UnmappedTree &) = delete;
  // "C:\TMP\DZ...", as a reference names the tree.
  std::string dosRoot() const {
    std::string name = workDir().parent_path().parent_path().filename();
    for (char &c : name)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "C:\\TMP\\" + name;
  }

private:
  static std::filesystem::path makeWork() {
    std::string pattern = "/tmp/DZXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    std::filesystem::path work = std::filesystem::path(pattern) / "VRQ" / "GEN";
    std::filesystem::create_directories(work);
    return work;
  }
};

// With no drive setting C: stands for "/" only by a guess: the run says so,
// once, on the standard error, with how to set another, and writes its
// references from there; --check and --diff, which show them, say it too.
TEST(DirectoryPass, FromAGuessedDriveSaysWhatTheDriveIs) {
  const std::string told =
      "dizivav: DIZIVAV_DRIVE_C is not set, so C: is the host directory /; "
      "set it to the directory the host program knows as C:";
  UnmappedTree tree;
  std::string original = textRecords(20);
  tree.writeFile("VRQTEXT.FRE", original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});

  PtySession run({ScratchTree::program(), "FRE"}, tree.workDir(), {},
                 ScreenSize{25, 200});
  ASSERT_EQ(run.waitForExit(), 0) << run.dump();
  EXPECT_EQ(rowsContaining(run, told), 1) << run.dump();
  std::string reference = "%" + tree.dosRoot() + "\\VRQ\\GEN\\FRE\\SECVIO.12";
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"),
                        applied(original, {{12, textRecord('1', reference)}})));

  for (const char *command : {"--check", "--diff"}) {
    SCOPED_TRACE(command);
    PtySession shown(
        {"/bin/sh", "-c",
         "exec \"$0\" " + std::string(command) + " FRE >out.txt 2>err.txt",
         ScratchTree::program()},
        tree.workDir());
    shown.waitForExit();
    EXPECT_EQ(tree.readFile("err.txt"), told + "\n");
    // The report stays the command's data alone.
    EXPECT_EQ(tree.readFile("out.txt").find("DIZIVAV_DRIVE_C"),
              std::string::npos);
  }
}

} // namespace
} // namespace dizivav::e2e
