#include "platform/fake/FakePlatform.h"
#include "platform/AllocationFailure.h"
#include "platform/DosName.h"
#include "platform/TemporaryFile.h"
#include "platform/TextMode.h"

#include "support/Run.h"

#include <gtest/gtest.h>
#include <new>

namespace dizivav {
namespace {

// An allocation that fails ends the program through the console's one way
// out, with the buffered file's allocation message; before a console is
// registered it is the standard exception.
TEST(AllocationFailure, EndsThroughTheConsoleWithTheAllocationMessage) {
  FakePlatform fake;
  endOnAllocationFailure(&fake);
  EXPECT_EQ(support::statusOf([] { allocationFailed(104857600); }), 1);
  EXPECT_EQ(fake.output(),
            "\r\r\nError encountered allocating 104857600 bytes\a\r\n");
  endOnAllocationFailure(nullptr);
  EXPECT_THROW(allocationFailed(1), std::bad_alloc);
}

TEST(FakeScreen, DirectOutputFollowsTheConsoleRules) {
  FakePlatform fake;
  fake.moveCursor(5, 3);
  fake.directOutput("ab\ncd\rX\b\b\bY\a");
  EXPECT_EQ(fake.screenRow(3), "    ab");
  // The line feed keeps the column; backspace stops at column 1.
  EXPECT_EQ(fake.screenRow(4), "Y     cd");
  EXPECT_EQ(fake.cursorRow(), 4);
  EXPECT_EQ(fake.cursorColumn(), 2);
  EXPECT_EQ(fake.bells(), 1);
}

TEST(FakeScreen, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  FakePlatform fake;
  fake.moveCursor(1, 1);
  fake.directOutput("top");
  fake.moveCursor(75, 25);
  fake.directOutput("0123456789\n");
  EXPECT_EQ(fake.screenRow(23), std::string(74, ' ') + "012345");
  EXPECT_EQ(fake.screenRow(24), "6789");
  EXPECT_EQ(fake.screenRow(25), "");
  EXPECT_EQ(fake.screenRow(1), "");
  EXPECT_EQ(fake.cursorRow(), 25);
  EXPECT_EQ(fake.cursorColumn(), 5);
}

TEST(FakeScreen, MessagesMoveTheSameCursorAndIgnoreOffScreenMoves) {
  FakePlatform fake;
  fake.write("one\ntwo");
  EXPECT_EQ(fake.output(), "one\r\ntwo");
  fake.moveCursor(81, 1);
  fake.moveCursor(1, 26);
  EXPECT_EQ(fake.cursorRow(), 2);
  EXPECT_EQ(fake.cursorColumn(), 4);
  fake.moveCursor(2, 1);
  fake.clearToEndOfLine();
  EXPECT_EQ(fake.screenRow(1), "o");
  EXPECT_EQ(fake.screenRow(2), "two");
}

TEST(FakeScreen, RedirectedOutputIsWrittenIn512ByteBlocks) {
  FakePlatform fake;
  fake.setOutputRedirected(true);
  fake.write(std::string(511, 'x'));
  EXPECT_EQ(fake.output(), "");
  fake.write("\n");
  EXPECT_EQ(fake.output().size(), 512u);
  EXPECT_EQ(fake.screenRow(1), "");
  EXPECT_THROW(fake.endProgram(0), ProgramEnded);
  EXPECT_EQ(fake.output(), std::string(511, 'x') + "\r\n");
}

TEST(FakeFiles, TemporaryNamesEndWithTheLastEightThreeName) {
  FakePlatform fake;
  for (int n = 1; n <= LAST_TEMPORARY_NUMBER; ++n)
    fake.addFile(temporaryName(n), "");
  std::string name;
  EXPECT_FALSE(fake.createTemporary(name));
  EXPECT_EQ(fake.lastError(), DOS_FILE_EXISTS);
  EXPECT_EQ(name, "TMP99999.$$$");
}

TEST(FakeFiles, ASetupNameThatIsNoDosPathNeverStandsForAnotherFile) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", "text");
  fake.addDirectory("FRE");
  for (const char *name : {"FRE\\..\\VRQTEXT.FRE", "FRE\\.", "FRE\\.."})
    fake.addFile(name, "x");
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), "text");
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fake.searchDirectory("FRE\\*.*", entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_FALSE(entries[0].dosName);
  EXPECT_EQ(entries[1].name, "..");
}

} // namespace
} // namespace dizivav

namespace dizivav {
namespace {

// The end of a run, by the path every backend takes: what is enrolled is
// undone, the latest first, before the process ends.
TEST(FakeEndOfRun, UndoesWhatIsStillEnrolledLatestFirstAndTellsWhatStays) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", "text");
  Platform platform = fake.platform();
  File model = platform.files.openSharedRead("VRQTEXT.FRE");
  Replacement replacement =
      platform.files.createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(replacement);
  replacement.enrol(fake.endOfRun(), "VRQTEXT.FR$");
  // Moved, it stays enrolled; the one it was moved from is nothing.
  Replacement moved = std::move(replacement);
  std::string name, kept;
  File first = platform.files.createTemporary(name);
  TemporaryFile temporary(platform.files, std::move(first), name);
  temporary.enrol(fake.endOfRun());
  File second = platform.files.createTemporary(kept);
  TemporaryFile left(platform.files, std::move(second), kept);
  left.enrol(fake.endOfRun());
  left.leave();
  // The temporary, enrolled last, goes first; its deletion fails twice.
  fake.failOperation("remove", 1, 29, 2);
  std::vector<Leftover> told;
  fake.endOfRun().tellWith([&](const Leftover &left) { told.push_back(left); });
  EXPECT_THROW(fake.endProgram(3), ProgramEnded);
  // Reported, not said: the platform writes nothing to the operator.
  EXPECT_EQ(told,
            (std::vector<Leftover>{{Leftover::Kind::Temporary, "TMP1.$$$"}}));
  EXPECT_EQ(fake.output(), "");
  EXPECT_EQ(fake.namesIn("."),
            (std::vector<std::string>{"TMP1.$$$", "TMP2.$$$", "VRQTEXT.FRE"}));
  EXPECT_FALSE(moved);
  EXPECT_TRUE(left.file());
}

} // namespace
} // namespace dizivav

namespace dizivav {
namespace {

TEST(FakeReplacement, ClosedWithoutACommitItIsDiscarded) {
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", "text");
  File model = fake.openSharedRead("VRQTEXT.FRE");
  Replacement replacement = fake.createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(replacement);
  File &asFile = replacement;
  EXPECT_EQ(asFile.close(), 0);
  EXPECT_FALSE(replacement);
  EXPECT_EQ(fake.namesIn("."), (std::vector<std::string>{"VRQTEXT.FRE"}));
  EXPECT_EQ(replacement.commit(), -1);
}

} // namespace
} // namespace dizivav
