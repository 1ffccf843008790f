#include "driver/ListFileEncoding.h"

#include <gtest/gtest.h>

namespace dizivav {
namespace {

TEST(ListFileEncoding, EveryByteButZeroComesBackFromItsUtf8Form) {
  for (int byte = 1; byte < 256; ++byte) {
    std::string dos(1, static_cast<char>(byte));
    std::string back;
    NoDosForm missing;
    ASSERT_TRUE(dosFromUtf8(utf8FromDos(dos), back, missing)) << byte;
    EXPECT_EQ(back, dos) << byte;
  }
}

TEST(ListFileEncoding, Utf8TextInDosText) {
  struct Case {
    std::string utf8;
    bool converts;
    std::string dos;
    std::string missing; // describeNoDosForm
    std::size_t position;
  } cases[] = {
      {"Bienvenue", true, "Bienvenue", "", 0},
      {"caf\xC3\xA9 \xE2\x96\x91", true, "caf\x82 \xB0", "", 0},
      // Control bytes typed as such stay themselves.
      {"a\tb\x1b", true, "a\tb\x1b", "", 0},
      {"\xE2\x98\xBA", true, "\x01", "", 0},
      {"ab\xE6\x97\xA5", false, "", "U+65E5 \xE6\x97\xA5", 3},
      {"\xC3\xA9\xE2\x82\xAC", false, "", "U+20AC \xE2\x82\xAC", 2},
      {"ab\xC3", false, "", "byte 0xC3", 3},
      {"\xC0\xAF", false, "", "byte 0xC0", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string dos;
    NoDosForm missing;
    ASSERT_EQ(dosFromUtf8(c.utf8, dos, missing), c.converts);
    if (c.converts) {
      EXPECT_EQ(dos, c.dos);
    } else {
      EXPECT_EQ(describeNoDosForm(missing), c.missing);
      EXPECT_EQ(missing.position, c.position);
    }
  }
}

TEST(ListFileEncoding, DosTextThatLooksLikeUtf8) {
  struct Case {
    std::string text;
    bool looks;
  } cases[] = {
      {"0012X caf\xC3\xA9", true},
      {"0012X \xE6\x97\xA5", true},
      {"0012X plain", false},
      {"0012X caf\x82", false},
      // One byte outside any sequence is DOS text.
      {"0012X caf\xC3\xA9 \x82", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(looksLikeUtf8(c.text), c.looks) << c.text;
}

} // namespace
} // namespace dizivav
