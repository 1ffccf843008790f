#include "driver/Commands.h"

#include "RunProgram.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace dizivav {
namespace {

using support::device;
using support::lines;
using support::runProgram;
using support::textFile;
using ::testing::HasSubstr;

constexpr int RECORDS = 20;

// The text file after a run changed records 3 and 12.
std::string changedTextFile() {
  std::string bytes = textFile(RECORDS, "tail");
  bytes.replace(3 * RECORD_SIZE, 6, "XNew 3");
  bytes.replace(12 * RECORD_SIZE, 7, "YNew 12");
  return bytes;
}

class Restore : public ::testing::Test {
protected:
  void SetUp() override {
    fake.addFile("VRQTEXT.FRE", changedTextFile());
    fake.addFile("VRQTEXT.FR$", textFile(RECORDS, "tail"));
  }
  FakePlatform fake;
};

TEST_F(Restore, PutsTheBackupsRecordsBackInPlace) {
  EXPECT_EQ(runProgram(fake, {"--restore", "fre"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS, "tail"));
  EXPECT_EQ(lines(fake.output()),
            "\nRestoring VRQTEXT.FRE from VRQTEXT.FR$\n"
            "2 records of VRQTEXT.FRE restored: it holds what VRQTEXT.FR$ "
            "holds\n");
  // The progress row is left empty, the summary written over it.
  EXPECT_EQ(fake.screenRow(3), "2 records of VRQTEXT.FRE restored: it holds "
                               "what VRQTEXT.FR$ holds");
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(RECORDS, "tail"));
  EXPECT_EQ(fake.openCount(), 0);
}

// Records that differ side by side, across the blocks the files are read
// in, come back, and so do record 0 and the tail, which no run writes: the
// text file is then its backup byte for byte.
TEST(RestoreOfManyRecords, PutsBackRunsOfRecordsAcrossBlocks) {
  constexpr int MANY = 2100;
  std::string backup = textFile(MANY, "tail");
  std::string changed = backup;
  for (int n : {0, 1, 1022, 1023, 1024, 1025, 2047, 2048, 2099})
    changed.replace(n * RECORD_SIZE, 4, "XNew");
  changed.replace(MANY * RECORD_SIZE, 4, "TAIL");
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", changed);
  fake.addFile("VRQTEXT.FR$", backup);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), backup);
  EXPECT_THAT(lines(fake.output()),
              HasSubstr("\n9 records of VRQTEXT.FRE restored"));
}

// A restore is what an unfinished run asks for: once it is complete, the
// text file is as the backup holds it, and no longer marked.
TEST_F(Restore, EndsTheMarkOfAnUnfinishedRun) {
  fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS, "tail"));
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

// Cut short after its first write, a restore leaves the text file marked,
// so that the next run keeps the backup.
TEST_F(Restore, ARestoreCutShortLeavesTheMark) {
  fake.failOperation("write", 2);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 1);
  EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));
  EXPECT_THAT(
      fake.output(),
      HasSubstr(device("\nError encountered write data to VRQTEXT.FRE")));
}

// Record 0 and the bytes past the last whole record, which no run writes,
// come back too: once the restore says so, the text file is its backup byte
// for byte. Cut short from the first write on, the way back is the restore
// again, from the backup it leaves untouched.
TEST_F(Restore, MakesTheTextFileItsBackupByteForByte) {
  std::string text = changedTextFile();
  text.replace(0, 5, "ZZZZZ");
  text.replace(text.size() - 4, 4, "TAIL");
  fake.addFile("VRQTEXT.FRE", text);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), fake.fileBytes("VRQTEXT.FR$"));
  EXPECT_THAT(lines(fake.output()),
              HasSubstr("3 records of VRQTEXT.FRE restored: it holds what "
                        "VRQTEXT.FR$ holds\n"));
  EXPECT_EQ(fake.changesNote(),
            " --restore again finishes it from VRQTEXT.FR$.");
}

// In a file of more records than 16-bit numbers name, the records beyond
// 32767 come back too, by their offset.
TEST(RestoreOfALargeFile, BringsBackTheRecordsNoNumberNames) {
  FakePlatform fake;
  std::string backup = textFile(40000, "end");
  std::string text = backup;
  text.replace(35000 * RECORD_SIZE + 1, 5, "Other");
  text.replace(12 * RECORD_SIZE + 1, 5, "Other");
  fake.addFile("VRQTEXT.FRE", text);
  fake.addFile("VRQTEXT.FR$", backup);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  EXPECT_TRUE(fake.fileBytes("VRQTEXT.FRE") == backup);
  EXPECT_THAT(lines(fake.output()), HasSubstr("2 records of VRQTEXT.FRE"));
}

TEST_F(Restore, WaitsWhileTheTextFileIsHeld) {
  fake.hold("VRQTEXT.FRE", FakeFileSystem::Hold::Shared, 2);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  std::string shown = lines(fake.output());
  EXPECT_THAT(shown, HasSubstr("\nVRQTEXT.FRE is busy.  Abort in 30 seconds. "
                               "<ESC> ABORTS\nVRQTEXT.FRE is busy.  Abort in "
                               "29 seconds. <ESC> ABORTS\nRestoring"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS, "tail"));
}

// A run or restore that has closed the text file but not yet removed its
// mark: the restore waits as for a holder of the text file, and then puts
// the backup back under a mark of its own. One that outlasts the countdown
// ends the restore as a holder does, with nothing written.
TEST_F(Restore, WaitsForARunInProgressToRemoveItsMark) {
  for (MarkKind kind : {MarkKind::Run, MarkKind::Restore})
    for (int seconds : {2, -1}) {
      SCOPED_TRACE(std::to_string(seconds) +
                   (kind == MarkKind::Run ? " run" : " restore"));
      FakePlatform world;
      world.addFile("VRQTEXT.FRE", changedTextFile());
      world.addFile("VRQTEXT.FR$", textFile(RECORDS, "tail"));
      world.addMarkInProgress("VRQTEXT.FRE", "VRQTEXT.FR$", kind, seconds,
                              true);
      bool ownMarkAtWrite = false;
      world.observeWrites([&](const std::string &, std::int64_t, std::size_t) {
        ownMarkAtWrite =
            world.hasMark("VRQTEXT.FRE") &&
            world.platform().files.findMark("VRQTEXT.FRE", "VRQTEXT.FR$") ==
                MarkFound::RestoreInProgress;
      });
      bool finishes = seconds > 0;
      EXPECT_EQ(runProgram(world, {"--restore", "FRE"}), finishes ? 0 : 1);
      std::string shown = lines(world.output());
      std::string busy;
      for (int count = 30; count >= (finishes ? 29 : 1); --count)
        busy += "\nVRQTEXT.FRE is busy.  Abort in " + std::to_string(count) +
                " seconds. <ESC> ABORTS";
      EXPECT_EQ(shown.substr(0, busy.size()), busy);
      if (finishes) {
        EXPECT_THAT(shown, HasSubstr(busy + "\nRestoring"));
        EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(RECORDS, "tail"));
        EXPECT_TRUE(ownMarkAtWrite);
      } else {
        EXPECT_THAT(shown, HasSubstr(busy + "\nAttempted to open VRQTEXT.FRE"));
        EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), changedTextFile());
      }
      EXPECT_EQ(world.hasMark("VRQTEXT.FRE"), !finishes);
    }
}

TEST_F(Restore, EscDuringTheCountdownRestoresNothing) {
  fake.hold("VRQTEXT.FRE", FakeFileSystem::Hold::Shared);
  fake.pressKey(KEY_ESC, 3);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 1);
  EXPECT_THAT(lines(fake.output()), HasSubstr("\nProcess aborted!\a"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), changedTextFile());
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

// Every record a run can write differs: each of them comes back.
TEST(RestoreOfEveryRecord, PutsEachOneBack) {
  FakePlatform fake;
  std::string backup = textFile(RECORDS, "tail");
  std::string changed = backup;
  for (int n = 1; n < RECORDS; ++n)
    changed[n * RECORD_SIZE + 1] = 'Z';
  fake.addFile("VRQTEXT.FRE", changed);
  fake.addFile("VRQTEXT.FR$", backup);
  EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 0);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), backup);
  EXPECT_THAT(lines(fake.output()),
              HasSubstr("\n19 records of VRQTEXT.FRE restored: it holds what "
                        "VRQTEXT.FR$ holds\n"));
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

// What no run writes may still differ (the backup of a file changed by
// hand since): the restore makes the text file the backup byte for byte,
// record 0 and the bytes after the last record included, or it says
// otherwise.
TEST(RestoreByteForByte, Record0TheTailAndEveryRecord) {
  struct Case {
    const char *name;
    std::vector<std::size_t> changed; // offsets of bytes that differ
  } cases[] = {
      {"record 0", {1, 79}},
      {"the tail", {RECORDS * RECORD_SIZE, RECORDS * RECORD_SIZE + 3}},
      {"every record and the tail", {}},
  };
  std::string backup = textFile(RECORDS, "tail");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = backup;
    if (c.changed.empty())
      for (char &b : text)
        b = static_cast<char>(b ^ 0x20);
    for (std::size_t at : c.changed)
      text[at] = '#';
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", text);
    fake.addFile("VRQTEXT.FR$", backup);
    int status = runProgram(fake, {"--restore", "FRE"});
    EXPECT_EQ(status, 0) << fake.output();
    EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), backup) << fake.output();
    EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), backup);
    EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
  }
}

TEST(RestoreRefusal, WithoutABackupOrWithOneOfAnotherSize) {
  struct Case {
    const char *name;
    std::optional<std::string> backup;
    std::string message;
  } cases[] = {
      {"no backup", std::nullopt,
       "\nNo backup to restore VRQTEXT.FRE from: VRQTEXT.FR$ is missing\a"},
      {"shorter", textFile(RECORDS - 1, "tail"),
       "\nVRQTEXT.FR$ (filesize: 1524) is no backup of VRQTEXT.FRE (filesize: "
       "1604): nothing restored\a"},
      {"a tail longer", textFile(RECORDS, "tail!"),
       "\nVRQTEXT.FR$ (filesize: 1605) is no backup of VRQTEXT.FRE (filesize: "
       "1604): nothing restored\a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.addFile("VRQTEXT.FRE", changedTextFile());
    if (c.backup)
      fake.addFile("VRQTEXT.FR$", *c.backup);
    EXPECT_EQ(runProgram(fake, {"--restore", "FRE"}), 1);
    EXPECT_EQ(lines(fake.output()), c.message);
    EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), changedTextFile());
    EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
    EXPECT_EQ(fake.openCount(), 0);
  }
}

} // namespace
} // namespace dizivav
