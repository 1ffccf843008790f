#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace dizivav::e2e
