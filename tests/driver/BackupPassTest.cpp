#include "driver/Passes.h"

#include "support/Run.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace dizivav {
namespace {

using support::device;
using support::statusOf;
using support::STILL_RUNNING;
using support::textFile;

// Every byte value, carriage return, line feed and Ctrl-Z among them.
std::string awkwardBytes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value)
      bytes += static_cast<char>(value);
  return bytes + "\r\r\n\n\x1a\n\r";
}

// The number, counting from 1, of the first or the last operation named name.
int operationNumber(const FakePlatform &fake, std::string_view name,
                    bool last = false) {
  const auto &log = fake.operations();
  int number = 0;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(std::string(name) + " ", 0) == 0) {
      number = static_cast<int>(i) + 1;
      if (!last)
        break;
    }
  return number;
}

// A text file large enough for several reads and writes.
void addLargeTextFile(FakePlatform &world) {
  world.addFile("VRQTEXT.FRE", textFile(616));
  world.setFreeMemory(20000);
}

int backUp(FakePlatform &world, std::string name = "VRQTEXT.FRE") {
  return statusOf([&] { backUpTextFile(world.platform(), name); });
}

class BackupPassTest : public ::testing::Test {
protected:
  FakePlatform fake;
};

TEST_F(BackupPassTest, ShowsTheCopyAndClearsThePatienceLine) {
  fake.addFile("VRQTEXT.FRE", textFile(616));
  EXPECT_EQ(backUp(fake), STILL_RUNNING);

  EXPECT_EQ(fake.output(),
            device("\nBacking up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$"
                   "\nPlease be patient..."));
  EXPECT_EQ(fake.screenRow(1), "");
  EXPECT_EQ(fake.screenRow(2),
            "Backing up VRQTEXT.FRE (filesize: 49280) to VRQTEXT.FR$");
  EXPECT_EQ(fake.screenRow(3), "");
  EXPECT_EQ(fake.cursorRow(), 3);
  EXPECT_EQ(fake.cursorColumn(), 1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(616));
  EXPECT_EQ(fake.openCount(), 0);
}

TEST_F(BackupPassTest, NamesTheBackup) {
  struct Case {
    std::string name;
    std::string backup;
  } cases[] = {
      {"VRQTEXT.FRE", "VRQTEXT.FR$"},
      {"VRQTEXT", "VRQTEXT.BAK"},
  };
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile(c.name, "abc");
    backUpTextFile(world.platform(), c.name);
    EXPECT_NE(world.output().find("to " + c.backup + "\r\n"), std::string::npos)
        << world.output();
    EXPECT_EQ(world.fileBytes(c.backup), "abc");
  }
}

TEST_F(BackupPassTest, CopiesEveryByteUnchanged) {
  fake.addFile("VRQTEXT.FRE", awkwardBytes());
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), awkwardBytes());
}

TEST_F(BackupPassTest, LeavesNoStaleTailOfALongerBackup) {
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", textFile(616));
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(3));
}

TEST_F(BackupPassTest, BacksUpAnEmptyTextFileAsAnEmptyFile) {
  fake.addFile("VRQTEXT.FRE", "");
  fake.addFile("VRQTEXT.FR$", textFile(3));
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_NE(fake.output().find("(filesize: 0)"), std::string::npos);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), "");
}

TEST_F(BackupPassTest, ShortWritesStillGiveTheWholeCopy) {
  FakePlatform dryRun;
  addLargeTextFile(dryRun);
  backUp(dryRun);

  for (bool last : {false, true}) {
    FakePlatform world;
    addLargeTextFile(world);
    world.failAt(operationNumber(dryRun, "write", last), 0, true);
    EXPECT_EQ(backUp(world), STILL_RUNNING);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), textFile(616));
  }
}

TEST_F(BackupPassTest, ReachesTheDiskAfterItsLastWrite) {
  addLargeTextFile(fake);
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_GT(operationNumber(fake, "sync"),
            operationNumber(fake, "write", true));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(616));
}

TEST_F(BackupPassTest, FailedTransferEndsTheRunAndSparesTheTextFile) {
  struct Case {
    std::string failing;
    std::string message;
  } cases[] = {
      {"read", "\r\nError encountered reading data from VRQTEXT.FRE"},
      {"write", "\r\nError encountered writing data to VRQTEXT.FR$"},
      {"sync", "\r\nError encountered writing data to VRQTEXT.FR$"},
  };
  FakePlatform dryRun;
  addLargeTextFile(dryRun);
  backUp(dryRun);

  for (const Case &c : cases) {
    FakePlatform world;
    addLargeTextFile(world);
    // The last of its kind, after earlier transfers went through.
    world.failAt(operationNumber(dryRun, c.failing, true), 39);
    EXPECT_EQ(backUp(world), 1);
    std::string output = world.output();
    EXPECT_EQ(output.substr(output.size() - device(c.message).size()),
              device(c.message))
        << c.failing;
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(616));
  }
}

// What the hold of the old backup refuses, and no wait clears, ends the run
// at once, naming it, with the status a refused hold has.
TEST_F(BackupPassTest, WhatNoWaitClearsAtTheBackupEndsTheRunAtOnce) {
  struct Case {
    std::string what;
    std::function<void(FakePlatform &)> make;
  } cases[] = {
      {"a directory",
       [](FakePlatform &world) { world.addDirectory("VRQTEXT.FR$"); }},
      {"a file this user may not write (read-only, or another's)",
       [](FakePlatform &world) { world.addFile("VRQTEXT.FR$", "old", true); }},
  };
  for (const Case &c : cases) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(3));
    c.make(world);
    EXPECT_EQ(backUp(world), 5) << c.what;

    EXPECT_EQ(world.output(),
              device("\nC:\\VRQ\\GEN\\VRQTEXT.FR$: " + c.what +
                     " stands where the backup of VRQTEXT.FRE goes\a\n"));
    EXPECT_EQ(world.seconds(), 0) << c.what;
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(3));
    EXPECT_FALSE(world.hasFile(".VRQTEXT.FR$.new")) << c.what;
  }
  // A kept backup is never written: nothing stops there.
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", "old", true);
  fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), "old");
}

// Whatever fails while the copy is made, the previous backup, the only way
// back from the run before, stays byte for byte, and no new file is left.
TEST_F(BackupPassTest, AFailedCopyLeavesTheOldBackupByteForByte) {
  struct Case {
    std::string failing;
    int dosError;
    std::string message;
    std::string report;
    int status;
  } cases[] = {
      {"fileLength", 30, "\r\nError encountered reading data from VRQTEXT.FRE",
       "\nVRQTEXT.FRE: Read fault\n", 1},
      {"read", 30, "\r\nError encountered reading data from VRQTEXT.FRE",
       "\nVRQTEXT.FRE: Read fault\n", 1},
      {"write", 39, "\r\nError encountered writing data to VRQTEXT.FR$",
       "\nVRQTEXT.FR$: No space left on device\n", 1},
      {"write", DOS_FILE_TOO_LARGE,
       "\r\nError encountered writing data to VRQTEXT.FR$",
       "\nVRQTEXT.FR$: File too large\n", 1},
      {"sync", 29, "\r\nError encountered writing data to VRQTEXT.FR$",
       "\nVRQTEXT.FR$: Write fault\n", 1},
      {"commitReplacement", 39,
       "\r\nError encountered writing data to VRQTEXT.FR$",
       "\nVRQTEXT.FR$: No space left on device\n", 1},
      // The report names the replacement that could not be made.
      {"createReplacement", 39, "\nError encountered opening file!\a\n",
       ".VRQTEXT.FR$.new: No space left on device\n", 39},
  };
  FakePlatform dryRun;
  addLargeTextFile(dryRun);
  dryRun.addFile("VRQTEXT.FR$", awkwardBytes());
  backUp(dryRun);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing + " " + std::to_string(c.dosError));
    FakePlatform world;
    addLargeTextFile(world);
    world.addFile("VRQTEXT.FR$", awkwardBytes());
    std::vector<std::string> before = world.fileNames();
    // The last of its kind, after earlier transfers went through.
    world.failAt(operationNumber(dryRun, c.failing, true), c.dosError);
    EXPECT_EQ(backUp(world), c.status);
    std::string output = world.output();
    ASSERT_GE(output.size(), device(c.message).size()) << output;
    EXPECT_EQ(output.substr(output.size() - device(c.message).size()),
              device(c.message));
    EXPECT_EQ(world.errors(), c.report);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), awkwardBytes());
    EXPECT_EQ(world.fileNames(), before);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), textFile(616));
    EXPECT_EQ(world.openCount(), 0);
  }
}

TEST_F(BackupPassTest, TheOldBackupIsReplacedOnlyByACompleteCopy) {
  addLargeTextFile(fake);
  fake.addFile("VRQTEXT.FR$", awkwardBytes());
  std::vector<std::string> before = fake.fileNames();
  std::string oldBackupAtCommit;
  fake.observeWrites([&](const std::string &key, std::int64_t, std::size_t) {
    // Every write of the copy goes elsewhere while the old backup stays.
    EXPECT_NE(key, fake.key("VRQTEXT.FR$"));
    oldBackupAtCommit = fake.fileBytes("VRQTEXT.FR$");
  });
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  fake.observeWrites({});
  EXPECT_EQ(oldBackupAtCommit, awkwardBytes());
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(616));
  EXPECT_EQ(fake.durableBytes("VRQTEXT.FR$"), textFile(616));
  EXPECT_EQ(fake.fileNames(), before);
  EXPECT_GT(operationNumber(fake, "commitReplacement"),
            operationNumber(fake, "sync"));
}

TEST_F(BackupPassTest, AProcessHoldingTheBackupMakesTheRunWait) {
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", "old");
  fake.hold("VRQTEXT.FR$", FakePlatform::Hold::Shared, 2);
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  std::string busy;
  for (int seconds : {30, 29})
    busy += device("\r\nVRQTEXT.FR$ busy, will retry for " +
                   std::to_string(seconds) + " seconds      <ESC> to abort...");
  EXPECT_EQ(fake.output().substr(0, busy.size()), busy);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), textFile(3));
}

// An earlier run stopped after it had changed records: the backup holds the
// text file as it was before that run, and nothing else does.
TEST_F(BackupPassTest, AnUnfinishedRunsBackupIsKeptAndSaysSo) {
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", "before the unfinished run");
  fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_EQ(fake.output(), device("\nVRQTEXT.FR$ kept: it holds VRQTEXT.FRE "
                                  "as it was before the unfinished run\n"));
  EXPECT_EQ(fake.cursorColumn(), 1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), "before the unfinished run");
  // Looked for while the text file is held against writers, and nothing
  // is made.
  EXPECT_LT(operationNumber(fake, "openSharedRead"),
            operationNumber(fake, "findMark"));
  EXPECT_EQ(operationNumber(fake, "createReplacement"), 0);
  EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));
}

// A restore cut short: the backup holds what it was putting back, and the
// text file's state before it is nowhere, so the line names the restore.
TEST_F(BackupPassTest, AnUnfinishedRestoresBackupIsKeptAndNamesTheRestore) {
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", "being put back");
  fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Restore);
  EXPECT_EQ(backUp(fake), STILL_RUNNING);
  EXPECT_EQ(fake.output(),
            device("\nVRQTEXT.FR$ kept: it holds what an unfinished --restore "
                   "was putting back\n--restore again puts that back into "
                   "VRQTEXT.FRE\n"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), "being put back");
  EXPECT_TRUE(fake.hasMark("VRQTEXT.FRE"));
}

// Another run or restore that has closed the text file but not yet removed
// its mark: the run lets go of the text file and counts down as for a busy
// one, then looks again. A mark that went with its run means the text file
// now holds that run's result, which the backup then takes; one left behind
// is an unfinished run's, whose backup is kept.
TEST_F(BackupPassTest, AMarkInProgressIsWaitedForAsABusyFile) {
  const std::string unfinishedRun = "\nVRQTEXT.FR$ kept: it holds VRQTEXT.FRE "
                                    "as it was before the unfinished run\n";
  const std::string unfinishedRestore =
      "\nVRQTEXT.FR$ kept: it holds what an unfinished --restore was putting "
      "back\n--restore again puts that back into VRQTEXT.FRE\n";
  struct Case {
    const char *name;
    MarkKind kind;
    bool finished;
    std::string kept; // empty: the backup is made
  } cases[] = {
      {"a run that finishes", MarkKind::Run, true, ""},
      {"a restore that finishes", MarkKind::Restore, true, ""},
      {"a run cut short", MarkKind::Run, false, unfinishedRun},
      {"a restore cut short", MarkKind::Restore, false, unfinishedRestore},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(3));
    world.addFile("VRQTEXT.FR$", "before the other run");
    world.addMarkInProgress("VRQTEXT.FRE", "VRQTEXT.FR$", c.kind, 2,
                            c.finished);
    EXPECT_EQ(backUp(world), STILL_RUNNING);
    std::string expected;
    for (int seconds : {30, 29})
      expected += "\r\nVRQTEXT.FRE busy, will retry for " +
                  std::to_string(seconds) + " seconds      <ESC> to abort...";
    expected += c.kept.empty() ? "\nBacking up VRQTEXT.FRE (filesize: 240) to "
                                 "VRQTEXT.FR$\nPlease be patient..."
                               : c.kept;
    EXPECT_EQ(world.output(), device(expected));
    EXPECT_EQ(world.seconds(), 2);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"),
              c.kept.empty() ? textFile(3) : "before the other run");
    EXPECT_EQ(world.hasMark("VRQTEXT.FRE"), !c.finished);
    // Let go of while waited for, and looked at only while held.
    EXPECT_EQ(operationNumber(world, "findMark"),
              operationNumber(world, "openSharedRead") + 1);
  }
}

// A run in progress that outlasts the countdown ends the run as a busy text
// file does, and ESC ends it at once; the backup stays as it is.
TEST_F(BackupPassTest, AMarkInProgressEndsTheRunAsABusyFileDoes) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "ESC" : "the countdown's end");
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(3));
    world.addFile("VRQTEXT.FR$", "before the other run");
    world.addMarkInProgress("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Run, -1,
                            true);
    if (escape)
      world.pressKey(KEY_ESC, 1);
    EXPECT_EQ(backUp(world), escape ? 1 : 5);
    std::string expected;
    for (int seconds = 30; seconds >= (escape ? 30 : 0); --seconds)
      expected += "\r\nVRQTEXT.FRE busy, will retry for " +
                  std::to_string(seconds) + " seconds      <ESC> to abort...";
    expected += escape ? "\r\nProcess aborted\a\r\n"
                       : "\nError encountered opening file!\a\n";
    EXPECT_EQ(world.output(), device(expected));
    EXPECT_EQ(world.errors(), escape ? "" : "VRQTEXT.FRE: Permission denied\n");
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), "before the other run");
    EXPECT_EQ(world.openCount(), 0);
  }
}

// Something at the mark's name that no run of the tool made there: the run
// names it and stops before anything is written.
TEST_F(BackupPassTest, AMarkForAnotherBackupIsNamedAndStopsTheRun) {
  fake.addFile("VRQTEXT.FRE", textFile(3));
  fake.addFile("VRQTEXT.FR$", "old");
  fake.addMark("VRQTEXT.FRE", "ELSEWHERE");
  EXPECT_EQ(backUp(fake), 1);
  EXPECT_EQ(fake.output(), device("\nError encountered looking for the "
                                  "unfinished-run mark of VRQTEXT.FRE"));
  EXPECT_EQ(fake.errors(), "\n.VRQTEXT.FRE.unfinished: Not a file of this "
                           "program's making\n");
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FR$"), "old");
}

TEST_F(BackupPassTest, AMarkWithoutABackupStillGetsOne) {
  fake.addFile("VRQTEXT", textFile(3));
  fake.addMark("VRQTEXT", "VRQTEXT.BAK");
  EXPECT_EQ(backUp(fake, "VRQTEXT"), STILL_RUNNING);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.BAK"), textFile(3));
}

TEST_F(BackupPassTest, AMarkThatCannotBeLookedForEndsTheRunUntouched) {
  for (std::string failing : {"findMark", "exists"}) {
    SCOPED_TRACE(failing);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(3));
    world.addFile("VRQTEXT.FR$", "old");
    if (failing == "exists")
      world.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
    world.failOperation(failing, 1, 30);
    EXPECT_EQ(backUp(world), 1);
    EXPECT_NE(world.output().find("\nError encountered looking for "),
              std::string::npos)
        << world.output();
    EXPECT_NE(world.errors().find(": Read fault\n"), std::string::npos);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), "old");
  }
}

} // namespace
} // namespace dizivav
