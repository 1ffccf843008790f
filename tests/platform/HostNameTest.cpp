// The one rule by which every backend shows a host's names to DOS.

#include "platform/HostName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dizivav {
namespace {

struct NameCase {
  const char *host;               // UTF-8, or bytes that are none
  std::optional<std::string> dos; // empty: no DOS form
};

const NameCase NAMES[] = {
    {"SECVIO.12", "SECVIO.12"},
    {"secvio.12", "secvio.12"}, // upper-casing is DOS's own step
    {"CAFÉ", "CAF\x90"},
    {"café", "caf\x82"},
    {"ÉTÉÉÉÉÉÉ.ÉÉÉ", "\x90T\x90\x90\x90\x90\x90\x90.\x90\x90\x90"},
    {"ñ½αß°", "\xa4\xab\xe0\xe1\xf8"},
    {"\u00a0", "\xff"},        // the last byte of the table
    {"日本.14", std::nullopt}, // no code page 437 form
    {"€", std::nullopt},
    {"x\U0001F600", std::nullopt},  // outside the BMP
    {"\u263a.TXT", std::nullopt},   // only a control byte's glyph
    {"\u2302", std::nullopt},       // only 0x7F's glyph
    {"\xc2\x9b", std::nullopt},     // a C1 control
    {"\xc9LAT1", std::nullopt},     // Latin-1 bytes, no UTF-8
    {"CAF\x90", std::nullopt},      // a DOS byte as a host name
    {"\xc3\x89\xc3", std::nullopt}, // a sequence cut short
    {"\xe0\x80\x80", std::nullopt}, // an overlong form
    {"\xed\xa0\x80", std::nullopt}, // a surrogate
};

TEST(HostName, ADosNameIsEachCharacterAsItsCodePage437Byte) {
  for (const NameCase &c : NAMES) {
    EXPECT_EQ(dosFromHostName(c.host), c.dos) << c.host;
    if (c.dos) { // and the way back: what a DOS program's open reaches
      EXPECT_EQ(hostFromDosName(*c.dos), c.host) << c.host;
    }
  }
}

TEST(HostName, EveryHighByteOfADosNameIsAHostCharacterAndBack) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string dos(1, static_cast<char>(byte));
    std::string host = hostFromDosName(dos);
    EXPECT_GE(host.size(), 2u) << byte;
    EXPECT_EQ(dosFromHostName(host), dos) << byte;
  }
}

TEST(HostName, AnArgumentKeepsItsFormAndMarksWhatHasNone) {
  EXPECT_EQ(dosFromHostArgument("fre"), "fre");
  EXPECT_EQ(dosFromHostArgument("ÉTÉ"), "\x90T\x90");
  EXPECT_EQ(dosFromHostArgument("日本"), "??");
  EXPECT_EQ(dosFromHostArgument("\xc9T\xc9"), "?T?");
  EXPECT_EQ(dosFromHostArgument("a\x1b"
                                "b"),
            "a\x1b"
            "b");
  EXPECT_EQ(dosFromHostArgument(""), "");
}

} // namespace
} // namespace dizivav
