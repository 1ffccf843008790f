// Which lines bound for a terminal without cursor addressing may go unsent
// while it is behind: whole lines, never the one under way, none of the
// rows the screen ends with, and none of a byte whose effect could reach
// past its own row.

#include "platform/UnseenLines.h"

#include <gtest/gtest.h>

#include <string>

namespace dizivav {
namespace {

// One row of the table below: text and rows go through cut(), and the result must equal sent byte
// for byte.
struct Case {
  const char *what;
  std::string text;
  // Zero stands for a height not known, and then nothing may be cut.
  std::size_t rows;
  std::string sent; // text with the lines cut out and their bells in place
};

// Both ends count, so lines("L", 1, 3) is L1, L2 and L3, each with its CR LF; a from above to
// gives an empty string.
std::string lines(const std::string &prefix, int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n)
    text += prefix + std::to_string(n) + "\r\n";
  return text;
}

// Builds what the terminal would get: the text before begin, one bell for each counted, then the
// text from end on. In the bells case begin is 3, end 17 and bells 2, so L1 to L3 give way to two
// bells.
std::string cut(const std::string &text, std::size_t rows) {
  UnseenLines unseen = unseenLines(text, rows);
  if (unseen.empty())
    return text;
  // An end equal to the size is fine, but substr throws for a start beyond it; EXPECT_LE reports
  // the bad value before that happens.
  EXPECT_LE(unseen.end, text.size());
  return text.substr(0, unseen.begin) + std::string(unseen.bells, '\a') +
         text.substr(unseen.end);
}

TEST(UnseenLines, CutsOnlyWholeLinesNoScreenCouldStillShow) {
  // Moves the cursor up two rows, so what follows it lands outside its own row.
  const std::string esc = "\x1b[2A";
  // The rows are counted back from the last ended line, and an unfinished tail is kept besides:
  // with rows 2, L5, L6 and "tail" all stay. A line that can't be cut holds back all before it
  // too, so the cut starts after it. "\x9B" and "2A" are separate literals because a hex escape
  // would swallow the digits after it.
  const Case cases[] = {
      {"the line under way stays, and rows lines",
       "under way\r\n" + lines("L", 1, 9), 3,
       "under way\r\n" + lines("L", 7, 9)},
      {"a last line without its end is one more",
       "w\r\n" + lines("L", 1, 6) + "tail", 2,
       "w\r\n" + lines("L", 5, 6) + "tail"},
      {"no more than rows lines after the first", "w\r\n" + lines("L", 1, 3), 3,
       "w\r\n" + lines("L", 1, 3)},
      {"one more than that", "w\r\n" + lines("L", 1, 4), 3,
       "w\r\n" + lines("L", 2, 4)},
      {"no line end at all", "a line cut short by a full queue", 1,
       "a line cut short by a full queue"},
      {"the first line end only ends the line under way",
       "partial" + lines("L", 1, 5), 2, "partialL1\r\n" + lines("L", 4, 5)},
      {"a line feed whose carriage return is on its way",
       "\n" + lines("L", 1, 6), 2, "\nL1\r\n" + lines("L", 5, 6)},
      {"no rows known", "w\r\n" + lines("L", 1, 9), 0,
       "w\r\n" + lines("L", 1, 9)},
      {"bells of cut lines are sent in their place",
       "w\r\nL1\a\r\n\aL2\r\n" + lines("L", 3, 5) + "\a", 2,
       "w\r\n\a\a" + lines("L", 4, 5) + "\a"},
      {"a lone carriage return stays on its row",
       "w\r\n50%\r100%\r\n" + lines("L", 1, 3), 2, "w\r\n" + lines("L", 2, 3)},
      {"a lone line feed is a row of its own",
       "w\r\nL1\nL2\r\n" + lines("L", 3, 8), 2,
       "w\r\nL1\nL2\r\n" + lines("L", 7, 8)},
      {"an escape sequence is never cut, nor the line it ends",
       "w\r\n" + lines("L", 1, 3) + esc + "X\r\n" + lines("M", 1, 5), 2,
       "w\r\n" + lines("L", 1, 3) + esc + "X\r\n" + lines("M", 4, 5)},
      {"nor cut around when it is among the last rows",
       "w\r\n" + lines("L", 1, 6) + esc + "X\r\nM1\r\n", 2,
       "w\r\n" + lines("L", 1, 6) + esc + "X\r\nM1\r\n"},
      {"a tab's width is the terminal's", "w\r\n\tL1\r\n" + lines("L", 2, 4), 1,
       "w\r\n\tL1\r\n" + lines("L", 4, 4)},
      {"whole UTF-8 characters are text",
       "w\r\n\xC3\xA9t\xC3\xA9\r\n\xE2\x96\x88\xF0\x9F\x98\x80\r\n" +
           lines("L", 1, 2),
       2, "w\r\n" + lines("L", 1, 2)},
      {"a stray continuation byte is not", "w\r\nx\x80y\r\n" + lines("L", 1, 5),
       2, "w\r\nx\x80y\r\n" + lines("L", 4, 5)},
      {"nor an overlong form", "w\r\n\xC0\xAF\r\n" + lines("L", 1, 5), 2,
       "w\r\n\xC0\xAF\r\n" + lines("L", 4, 5)},
      {"nor a C1 control in UTF-8",
       "w\r\n\xC2\x9B"
       "2A\r\n" +
           lines("L", 1, 5),
       2,
       "w\r\n\xC2\x9B"
       "2A\r\n" +
           lines("L", 4, 5)},
      {"a character the queue has only begun to take is the last line's",
       "w\r\n" + lines("L", 1, 5) + "\xE2\x96", 2,
       "w\r\n" + lines("L", 4, 5) + "\xE2\x96"},
  };
  // EXPECT_EQ lets the remaining cases run after a failure, and what names the one that failed.
  for (const Case &c : cases)
    EXPECT_EQ(cut(c.text, c.rows), c.sent) << c.what;
}

} // namespace
} // namespace dizivav
