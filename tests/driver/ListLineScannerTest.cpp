/*
 * Checks that ListLineScanner, fed a line piece by piece, finds the same as functions that see the
 * whole line at once. readWhole computes the expected results; the test then cuts each line in
 * many ways, feeds the pieces in order, calls finish and compares.
 */
#include "driver/ListLineScanner.h"

#include "driver/ListLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dizivav {
namespace {

// What the whole line gives, by the functions that read it whole.
struct WholeLine {
  std::string taken;
  std::size_t length = 0;
  bool looksLikeUtf8 = false;
  std::optional<std::size_t> latin1At;
  // Filled only for UTF-8 lists, while looksLikeUtf8 and latin1At are filled only for DOS ones.
  std::vector<NoDosForm> forms;
  std::optional<std::size_t> control;
};

WholeLine readWhole(const std::string &line, ListEncoding encoding) {
  WholeLine whole;
  // For UTF-8 the conversion result replaces this copy, so the length and positions below count
  // DOS characters, not bytes of the list file.
  std::string dos = line;
  if (encoding == ListEncoding::Utf8)
    whole.forms = noDosForms(line, dos);
  std::string_view untilZero = std::string_view(dos).substr(0, dos.find('\0'));
  whole.length = untilZero.size();
  std::string_view taken = asARunReads(dos);
  // Only the first control byte from the attribute on counts. The separator before the text is
  // exempt, and the search runs before the text is cut to LIST_LINE_READ.
  for (std::size_t i = ATTRIBUTE_POSITION; i < taken.size(); ++i) {
    auto byte = static_cast<unsigned char>(taken[i]);
    if (i != TEXT_POSITION - 1 && (byte < 0x20 || byte == 0x7F)) {
      whole.control = i;
      break;
    }
  }
  whole.taken = std::string(taken.substr(0, LIST_LINE_READ));
  if (encoding == ListEncoding::Dos) {
    whole.looksLikeUtf8 = looksLikeUtf8(line);
    whole.latin1At = latin1Letter(line);
  }
  return whole;
}

// A line fed in pieces of random sizes gives what the whole line gives,
// whatever the pieces cut: UTF-8 sequences, a Latin-1 letter and its
// neighbour, the 119th character, a zero byte.
TEST(ListLineScanner, PiecesGiveWhatTheWholeLineGives) {
  std::string letters = std::string(60, 'x') + "caf\xC3\xA9 \xE2\x82\xAC";
  // Lines with a zero byte inside are built with an explicit length, since a plain literal would
  // end at the zero.
  std::vector<std::string> lines = {
      "",
      "12",
      "0012X Bienvenue",
      "0012X caf\xC3\xA9 cr\xC3\xA8me \xE6\x97\xA5 et \xE2\x82\xAC",
      "0012X caf\xE9 cr\xE8me",
      "0012X " + std::string(130, 'y') + " caf\xE9",
      "0012X " + std::string(200, 'y') + "\xC3\xA9" + std::string(50, 'z'),
      "0012X \xE2\x82\xAC" + letters + letters + "\x01y" + letters,
      "0012X abc\tdef\x7F",
      "0012X " + std::string(140, 'q') + "\x02",
      std::string("0012X ab\0cd\x01", 12) + std::string(150, 'r'),
      "0012X " + std::string(120, 'r') + std::string("\0\x01", 2) + "s",
      "0012X \xC3\x28 \xF0\x9F\x98\x80 \xED\xA0\x80 \xC3",
  };
  // A fixed seed gives the same cuts in every run, so a failure can be repeated.
  std::mt19937 random(29);
  for (ListEncoding encoding : {ListEncoding::Dos, ListEncoding::Utf8})
    for (const std::string &line : lines)
      for (int split = 0; split < 20; ++split) {
        SCOPED_TRACE(line + (encoding == ListEncoding::Dos ? " (DOS)" : ""));
        WholeLine whole = readWhole(line, encoding);
        std::vector<NoDosForm> forms;
        std::optional<std::size_t> control;
        ListLineScanner scan(
            encoding, 0, [&](NoDosForm form) { forms.push_back(form); },
            [&](ControlByte found) {
              // The scanner may report one control byte per line at most; a second report fails
              // here.
              EXPECT_FALSE(control);
              control = found.position;
            });
        for (std::size_t at = 0; at < line.size();) {
          // Split 0 feeds the line in one piece, the others in pieces of 1 to 9 bytes. The last
          // size may reach past the end, where substr takes just what is left.
          std::size_t size = split == 0 ? line.size() : random() % 9 + 1;
          scan.feed(std::string_view(line).substr(at, size));
          at += size;
        }
        // A sequence still open at the end, like the lone C3 byte of the last line, can only be
        // judged once the line is known to be over.
        scan.finish();
        EXPECT_EQ(scan.taken(), whole.taken);
        EXPECT_EQ(scan.length(), whole.length);
        EXPECT_EQ(control, whole.control);
        // Stops the test on a mismatch, because the loop indexes both lists by the size of one.
        ASSERT_EQ(forms.size(), whole.forms.size());
        for (std::size_t i = 0; i < forms.size(); ++i) {
          EXPECT_EQ(forms[i].position, whole.forms[i].position);
          EXPECT_EQ(forms[i].bytes, whole.forms[i].bytes);
          EXPECT_EQ(forms[i].character, whole.forms[i].character);
        }
        if (encoding == ListEncoding::Dos) {
          EXPECT_EQ(scan.looksLikeUtf8(), whole.looksLikeUtf8);
          EXPECT_EQ(scan.latin1At(), whole.latin1At);
          if (whole.looksLikeUtf8) {
            std::size_t high = 0;
            // Ends within the line, since one that looks like UTF-8 has a byte of 0x80 or more.
            // For 0012X caf followed by C3 A9 it stops at 9.
            while (static_cast<unsigned char>(line[high]) < 0x80)
              ++high;
            EXPECT_EQ(scan.firstSequenceAt(), high);
          }
        }
      }
}

} // namespace
} // namespace dizivav
