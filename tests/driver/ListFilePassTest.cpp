#include "driver/LeftoverMessages.h"
#include "driver/Passes.h"

#include "support/Run.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::device;
using support::statusOf;
using support::STILL_RUNNING;
using support::textFile;

constexpr int RECORDS = 200;

std::string record(char attribute, std::string_view text) {
  std::string bytes(RECORD_SIZE, ' ');
  bytes[0] = attribute;
  bytes.replace(1, text.size(), text);
  return bytes;
}

// The text file after the records given have been replaced.
std::string
textFileWith(std::initializer_list<std::pair<int, std::string>> replaced) {
  std::string bytes = textFile(RECORDS);
  for (const auto &[n, image] : replaced)
    bytes.replace(n * RECORD_SIZE, RECORD_SIZE, image);
  return bytes;
}

class ListFilePassTest : public ::testing::Test {
protected:
  void SetUp() override { fake.addFile("VRQTEXT.FRE", textFile(RECORDS)); }

  int apply(std::string_view listFile) {
    fake.addFile("VRQLST.FRE", listFile);
    return statusOf([&] {
      TextRecordFile records(fake.platform(), "FRE");
      applyListFile(fake.platform(), records, "VRQLST.FRE");
    });
  }

  std::string text() const { return fake.fileBytes("VRQTEXT.FRE"); }

  FakePlatform fake;
};

TEST_F(ListFilePassTest, EachLineSetsItsRecordsAttributeAndText) {
  struct Case {
    std::string listFile;
    int record;
    char attribute;
    std::string text;
  } cases[] = {
      {"0012X Welcome\n", 12, 'X', "Welcome"},
      {"  12X Welcome\n", 12, 'X', "Welcome"},
      {"00121 Welcome\n", 121, '1', "Welcome"},
      {"0012X Welcome\r\n", 12, 'X', "Welcome"},
      {"0012X \n", 12, 'X', ""},
      {"0012X\n", 12, 'X', ""},
      {"0012X", 12, 'X', ""},
      {"0012X " + std::string(100, 't') + "\n", 12, 'X', std::string(79, 't')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.listFile);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(RECORDS));
    world.addFile("VRQLST.FRE", c.listFile);
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyListFile(world.platform(), records, "VRQLST.FRE");
              }),
              STILL_RUNNING);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"),
              textFileWith({{c.record, record(c.attribute, c.text)}}));
  }
}

TEST_F(ListFilePassTest, ShowsEachLineOnOneRowAndLeavesItEmpty) {
  fake.setCursor(1, 5);
  fake.addFile("VRQLST.FRE", "0001A First\n0002B Second\n0003C Third\n");
  TextRecordFile records(fake.platform(), "FRE");
  applyListFile(fake.platform(), records, "VRQLST.FRE");

  EXPECT_EQ(fake.screen(), std::string(FakePlatform::ROWS, '\n'));
  EXPECT_EQ(fake.cursorRow(), 5);
  EXPECT_EQ(fake.cursorColumn(), 1);
  EXPECT_EQ(fake.output(), "");
  EXPECT_EQ(text(), textFileWith({{1, record('A', "First")},
                                  {2, record('B', "Second")},
                                  {3, record('C', "Third")}}));
}

// The pieces of a line longer than one read are not lines: only the first
// is applied, and it is what the progress row shows.
TEST_F(ListFilePassTest, ALongLineIsOneLineOfItsFirstPiece) {
  std::string first = "0003A " + std::string(113, 'a');
  ASSERT_EQ(first.size(), 119u);
  struct Case {
    std::string listFile;
    std::vector<std::pair<int, std::string>> replaced;
  } cases[] = {
      // A second piece that looks like a line of its own.
      {first + "0009Z INJECTED\n0004B next\n",
       {{3, record('A', std::string(79, 'a'))}, {4, record('B', "next")}}},
      // Exactly one read long: the line feed alone is no line of record 0.
      {first + "\n0004B next\n",
       {{3, record('A', std::string(79, 'a'))}, {4, record('B', "next")}}},
      // Three pieces, the last without a line feed.
      {first + std::string(119, 'b') + "0009Z tail",
       {{3, record('A', std::string(79, 'a'))}}},
      // Ends exactly after the first piece.
      {first, {{3, record('A', std::string(79, 'a'))}}},
      // A zero byte in the first piece ends its text, not the piece.
      {"0003A " + std::string(50, 'a') + '\0' + std::string(62, 'b') +
           "0009Z INJECTED\n0004B next\n",
       {{3, record('A', std::string(50, 'a'))}, {4, record('B', "next")}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.listFile);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(RECORDS));
    world.addFile("VRQLST.FRE", c.listFile);
    world.setCursor(1, 5);
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyListFile(world.platform(), records, "VRQLST.FRE");
              }),
              STILL_RUNNING)
        << world.output();
    std::string expected = textFile(RECORDS);
    for (const auto &[n, image] : c.replaced)
      expected.replace(n * RECORD_SIZE, RECORD_SIZE, image);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), expected);
  }
}

TEST_F(ListFilePassTest, TheProgressRowShowsTheFirstPieceOfALongLine) {
  // A record number beyond the count stops the run with the line shown.
  std::string first = "0300A " + std::string(113, 'a');
  EXPECT_EQ(apply(first + "0009Z INJECTED\n"), 1);
  EXPECT_EQ(fake.screenRow(1), first.substr(0, 80));
  EXPECT_EQ(fake.screenRow(2).substr(0, 39), first.substr(80));
  EXPECT_EQ(fake.screen().find("INJECTED"), std::string::npos);
  EXPECT_EQ(text(), textFile(RECORDS));
}

TEST_F(ListFilePassTest, RecordZeroEndsTheRunAfterEarlierLines) {
  for (std::string bad : {"\n", "ABCDX text\n", "0000X text\n"}) {
    SCOPED_TRACE(bad);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(RECORDS));
    world.addFile("VRQLST.FRE", "0012X Welcome\n" + bad + "0013Y Never\n");
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyListFile(world.platform(), records, "VRQLST.FRE");
              }),
              1);
    EXPECT_EQ(world.output(),
              device("\nInvalid record specified!  You cannot use record "
                     "number 0"));
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"),
              textFileWith({{12, record('X', "Welcome")}}));
  }
}

TEST_F(ListFilePassTest, LineTooShortForItsAttributeEndsTheRunUnchanged) {
  for (std::string line : {"0012\n", "12X\n", "0012"}) {
    SCOPED_TRACE(line);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(RECORDS));
    world.addFile("VRQLST.FRE", line);
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyListFile(world.platform(), records, "VRQLST.FRE");
              }),
              1);
    std::string shown = line.substr(0, line.find('\n'));
    EXPECT_EQ(
        world.output(),
        device("\nList line too short to hold an attribute byte: " + shown));
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
  }
}

TEST_F(ListFilePassTest, BadRecordLeavesTheLineShownAsData) {
  fake.setCursor(1, 5);
  EXPECT_EQ(apply("0999X %s%d\n"), 1);
  EXPECT_EQ(fake.screenRow(5), "0999X %s%d");
  EXPECT_EQ(fake.output(),
            device("\nCannot retrieve record #999.  There are only 200 "
                   "records!!!"));
}

TEST_F(ListFilePassTest, EmptyListFileAppliesNothing) {
  EXPECT_EQ(apply(""), STILL_RUNNING);
  EXPECT_EQ(text(), textFile(RECORDS));
  EXPECT_EQ(fake.output(), "");
}

// A line gives all 80 bytes of its record, which is written unread.
TEST_F(ListFilePassTest, WritesEachRecordWithoutReadingIt) {
  EXPECT_EQ(apply("0012X Welcome\n0013Y Bonjour\n"), STILL_RUNNING);
  EXPECT_EQ(text(), textFileWith({{12, record('X', "Welcome")},
                                  {13, record('Y', "Bonjour")}}));
  for (const std::string &operation : fake.operations())
    EXPECT_FALSE(operation.starts_with("read VRQTEXT.FRE")) << operation;
}

TEST_F(ListFilePassTest, LeavesNoTemporaryFileAndSparesOthers) {
  fake.addFile("TMP1.$$$", "another run's");
  EXPECT_EQ(apply("0012X Welcome\n"), STILL_RUNNING);
  EXPECT_FALSE(fake.hasFile("TMP2.$$$"));
  EXPECT_EQ(fake.fileBytes("TMP1.$$$"), "another run's");
  EXPECT_EQ(fake.openCount(), 0);
}

TEST_F(ListFilePassTest, AReadErrorIsToldNotTakenForTheEnd) {
  // Lines are read a block at a time: the second block's read fails.
  std::string list;
  while (list.size() < 4096)
    list += "0012X Douze\n";
  list += "0013Y Treize\n0014Z Quatorze\n";
  FakePlatform dry;
  dry.addFile("VRQTEXT.FRE", textFile(RECORDS));
  dry.addFile("VRQLST.FRE", list);
  statusOf([&] {
    TextRecordFile records(dry.platform(), "FRE");
    applyListFile(dry.platform(), records, "VRQLST.FRE");
  });
  const auto &log = dry.operations();
  int listReads = 0;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("read VRQLST.FRE ", 0) == 0 && ++listReads == 2)
      fake.failAt(static_cast<int>(i) + 1);
  ASSERT_EQ(listReads, 3) << "two blocks and the end";
  EXPECT_EQ(apply(list), 1);
  EXPECT_EQ(fake.output(),
            device("\r\nError encountered reading data from VRQLST.FRE"));
  EXPECT_EQ(text(), textFileWith({{12, record('X', "Douze")}}));
}

TEST_F(ListFilePassTest, ATemporaryThatCannotBeDeletedIsTold) {
  // A passing fault is ridden out by a second try.
  fake.failOperation("remove", 1);
  EXPECT_EQ(apply("0012X Douze\n"), STILL_RUNNING);
  EXPECT_FALSE(fake.hasFile("TMP1.$$$"));

  FakePlatform world;
  world.addFile("VRQTEXT.FRE", textFile(RECORDS));
  world.addFile("VRQLST.FRE", "0012X Douze\n");
  world.failOperation("remove", 1, 29, 2);
  tellLeftoversOn(world);
  EXPECT_EQ(statusOf([&] {
              TextRecordFile records(world.platform(), "FRE");
              applyListFile(world.platform(), records, "VRQLST.FRE");
            }),
            1);
  EXPECT_EQ(world.output(), device("\r\nError encountered deleting TMP1.$$$"));
  EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
}

// The new copy of a file that the end of the run cannot delete is told by
// the name of the file it was for (the pass above tells a temporary).
TEST(LeftoverMessages, ANewCopyLeftBehindIsToldByItsFilesName) {
  FakePlatform world;
  world.addFile("VRQTEXT.FRE", "text");
  Platform platform = world.platform();
  File model = platform.files.openSharedRead("VRQTEXT.FRE");
  Replacement replacement =
      platform.files.createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(replacement);
  replacement.enrol(world.endOfRun(), "VRQTEXT.FR$");
  world.failOperation("discardReplacement", 1);
  tellLeftoversOn(world);
  EXPECT_EQ(statusOf([&] { world.endProgram(1); }), 1);
  EXPECT_EQ(world.output(),
            device("\r\nError encountered deleting the new copy of "
                   "VRQTEXT.FR$"));
}

} // namespace
} // namespace dizivav
