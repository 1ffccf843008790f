#include "driver/Commands.h"
#include "driver/Passes.h"

#include "RunProgram.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::device;
using support::runProgram;
using support::statusOf;
using support::STILL_RUNNING;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using support::record;

// A text file of 10002 records with every shape a record can take, in the
// records named; the others are support::recordImage's with attribute A.
struct Shape {
  int record;
  std::string image;
  bool dosLine;  // a DOS list line gives it back
  bool utf8Line; // a UTF-8 one does
};
const std::vector<Shape> &shapes() {
  static const std::vector<Shape> all = {
      {1, record('X', "Welcome"), true, true},
      {2, record('1', "Digit attribute"), true, true},
      {3, record(' ', "  leading and inner  blanks"), true, true},
      {4, record('X', ""), true, true},
      {5, record(' ', ""), true, true},
      {6, record('X', std::string(79, 'w')), true, true},
      {7, record('Y', std::string(78, 'w') + " "), true, true},
      {8, record('%', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12"), true, true},
      {9, record('\x82', "caf\x82 \xB0\xFF"), true, true},
      {10, record('X', "tab\there, escape \x1b[2J, bell \a"), true, true},
      {11, record('X', "carriage\rreturn"), false, true},
      {12, record('X', "line\nfeed"), false, false},
      {13, record('X', "ctrl\x1az"), false, true},
      {14, record('\r', "attribute CR"), false, true},
      {15, record('X', std::string("zero\0byte", 9)), false, false},
      {16, record('X', "zero padding" + std::string(67, '\0')), false, false},
      {17, record('\n', "attribute LF"), false, true},
      {999, record('9', "Three digits"), true, true},
      {1000, record('X', "Four digits"), true, true},
      {1001, record('1', "Four digits, digit attribute"), false, false},
      {9999, record('X', "Last four-digit record"), true, true},
      {10000, record('X', "Five digits"), false, false},
      {10001, record('X', "Five digits"), false, false},
  };
  return all;
}

std::string shapedTextFile() {
  std::string bytes;
  for (int n = 0; n < 10002; ++n)
    bytes += support::recordImage(n, 'A');
  bytes += "tail";
  for (const Shape &shape : shapes())
    bytes.replace(shape.record * RECORD_SIZE, RECORD_SIZE, shape.image);
  return bytes;
}

class Export : public ::testing::Test {
protected:
  void SetUp() override {
    fake.setOutputRedirected(true);
    fake.addFile("VRQTEXT.FRE", shapedTextFile());
  }

  // Applies list to the text file as a run's list-file pass does.
  void apply(const std::string &list) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", original());
    world.addFile("VRQLST.FRE", list);
    ASSERT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyListFile(world.platform(), records, "VRQLST.FRE");
              }),
              STILL_RUNNING)
        << world.output();
    applied = world.fileBytes("VRQTEXT.FRE");
  }

  std::string original() const { return shapedTextFile(); }

  FakePlatform fake;
  std::string applied;
};

TEST_F(Export, ApplyingTheExportChangesNoByte) {
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "DOS");
    FakePlatform world;
    world.setOutputRedirected(true);
    world.addFile("VRQTEXT.FRE", original());
    std::vector<const char *> arguments = {"--export", "fre"};
    if (utf8)
      arguments.push_back("--utf8");
    EXPECT_EQ(runProgram(world, arguments), STATUS_FINDINGS);
    std::string list = world.output();
    EXPECT_EQ(list.starts_with(BYTE_ORDER_MARK), utf8);
    apply(list);
    // Record by record: compared whole, a failure would print 800 kB.
    std::string before = original();
    ASSERT_EQ(applied.size(), before.size());
    for (std::size_t at = 0; at < before.size(); at += RECORD_SIZE)
      ASSERT_EQ(applied.substr(at, RECORD_SIZE), before.substr(at, RECORD_SIZE))
          << "record " << at / RECORD_SIZE;
    // Every record with a line has it, and only those; nothing was written.
    std::size_t expected = 10001;
    for (const Shape &shape : shapes())
      if (!(utf8 ? shape.utf8Line : shape.dosLine))
        --expected;
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')),
        expected);
    EXPECT_EQ(world.fileNames().size(), 1u);
    EXPECT_TRUE(world.fileBytes("VRQTEXT.FRE") == original());
  }
}

TEST_F(Export, NamesEachRecordWithoutALineOnTheStandardError) {
  EXPECT_EQ(runProgram(fake, {"--export", "FRE"}), STATUS_FINDINGS);
  std::string errors = fake.errors();
  for (const char *told : {
           "Record #11 has no list line that gives it back exactly: its text "
           "holds the byte 0x0D at position 9, which a list line cannot "
           "carry\n",
           "Record #14 has no list line that gives it back exactly: its "
           "attribute byte 0x0D cannot stand in a list line\n",
           "Record #16 has no list line that gives it back exactly: its text "
           "is padded with zero bytes, where applying a line pads with "
           "blanks\n",
           "Record #1001 has no list line that gives it back exactly: its "
           "attribute byte is the digit 1, which would continue its "
           "four-digit number\n",
           "Records #10000 to #10001 have no list line that gives it back "
           "exactly: its number has five digits",
           "10 of 10001 records are not in the export\n",
       })
    EXPECT_THAT(errors, HasSubstr(told));
  std::string list = fake.output();
  EXPECT_THAT(list, StartsWith("0001X Welcome\r\n002 1 Digit attribute\r\n"));
  EXPECT_THAT(list, HasSubstr("\r\n999 9 Three digits\r\n"));
  EXPECT_THAT(list, HasSubstr("\r\n0009\x82 caf\x82 \xB0\xFF\r\n"));
}

TEST_F(Export, AllRecordsWithLinesEndWithStatus0) {
  FakePlatform world;
  world.setOutputRedirected(true);
  world.addFile("VRQTEXT", support::textFile(4));
  EXPECT_EQ(runProgram(world, {"--export"}), 0);
  EXPECT_EQ(world.output(),
            "001 1 Prompt 1\r\n002 1 Prompt 2\r\n003 1 Prompt 3\r\n");
  EXPECT_EQ(world.errors(), "");
}

TEST_F(Export, RefusesAsARunDoes) {
  struct Case {
    std::vector<const char *> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--export", "GER"}, 1, "\nCould not find VRQTEXT.GER to process!\a"},
      {{"--export", "A.B"}, 1, "\nNot a valid language extension: A.B"},
  };
  for (const Case &c : cases) {
    FakePlatform world;
    EXPECT_EQ(runProgram(world, c.arguments), c.status);
    // Beside the export, which stays empty; the terminal adds the CR.
    EXPECT_THAT(world.errors(), StartsWith(c.output + "\nVorquay"));
    EXPECT_EQ(world.output(), "");
  }
}

// A text file held by another process is waited for as the backup's read
// waits for it.
TEST_F(Export, WaitsWhileTheTextFileIsHeld) {
  fake.hold("VRQTEXT.FRE", FakeFileSystem::Hold::Exclusive, 2);
  EXPECT_EQ(runProgram(fake, {"--export", "FRE"}), STATUS_FINDINGS);
  // The countdown goes beside the export, which is the list lines alone.
  EXPECT_THAT(fake.errors(),
              StartsWith("\r\nVRQTEXT.FRE busy, will retry for 30 "
                         "seconds      <ESC> to abort..."));
  EXPECT_THAT(fake.output(), StartsWith("0001X Welcome\r\n"));
  EXPECT_EQ(fake.openCount(), 0);
}

} // namespace
} // namespace dizivav
