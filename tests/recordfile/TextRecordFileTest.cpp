#include "recordfile/TextRecordFile.h"

#include "support/Run.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::device;
using support::recordImage;
using support::statusOf;
using support::STILL_RUNNING;
using support::textFile;
using ::testing::HasSubstr;
using ::testing::Not;

std::string busyMessage(int seconds) {
  return device("\nVRQTEXT.FRE is busy.  Abort in " + std::to_string(seconds) +
                " seconds. <ESC> ABORTS");
}

class TextRecordFileTest : public ::testing::Test {
protected:
  void SetUp() override { fake.addFile("VRQTEXT.FRE", textFile(616)); }

  // Builds the record file and runs body on it; the status it ended with.
  int run(const std::function<void(TextRecordFile &)> &body = {}) {
    return statusOf([&] {
      TextRecordFile records(fake.platform(), "FRE");
      if (body)
        body(records);
    });
  }

  FakePlatform fake;
};

TEST_F(TextRecordFileTest, OpensExclusivelyAndCountsWholeRecords) {
  struct Case {
    std::size_t length;
    std::uint32_t count;
  } cases[] = {{0, 0}, {79, 0}, {80, 1}, {616 * 80 + 5, 616}, {49280, 616}};
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", std::string(c.length, 'x'));
    TextRecordFile records(world.platform(), "FRE");
    EXPECT_EQ(records.recordCount(), c.count) << c.length;
    EXPECT_EQ(records.name(), "VRQTEXT.FRE");
    EXPECT_FALSE(world.openSharedRead("VRQTEXT.FRE"));
    EXPECT_EQ(world.lastError(), DOS_ACCESS_DENIED);
  }
}

TEST_F(TextRecordFileTest, DefaultLanguageKeepsTheTrailingDot) {
  FakePlatform world;
  world.addFile("VRQTEXT", textFile(3));
  TextRecordFile records(world.platform(), "");
  EXPECT_EQ(records.name(), "VRQTEXT.");
  EXPECT_EQ(records.recordCount(), 3u);
}

TEST_F(TextRecordFileTest, WaitsWhileBusyThenOpens) {
  fake.hold("VRQTEXT.FRE", FakePlatform::Hold::Exclusive, 3);
  EXPECT_EQ(run(), STILL_RUNNING);
  EXPECT_EQ(fake.output(), busyMessage(30) + busyMessage(29) + busyMessage(28));
  EXPECT_EQ(fake.seconds(), 3);
}

TEST_F(TextRecordFileTest, AnotherKeyIsSwallowed) {
  fake.hold("VRQTEXT.FRE", FakePlatform::Hold::Shared, 2);
  fake.pressKey('x', 1);
  EXPECT_EQ(run(), STILL_RUNNING);
  EXPECT_EQ(fake.output(), busyMessage(30) + busyMessage(29));
  EXPECT_FALSE(fake.keyWaiting());
}

TEST_F(TextRecordFileTest, EscAbortsTheCountdown) {
  fake.hold("VRQTEXT.FRE", FakePlatform::Hold::Exclusive);
  fake.pressKey(27, 2);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(fake.output(), busyMessage(30) + busyMessage(29) +
                               device("\nProcess aborted!\a"
                                      "\nAttempted to open VRQTEXT.FRE"));
  EXPECT_EQ(fake.errors(), "\nRead error: : Permission denied\n");
}

TEST_F(TextRecordFileTest, GivesUpAfterThirtySecondsAndThirtyOneOpens) {
  fake.hold("VRQTEXT.FRE", FakePlatform::Hold::Exclusive);
  EXPECT_EQ(run(), 1);
  std::string expected;
  for (int s = 30; s >= 1; --s)
    expected += busyMessage(s);
  EXPECT_EQ(fake.output(),
            expected + device("\nAttempted to open VRQTEXT.FRE"));
  EXPECT_EQ(fake.operations().size(), 31u);
}

TEST_F(TextRecordFileTest, OtherOpenFailuresEndAtOnce) {
  struct Case {
    int error;
    const char *description;
  } cases[] = {{2, "No such file or directory"}, {4, "Too many open files"}};
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(4));
    world.failAt(1, c.error, false, 2);
    EXPECT_EQ(statusOf([&] { TextRecordFile r(world.platform(), "FRE"); }), 1);
    EXPECT_EQ(world.output(), device("\nAttempted to open VRQTEXT.FRE"));
    EXPECT_EQ(world.errors(),
              std::string("\nRead error: : ") + c.description + "\n");
  }
}

TEST_F(TextRecordFileTest, RefusesRecordsOutsideTheFile) {
  struct Case {
    std::int64_t n;
    const char *message;
  } cases[] = {
      {617, "\nCannot retrieve record #617.  There are only 616 records!!!"},
      // Record 616 would lie just past the end and grow the file.
      {616, "\nCannot retrieve record #616.  There are only 616 records!!!"},
      {-5, "\nCannot retrieve record #-5.  There are only 616 records!!!"},
      // Never wrapped onto record 4464.
      {70000,
       "\nCannot retrieve record #70000.  There are only 616 records!!!"},
      {0, "\nInvalid record specified!  You cannot use record number 0"},
  };
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(616));
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                records.readRecord(c.n);
              }),
              1);
    EXPECT_EQ(world.output(), device(c.message)) << c.n;
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(616));
  }
}

TEST_F(TextRecordFileTest, ShowsTheTrueCountOfAVeryLargeFile) {
  FakePlatform world;
  world.addFile("VRQTEXT.FRE", std::string(70000 * 80, ' '));
  EXPECT_EQ(statusOf([&] {
              TextRecordFile records(world.platform(), "FRE");
              records.readRecord(-1);
            }),
            1);
  EXPECT_THAT(world.output(), HasSubstr("There are only 70000 records!!!"));
}

// A record that the file holds but a 16-bit number cannot name is refused
// for what is wrong with it, not for a count that would contradict it.
TEST_F(TextRecordFileTest, RefusesANumberBeyondTheLargestForWhatItIs) {
  for (std::int64_t n : {32768, 40000, 69999}) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", std::string(70000 * 80, ' '));
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                records.readRecord(n);
              }),
              1);
    EXPECT_EQ(world.output(),
              device("\nCannot retrieve record #" + std::to_string(n) +
                     ".  The largest record number is 32767!!!"));
  }
}

TEST_F(TextRecordFileTest, IoFailuresEndTheRun) {
  // The operations of a build and one replacement: open, length, then
  // seek, read, seek, write.
  struct Case {
    int operation;
    const char *message;
  } cases[] = {
      {2, "\nError encountered reading data from VRQTEXT.FRE"},
      {3, "\nError encountered trying to seek record #12at byte offset 960"},
      {4, "\nError encountered reading data from VRQTEXT.FRE"},
      {5, "\nError encountered trying to seek record #12at byte offset 960"},
      {6, "\nError encountered write data to VRQTEXT.FRE"},
  };
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(616));
    world.failAt(c.operation);
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                records.readRecord(12);
                records.setText("Changed");
                records.writeRecord();
              }),
              1);
    EXPECT_EQ(world.output(), device(c.message)) << c.operation;
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(616));
  }
}

TEST_F(TextRecordFileTest, ShortTransfersStillMoveWholeRecords) {
  for (int operation : {4, 6}) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(20));
    world.failAt(operation, 0, true);
    TextRecordFile records(world.platform(), "FRE");
    records.readRecord(12);
    EXPECT_EQ(records.text(), recordImage(12).substr(1));
    records.setText("Changed");
    records.writeRecord();
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE").substr(960, 80),
              "1Changed" + std::string(72, ' '));
  }
}

TEST_F(TextRecordFileTest, ReplacesExactlyTheBytesOfOneRecord) {
  std::string before = textFile(616);
  EXPECT_EQ(run([](TextRecordFile &records) {
              records.readRecord(12);
              records.setText("Bonjour");
              records.writeRecord();
            }),
            STILL_RUNNING);
  std::string after = fake.fileBytes("VRQTEXT.FRE");
  std::string expected = before;
  expected.replace(960, 80, "1Bonjour" + std::string(72, ' '));
  EXPECT_EQ(after, expected);
}

TEST_F(TextRecordFileTest, ReachesRecordsPastTheFirstSixteenBits) {
  FakePlatform world;
  world.addFile("VRQTEXT.FRE", textFile(1001));
  TextRecordFile records(world.platform(), "FRE");
  records.readRecord(1000);
  EXPECT_EQ(records.text(), recordImage(1000).substr(1));
  records.setAttribute('7');
  records.writeRecord();
  EXPECT_EQ(world.fileBytes("VRQTEXT.FRE")[80000], '7');
  EXPECT_EQ(world.fileBytes("VRQTEXT.FRE").size(), 1001u * 80);
}

// The mark goes on before the first change and comes off only once every
// change is on stable storage and the file is closed.
TEST_F(TextRecordFileTest, AGuardedFileIsMarkedFromItsFirstWriteToItsFinish) {
  bool markedAtWrite = false;
  fake.observeWrites([&](const std::string &, std::int64_t, std::size_t) {
    markedAtWrite = fake.hasMark("VRQTEXT.FRE");
  });
  EXPECT_EQ(run([&](TextRecordFile &records) {
              records.guardChanges("VRQTEXT.FR$");
              records.readRecord(12);
              EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
              records.setText("Changed");
              records.writeRecord();
              records.writeRecord();
              EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));
              records.finish();
              EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
              EXPECT_EQ(fake.openCount(), 0);
            }),
            STILL_RUNNING);
  fake.observeWrites({});
  EXPECT_TRUE(markedAtWrite);
  std::vector<std::string> order;
  for (const std::string &op : fake.operations())
    if (op.starts_with("placeMark") || op.starts_with("sync") ||
        op.starts_with("close") || op.starts_with("removeMark"))
      order.push_back(op.substr(0, op.find(' ')));
  EXPECT_EQ(order, (std::vector<std::string>{"placeMark", "sync", "close",
                                             "removeMark"}));
}

TEST_F(TextRecordFileTest, AFileLeftMarkedByAnEarlierRunIsUnmarkedByFinish) {
  fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
  EXPECT_EQ(run([&](TextRecordFile &records) {
              records.guardChanges("VRQTEXT.FR$");
              records.finish();
            }),
            STILL_RUNNING);
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

// Another run's mark, its run still going (it let go of the text file
// before removing the mark): taken over, it would be removed under this
// run's changes. The first change is refused, and nothing is written.
TEST_F(TextRecordFileTest, AMarkInProgressIsNeverTakenOver) {
  fake.addMarkInProgress("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Run, -1, true);
  EXPECT_EQ(run([&](TextRecordFile &records) {
              records.guardChanges("VRQTEXT.FR$");
              records.readRecord(12);
              records.setText("Changed");
              records.writeRecord();
            }),
            1);
  EXPECT_EQ(fake.output(),
            device("\nError encountered marking VRQTEXT.FRE as being updated"));
  EXPECT_EQ(fake.errors(), "\n.VRQTEXT.FRE.unfinished: Permission denied\n");
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(616));
}

TEST_F(TextRecordFileTest, AnUnguardedFileIsNeverMarked) {
  EXPECT_EQ(run([&](TextRecordFile &records) {
              records.readRecord(12);
              records.writeRecord();
              records.finish();
            }),
            STILL_RUNNING);
  for (const std::string &op : fake.operations())
    EXPECT_THAT(op, Not(HasSubstr("Mark")));
}

// A deferred write error shows only in the sync or the close: it is a
// failure, and the mark stays so that the next run keeps the backup.
TEST_F(TextRecordFileTest, FinishingFailuresEndTheRunKeepingTheMark) {
  struct Case {
    std::string failing;
    std::string message;
    bool marked;
    // What the report names: the mark for its own failures.
    std::string subject = "VRQTEXT.FRE";
  } cases[] = {
      {"placeMark", "\nError encountered marking VRQTEXT.FRE as being updated",
       false, ".VRQTEXT.FRE.unfinished"},
      {"sync", "\nError encountered write data to VRQTEXT.FRE", true},
      {"close", "\nError encountered write data to VRQTEXT.FRE", true},
      {"removeMark",
       "\nError encountered removing the unfinished-run mark of VRQTEXT.FRE",
       true, ".VRQTEXT.FRE.unfinished"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(20));
    world.failOperation(c.failing, 1, 39);
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                records.guardChanges("VRQTEXT.FR$");
                records.readRecord(12);
                records.setText("Changed");
                records.writeRecord();
                records.finish();
              }),
              1);
    EXPECT_EQ(world.output(), device(c.message));
    EXPECT_EQ(world.errors(), "\n" + c.subject + ": No space left on device\n");
    EXPECT_EQ(world.hasMark("VRQTEXT.FRE"), c.marked);
    if (!c.marked) {
      EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(20));
    }
    EXPECT_EQ(world.openCount(), 0);
  }
}

TEST(TextRecordEditing, SetTextPadsCutsAndKeepsTheAttribute) {
  struct Case {
    std::string input;
    std::string text;
  } cases[] = {
      {"Hello\n", "Hello" + std::string(74, ' ')},
      {"", std::string(79, ' ')},
      {"Line\nmore", "Line" + std::string(75, ' ')},
      {std::string(100, 'x'), std::string(79, 'x')},
  };
  FakePlatform world;
  world.addFile("VRQTEXT.FRE", textFile(2));
  TextRecordFile records(world.platform(), "FRE");
  records.readRecord(1);
  for (const Case &c : cases) {
    records.setText(c.input);
    EXPECT_EQ(records.text(), c.text);
    EXPECT_EQ(records.attribute(), '1');
  }
}

TEST(TextRecordEditing, AttributeAsDigitAndPrinting) {
  FakePlatform world;
  world.addFile("VRQTEXT.FRE", textFile(5));
  TextRecordFile records(world.platform(), "FRE");
  records.readRecord(3);
  EXPECT_EQ(records.attributeDigit(), 1);
  EXPECT_EQ(records.setAttributeDigit(4), 4);
  EXPECT_EQ(records.attribute(), '4');
  EXPECT_EQ(records.setAttribute('X'), 'X');
  records.setText("Hi");
  records.printRecord();
  EXPECT_EQ(world.output(), device("\n\nRecord #3  Attribute byte: 40\nHi" +
                                   std::string(77, ' ')));
}

} // namespace
} // namespace dizivav
