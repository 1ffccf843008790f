#include "bufferedfile/BufferedFile.h"

#include "support/Run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dizivav {
namespace {

using support::device;
using support::statusOf;
using support::STILL_RUNNING;
using ::testing::ElementsAre;

std::string busyMessage(std::string_view path, int seconds) {
  return device("\r\n" + std::string(path) + " busy, will retry for " +
                std::to_string(seconds) + " seconds      <ESC> to abort...");
}

// The number, counting from 1, of the nth operation named name.
int operationNumber(const FakePlatform &fake, std::string_view name,
                    int nth = 1) {
  const auto &log = fake.operations();
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(std::string(name) + " ", 0) == 0 && --nth == 0)
      return static_cast<int>(i) + 1;
  return 0;
}

int count(const FakePlatform &fake, std::string_view name) {
  const auto &log = fake.operations();
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [&](const std::string &operation) {
        return operation.rfind(std::string(name) + " ", 0) == 0;
      }));
}

bool hasTemporary(const FakePlatform &fake) {
  auto names = fake.fileNames();
  return std::any_of(names.begin(), names.end(), [](const std::string &name) {
    return name.find("TMP") != std::string::npos;
  });
}

TEST(BufferedFileLines, ComeInPiecesWithoutCarriageReturns) {
  FakePlatform fake;
  fake.addFile("IN", std::string(299, 'a') + "\n" + "one\r\n" + "two");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");

  std::vector<std::string> lines;
  while (const char *line = file.readLine())
    lines.emplace_back(line);

  EXPECT_THAT(lines, ElementsAre(std::string(119, 'a'), std::string(119, 'a'),
                                 std::string(61, 'a') + "\n", "one\n", "two"));
  EXPECT_EQ(file.readLine(), nullptr);
}

TEST(BufferedFileCopyAll, TranslatesAsTextMode) {
  struct Case {
    std::string input;
    std::string output;
  } cases[] = {
      {std::string(600, 'a') + '\x1a' + std::string(399, 'b'),
       std::string(600, 'a')},
      {"one\ntwo", "one\r\ntwo"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
  };
  for (const Case &c : cases) {
    FakePlatform fake;
    fake.addFile("IN", c.input);
    BufferedFile file(fake.platform(), "IN", 1, "OUT");
    EXPECT_EQ(file.copyAll(), 0);
    EXPECT_EQ(fake.fileBytes("OUT"), c.output);
  }
}

TEST(BufferedFileCopyAll, StopsAtAFailedRead) {
  FakePlatform fake;
  fake.addFile("IN", "data");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  fake.failAt(static_cast<int>(fake.operations().size()) + 1, 30);

  EXPECT_EQ(file.copyAll(), -1);
  EXPECT_EQ(count(fake, "read"), 1);
  EXPECT_EQ(fake.fileBytes("OUT"), "");
}

TEST(BufferedFileBuffer, IsSizedFromTheInputAndTheFreeMemory) {
  struct Case {
    std::size_t length;
    std::size_t freeMemory;
    std::size_t size;
  } cases[] = {
      {49280, 64 * 1024, 49280},
      {5000, 2048, 2048 - BufferedFile::MEMORY_RESERVE},
      {2048, 2048, 2048 - BufferedFile::MEMORY_RESERVE},
      {0, 64 * 1024, 1}, // an empty input is no lack of memory
  };
  for (const Case &c : cases) {
    FakePlatform fake;
    fake.setFreeMemory(c.freeMemory);
    fake.addFile("IN", std::string(c.length, 'a'));
    BufferedFile file(fake.platform(), "IN", 1, "OUT");
    EXPECT_EQ(file.inputLength(), static_cast<std::int64_t>(c.length));
    EXPECT_EQ(file.bufferSize(), c.size) << c.length;
    EXPECT_EQ(file.copyAll(), 0);
    EXPECT_EQ(fake.fileBytes("OUT"), std::string(c.length, 'a'));
  }
}

TEST(BufferedFileBuffer, EmptyInputReadsNothing) {
  FakePlatform fake;
  fake.addFile("IN", "");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  EXPECT_EQ(file.readLine(), nullptr);
  EXPECT_EQ(fake.output(), "");
}

TEST(BufferedFileBuffer, TooLittleMemoryEndsTheRunWithoutATemporaryLeft) {
  for (std::size_t freeMemory : {std::size_t{512}, std::size_t{100}}) {
    FakePlatform fake;
    fake.setFreeMemory(freeMemory);
    fake.addFile("IN", std::string(1000, 'a'));
    EXPECT_EQ(statusOf([&] {
                BufferedFile file(fake.platform(), "IN", 1, std::nullopt);
              }),
              1);
    EXPECT_EQ(fake.output(),
              device("\r\nError encountered allocating 1000 bytes\a\n"));
    EXPECT_FALSE(hasTemporary(fake));
  }
}

TEST(BufferedFileBuffer, ATemporaryLeftByAFailureIsNamed) {
  FakePlatform fake;
  fake.setFreeMemory(100);
  fake.addFile("IN", std::string(1000, 'a'));
  fake.failOperation("remove", 1, 29, 2);
  std::vector<Leftover> told;
  fake.endOfRun().tellWith([&](const Leftover &left) { told.push_back(left); });
  EXPECT_EQ(statusOf([&] {
              BufferedFile file(fake.platform(), "IN", 1, std::nullopt);
            }),
            1);
  EXPECT_EQ(told,
            (std::vector<Leftover>{{Leftover::Kind::Temporary, "TMP1.$$$"}}));
  EXPECT_EQ(fake.output(),
            device("\r\nError encountered allocating 1000 bytes\a\n"));
}

TEST(BufferedFileTemporary, AFailureRightAfterItIsMadeLeavesNoTemporary) {
  FakePlatform dryRun;
  dryRun.addFile("IN", "data");
  { BufferedFile file(dryRun.platform(), "IN", 1, std::nullopt); }

  FakePlatform fake;
  fake.addFile("IN", "data");
  fake.failAt(operationNumber(dryRun, "createExclusive") + 1);
  EXPECT_EQ(statusOf([&] {
              BufferedFile file(fake.platform(), "IN", 1, std::nullopt);
            }),
            1);
  EXPECT_FALSE(hasTemporary(fake));
  EXPECT_EQ(fake.openCount(), 0);
}

TEST(BufferedFileTemporary, TakesAFreshNameAndIsDiscarded) {
  FakePlatform fake;
  fake.addFile("LIST", "data");
  fake.addFile("TMP1.$$$", "another run's");
  BufferedFile file(fake.platform(), "LIST", 1, std::nullopt);
  EXPECT_EQ(file.outputPath(), "TMP2.$$$");
  EXPECT_TRUE(fake.hasFile("TMP2.$$$"));

  EXPECT_EQ(file.discardOutput(), 0);
  EXPECT_FALSE(fake.hasFile("TMP2.$$$"));
  EXPECT_EQ(fake.fileBytes("TMP1.$$$"), "another run's");
  EXPECT_STREQ(file.readLine(), "data");
}

TEST(BufferedFileTemporary, EveryMessageAboutItNamesIt) {
  // Refused: the countdown, then the failure, each with its name.
  FakePlatform busy;
  busy.addFile("LIST", "data");
  busy.failOperation("createExclusive", 1, 5, 100);
  EXPECT_EQ(statusOf([&] {
              BufferedFile file(busy.platform(), "LIST", 1, std::nullopt);
            }),
            5);
  EXPECT_EQ(busy.output().substr(0, busyMessage("TMP1.$$$", 30).size()),
            busyMessage("TMP1.$$$", 30));
  EXPECT_EQ(busy.errors(), "TMP1.$$$: Permission denied\n");

  FakePlatform failing;
  failing.addFile("LIST", "data");
  failing.failOperation("createExclusive", 1, 29, 2);
  EXPECT_EQ(statusOf([&] {
              BufferedFile file(failing.platform(), "LIST", 1, std::nullopt);
            }),
            29);
  EXPECT_EQ(failing.output(), device("\nError encountered opening file!\a\n"));
  EXPECT_EQ(failing.errors(), "TMP1.$$$: Write fault\n");
}

TEST(BufferedFileOpening, FailuresEndWithTheDosErrorNumber) {
  struct Case {
    std::string input;
    std::string output;
    std::string report;
    int status;
  } cases[] = {
      {"NOSUCH", "OUT", "NOSUCH: No such file or directory\n", 2},
      {"IN", "RDONLY", "RDONLY: Permission denied\n", 5},
      {"IN", "C:\\NODIR\\OUT", "C:\\NODIR\\OUT: No such file or directory\n",
       2},
  };
  for (const Case &c : cases) {
    FakePlatform fake;
    fake.addFile("IN", "data");
    fake.addFile("RDONLY", "kept", true);
    EXPECT_EQ(statusOf([&] {
                BufferedFile file(fake.platform(), c.input, false, c.output);
              }),
              c.status);
    EXPECT_EQ(fake.output(), device("\nError encountered opening file!\a\n"));
    EXPECT_EQ(fake.errors(), c.report);
    EXPECT_EQ(fake.fileBytes("RDONLY"), "kept");
    EXPECT_EQ(fake.seconds(), 0);
  }
}

TEST(BufferedFileOpening, OutputCountdownGoesOnFromTheInputs) {
  FakePlatform fake;
  fake.addFile("IN", "data");
  fake.addFile("OUT", "");
  fake.hold("IN", FakePlatform::Hold::Exclusive, 3);
  fake.hold("OUT", FakePlatform::Hold::Shared, 5);
  BufferedFile file(fake.platform(), "IN", 1, "OUT");

  EXPECT_EQ(fake.output(), busyMessage("IN", 30) + busyMessage("IN", 29) +
                               busyMessage("IN", 28) + busyMessage("OUT", 27) +
                               busyMessage("OUT", 26));
  EXPECT_EQ(fake.seconds(), 5);
}

TEST(BufferedFileOpening, OtherKeysAreIgnoredAndEscAborts) {
  FakePlatform fake;
  fake.addFile("IN", "data");
  fake.addFile("OUT", "");
  fake.hold("OUT", FakePlatform::Hold::Exclusive);
  fake.pressKey('x', 1);
  fake.pressKey(27, 2);
  EXPECT_EQ(
      statusOf([&] { BufferedFile file(fake.platform(), "IN", 1, "OUT"); }), 1);
  EXPECT_EQ(fake.output(), busyMessage("OUT", 30) + busyMessage("OUT", 29) +
                               device("\r\nProcess aborted\a\r\n"));
  EXPECT_EQ(count(fake, "read"), 0);
}

TEST(BufferedFileLineOutput, FlushesWhenLittleRoomIsLeft) {
  FakePlatform fake;
  fake.addFile("IN", std::string(200, 'a'));
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  file.writeText(std::string(50, 'x'));
  EXPECT_EQ(fake.fileBytes("OUT"), "");
  file.writeText("line\n");
  file.writeText(std::string(50, 'y'));
  EXPECT_EQ(fake.fileBytes("OUT"),
            std::string(50, 'x') + "line\r\n" + std::string(50, 'y'));
  EXPECT_STREQ(file.buffer(), "");
}

TEST(BufferedFileLineOutput, TextLargerThanTheBufferKeepsItsOrder) {
  FakePlatform fake;
  fake.addFile("IN", std::string(10, 'a'));
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  file.writeText("abc");
  file.writeText(std::string(300, 'z'));
  file.writeText("end");
  file.flushOutput();
  EXPECT_EQ(fake.fileBytes("OUT"), "abc" + std::string(300, 'z') + "end");
}

TEST(BufferedFileLineOutput, WritesTheLineRead) {
  FakePlatform fake;
  fake.addFile("IN", "first\r\nsecond\r\n");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  while (file.readLine())
    file.writeLine();
  file.flushOutput();
  EXPECT_EQ(fake.fileBytes("OUT"), "first\r\nsecond\r\n");
}

TEST(BufferedFileLineOutput, VerboseFlushReportsItself) {
  FakePlatform fake;
  fake.addFile("IN", std::string(4096, 'a'));
  BufferedFile file(fake.platform(), "IN", 1, std::nullopt);
  file.setVerbose();
  file.writeText("hello");
  file.flushOutput();
  EXPECT_EQ(fake.output(),
            "\tBuffer flushed to TMP1.$$$  I/O Buffer size 4096\r\r\n");
  EXPECT_EQ(fake.fileBytes("TMP1.$$$"), "hello");
}

TEST(BufferedFileLineOutput, FailedFlushEndsTheRun) {
  FakePlatform fake;
  fake.addFile("IN", std::string(200, 'a'));
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  file.writeText("hello");
  fake.failAt(static_cast<int>(fake.operations().size()) + 1, 39);
  EXPECT_EQ(statusOf([&] { file.flushOutput(); }), 1);
  EXPECT_EQ(fake.output(), device("\r\nError encountered writing data to OUT"));
}

TEST(BufferedFileLineOutput, EmptyFlushWritesNothing) {
  FakePlatform fake;
  fake.addFile("IN", "data");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  std::size_t before = fake.operations().size();
  EXPECT_EQ(statusOf([&] { file.flushOutput(); }), STILL_RUNNING);
  EXPECT_EQ(fake.operations().size(), before);
}

TEST(BufferedFileLineMatches, ComparesFromTheColumnWithinTheLine) {
  FakePlatform fake;
  fake.addFile("IN", "Hello world\n");
  BufferedFile file(fake.platform(), "IN", 1, "OUT");
  file.readLine();
  EXPECT_EQ(file.lineMatches("Hello", 0), 0);
  EXPECT_EQ(file.lineMatches("world\n", 6), 0);
  EXPECT_GT(file.lineMatches("Help", 0), 0);
  EXPECT_LT(file.lineMatches("Hell\x01", 0), 0);
  // Past the line's end there is only an empty text to compare with.
  EXPECT_GT(file.lineMatches("x", 50), 0);
  EXPECT_GT(file.lineMatches("x", -3), 0);
  EXPECT_EQ(file.lineMatches("", 500), 0);
}

} // namespace
} // namespace dizivav
