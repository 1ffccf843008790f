#include "driver/ListLineSpelling.h"
#include "recordfile/TextRecord.h"

#include "support/TextFiles.h"

#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::record;

TEST(ListLineSpelling, SpellsEachRecordSoThatApplyingGivesItBack) {
  struct Case {
    std::int64_t number;
    std::string record;
    ListEncoding encoding;
    std::string line; // empty: no line restores the record
    std::string reason;
  } cases[] = {
      {12, record('X', "Welcome"), ListEncoding::Dos, "0012X Welcome", ""},
      // A digit attribute would continue a number that fills positions 1-4.
      {12, record('1', "Welcome"), ListEncoding::Dos, "012 1 Welcome", ""},
      {121, record('1', "Welcome"), ListEncoding::Dos, "121 1 Welcome", ""},
      {999, record('0', ""), ListEncoding::Dos, "999 0", ""},
      {1000, record('X', "Welcome"), ListEncoding::Dos, "1000X Welcome", ""},
      {1000, record('1', "Welcome"), ListEncoding::Dos, "",
       "its attribute byte is the digit 1, which would continue its four-digit "
       "number"},
      {10000, record('X', "Welcome"), ListEncoding::Dos, "",
       "its number has five digits, the fifth of which would stand where the "
       "attribute byte goes"},
      // Trailing blanks are the padding that applying restores; leading and
      // inner ones are text.
      {12, record(' ', "  two  words"), ListEncoding::Dos, "0012    two  words",
       ""},
      {12, record('X', ""), ListEncoding::Dos, "0012X", ""},
      {12, record('X', std::string(79, 'w')), ListEncoding::Dos,
       "0012X " + std::string(79, 'w'), ""},
      {12, record('%', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12"), ListEncoding::Dos,
       "0012% %C:\\VRQ\\GEN\\FRE\\SECVIO.12", ""},
      // DOS text keeps every other byte as it is, control bytes included.
      {12, record('\x82', "caf\x82\t\x1b"), ListEncoding::Dos,
       "0012\x82 caf\x82\t\x1b", ""},
      {12, record('X', "a\rb"), ListEncoding::Dos, "",
       "its text holds the byte 0x0D at position 2, which a list line cannot "
       "carry"},
      {12, record('X', "a\nb"), ListEncoding::Dos, "",
       "its text holds the byte 0x0A at position 2, which a list line cannot "
       "carry"},
      {12, record('X', "a\x1a"), ListEncoding::Dos, "",
       "its text holds the byte 0x1A at position 2, which a list line cannot "
       "carry"},
      {12, record('X', std::string("a\0b", 3)), ListEncoding::Dos, "",
       "its text holds the byte 0x00 at position 2, which a list line cannot "
       "carry"},
      {12, record('X', std::string("ab\0\0 \0", 6)), ListEncoding::Dos, "",
       "its text is padded with zero bytes, where applying a line pads with "
       "blanks"},
      {12, record('\n', "Welcome"), ListEncoding::Dos, "",
       "its attribute byte 0x0A cannot stand in a list line"},
      // In UTF-8 every byte but the zero byte has a glyph of its own.
      {12, record('X', "caf\x82"), ListEncoding::Utf8, "0012X caf\xC3\xA9", ""},
      {12, record('\n', "a\rb\x1a"), ListEncoding::Utf8,
       "0012\xE2\x97\x99 a\xE2\x99\xAA"
       "b\xE2\x86\x92",
       ""},
      // A line feed still cuts the text where applying sets it.
      {12, record('X', "a\nb"), ListEncoding::Utf8, "",
       "its text holds the byte 0x0A at position 2, which a list line cannot "
       "carry"},
      {12, record('X', std::string("a\0", 2)), ListEncoding::Utf8, "",
       "its text is padded with zero bytes, where applying a line pads with "
       "blanks"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line + c.reason);
    ListLineSpelling spelling = spellListLine(c.number, c.record, c.encoding);
    EXPECT_EQ(spelling.line, c.line);
    EXPECT_EQ(spelling.reason, c.reason);
  }
}

} // namespace
} // namespace dizivav
