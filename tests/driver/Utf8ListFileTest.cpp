#include "driver/Passes.h"

#include "RunProgram.h"
#include "support/TextFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dizivav {
namespace {

using support::lines;
using support::statusOf;
using support::STILL_RUNNING;
using support::textFile;

constexpr int RECORDS = 200;
const std::string MARK = "\xEF\xBB\xBF";
const std::string E_ACUTE = "\xC3\xA9"; // é, 0x82 in code page 437

using support::record;

class Utf8ListFile : public ::testing::Test {
protected:
  void SetUp() override { fake.addFile("VRQTEXT.FRE", textFile(RECORDS)); }

  int apply(const std::string &listFile) {
    fake.addFile("VRQLST.FRE", listFile);
    return statusOf([&] {
      TextRecordFile records(fake.platform(), "FRE");
      applyListFile(fake.platform(), records, "VRQLST.FRE");
    });
  }

  std::string recordOf(int n) const {
    return fake.fileBytes("VRQTEXT.FRE").substr(n * RECORD_SIZE, RECORD_SIZE);
  }

  FakePlatform fake;
};

TEST_F(Utf8ListFile, EachCharacterReachesTheRecordInCodePage437) {
  struct Case {
    std::string listFile;
    int record;
    std::string image;
  } cases[] = {
      {MARK + "0012X Caf" + E_ACUTE + " \xE2\x96\x91\r\n", 12,
       record('X', "Caf\x82 \xB0")},
      // A glyph's line feed is data: the attribute byte 0x0A.
      {MARK + "0012\xE2\x97\x99 attribute\n", 12, record('\n', "attribute")},
      {MARK + "0012" + E_ACUTE + " attribute\n", 12,
       record('\x82', "attribute")},
      // Positions count characters: 79 of them, 158 bytes, fill the text.
      {MARK + "0012X " +
           [] {
             std::string all;
             for (int i = 0; i < 79; ++i)
               all += E_ACUTE;
             return all;
           }() +
           "\r\n",
       12, record('X', std::string(79, '\x82'))},
      {MARK + "0012X last line without a line feed", 12,
       record('X', "last line without a line feed")},
      // Without the mark the bytes are DOS text.
      {"0012X Caf" + E_ACUTE + "\r\n", 12, record('X', "Caf" + E_ACUTE)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.listFile);
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(RECORDS));
    world.addFile("VRQLST.FRE", c.listFile);
    int status = statusOf([&] {
      TextRecordFile records(world.platform(), "FRE");
      applyListFile(world.platform(), records, "VRQLST.FRE");
    });
    EXPECT_EQ(status, STILL_RUNNING) << world.output();
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE")
                  .substr(c.record * RECORD_SIZE, RECORD_SIZE),
              c.image);
  }
}

TEST_F(Utf8ListFile, ACharacterWithoutADosFormChangesNoRecord) {
  EXPECT_EQ(apply(MARK + "0012X Caf" + E_ACUTE + "\r\n0013X ok\r\n" +
                  "0014X \xE6\x97\xA5\r\n"),
            1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
  EXPECT_THAT(lines(fake.output()),
              ::testing::EndsWith("\nVRQLST.FRE line 3, character 7: U+65E5 "
                                  "\xE6\x97\xA5 has no code page 437 form\nNo "
                                  "record was changed\a"));
  EXPECT_EQ(fake.openCount(), 0);
}

TEST_F(Utf8ListFile, BytesThatAreNoUtf8ChangeNoRecord) {
  EXPECT_EQ(apply(MARK + "0012X Caf\x82\r\n"), 1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
  EXPECT_THAT(lines(fake.output()),
              ::testing::HasSubstr("line 1, character 10: byte 0x82 has no "
                                   "code page 437 form"));
}

TEST_F(Utf8ListFile, TheMarkAloneIsAnEmptyListFile) {
  EXPECT_EQ(apply(MARK), STILL_RUNNING);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), textFile(RECORDS));
}

// Only a mark at the start of the file says UTF-8: elsewhere its bytes are
// DOS text, and here they stand before the record number.
TEST_F(Utf8ListFile, AMarkElsewhereIsDosText) {
  EXPECT_EQ(apply("0013X first\r\n" + MARK + "0012X second\r\n"), 1);
  EXPECT_THAT(lines(fake.output()),
              ::testing::EndsWith("You cannot use record number 0"));
  EXPECT_EQ(recordOf(13), record('X', "first"));
}

// The progress row shows each line in DOS text, as it goes to the record.
TEST_F(Utf8ListFile, TheProgressRowShowsTheLineInDosText) {
  fake.setCursor(1, 5);
  EXPECT_EQ(apply(MARK + "0999X Caf" + E_ACUTE + "\r\n"), 1);
  EXPECT_EQ(fake.screenRow(5), "0999X Caf\x82");
}

} // namespace
} // namespace dizivav
