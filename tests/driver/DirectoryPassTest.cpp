#include "driver/Passes.h"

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

constexpr const char *DIRECTORY = "C:\\VRQ\\GEN\\FRE";

std::string reference(std::string_view path) {
  std::string text = "%" + std::string(path);
  return text + std::string(79 - text.size(), ' ');
}

class DirectoryPassTest : public ::testing::Test {
protected:
  explicit DirectoryPassTest(std::string cwd = "C:\\VRQ\\GEN") : fake(cwd) {
    fake.addFile("VRQTEXT.FRE", textFile(616));
  }

  void addEntry(std::string_view name, bool hidden = false) {
    fake.addFile(std::string(DIRECTORY) + "\\" + std::string(name), "prompt",
                 false, hidden);
  }

  int runPass(const std::string &directory = DIRECTORY) {
    return statusOf([&] {
      TextRecordFile records(fake.platform(), "FRE");
      applyLanguageDirectory(fake.platform(), directory, records);
    });
  }

  std::string record(int n) const {
    return fake.fileBytes("VRQTEXT.FRE").substr(n * 80, 80);
  }

  FakePlatform fake;
};

TEST_F(DirectoryPassTest, ReplacesNamedRecordsInNameOrder) {
  for (auto name : {"SECVIO.12", "LPSWRD.329", "FLGFIL.500", "SECVIO.012",
                    "OLD.0", "README.TXT", "NOTES"})
    addEntry(name);
  addEntry("HIDDEN.7", true);
  std::string before = fake.fileBytes("VRQTEXT.FRE");

  EXPECT_EQ(runPass(), STILL_RUNNING);

  EXPECT_EQ(fake.output(),
            device("\nFLGFIL.500   Record number #500"
                   "\nLPSWRD.329   Record number #329"
                   "\nNOTES   Not processed! (extension not valid)"
                   "\nOLD.0   Not processed! (extension not valid)"
                   "\nREADME.TXT   Not processed! (extension not valid)"
                   "\nSECVIO.012   Record number #12"
                   "\nSECVIO.12   Record number #12"));
  // Both name record 12; the later one's reference stays.
  EXPECT_EQ(record(12), "1" + reference("C:\\VRQ\\GEN\\FRE\\SECVIO.12"));
  EXPECT_EQ(record(329), "1" + reference("C:\\VRQ\\GEN\\FRE\\LPSWRD.329"));
  EXPECT_EQ(record(500), "1" + reference("C:\\VRQ\\GEN\\FRE\\FLGFIL.500"));
  std::string expected = before;
  for (int n : {12, 329, 500})
    expected.replace(n * 80, 80, record(n));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), expected);
}

TEST_F(DirectoryPassTest, ReadsTheRecordNumberFromTheExtension) {
  struct Case {
    std::string name;
    int result;
    const char *shown;
  } cases[] = {
      {"PROMPT.12A", 0, "PROMPT.12A   Record number #12"},
      {"PROMPT.-3", 1, "PROMPT.-3   Not processed! (extension not valid)"},
      {"PROMPT.", 1, "PROMPT.   Not processed! (extension not valid)"},
      {"A.B.7", 1, "A.B.7   Not processed! (extension not valid)"},
  };
  TextRecordFile records(fake.platform(), "FRE");
  for (const Case &c : cases) {
    std::size_t mark = fake.output().size();
    EXPECT_EQ(applyDirectoryEntry(fake.platform(), DIRECTORY, {c.name, true},
                                  records),
              c.result);
    EXPECT_EQ(fake.output().substr(mark), device("\n" + std::string(c.shown)));
  }
}

TEST_F(DirectoryPassTest, KeepsTheAttributeByte) {
  std::string bytes = textFile(616);
  bytes[12 * 80] = 'Q';
  fake.addFile("VRQTEXT.FRE", bytes);
  addEntry("SECVIO.12");
  EXPECT_EQ(runPass(), STILL_RUNNING);
  EXPECT_EQ(record(12), "Q" + reference("C:\\VRQ\\GEN\\FRE\\SECVIO.12"));
}

TEST_F(DirectoryPassTest, AnEmptyOrMissingDirectoryEndsTheRun) {
  for (bool onlySubdirectories : {false, true}) {
    FakePlatform world;
    world.addFile("VRQTEXT.FRE", textFile(616));
    if (onlySubdirectories)
      world.addDirectory("C:\\VRQ\\GEN\\FRE\\SUB");
    EXPECT_EQ(statusOf([&] {
                TextRecordFile records(world.platform(), "FRE");
                applyLanguageDirectory(world.platform(), DIRECTORY, records);
              }),
              1);
    EXPECT_EQ(world.output(), device("\nError encountered!\n"));
    EXPECT_EQ(world.errors(),
              "C:\\VRQ\\GEN\\FRE\\*.*: No such file or directory\n");
  }
}

TEST_F(DirectoryPassTest, ANumberAboveTheCountEndsTheRunKeepingEarlierWork) {
  addEntry("A.5");
  addEntry("B.700");
  addEntry("C.7");
  EXPECT_EQ(runPass(), 1);
  EXPECT_EQ(fake.output(),
            device("\nA.5   Record number #5\nB.700   Record number #700"
                   "\nCannot retrieve record #700.  There are only 616 "
                   "records!!!"));
  EXPECT_EQ(record(5), "1" + reference("C:\\VRQ\\GEN\\FRE\\A.5"));
  EXPECT_EQ(record(7), recordImage(7));
}

TEST_F(DirectoryPassTest, ReportsHostNamesWithoutADosForm) {
  addEntry("notes.markdown");
  addEntry("secvio.12");
  EXPECT_EQ(runPass(), STILL_RUNNING);
  // Name order is byte order: the DOS name in upper case comes first.
  EXPECT_EQ(fake.output(),
            device("\nSECVIO.12   Record number #12"
                   "\nnotes.markdown   Not processed! (not a DOS file name)"));
  EXPECT_EQ(record(12), "1" + reference("C:\\VRQ\\GEN\\FRE\\SECVIO.12"));
}

// DOS opens these names as devices whatever the extension: a reference to
// CON.16 would make the host program wait for the keyboard.
TEST_F(DirectoryPassTest, NeverPointsAtADosDevice) {
  const std::vector<std::string> devices = {
      "AUX.14",  "CLOCK$.11", "COM1.15", "COM9.9", "CON.16",
      "LPT1.12", "LPT9.8",    "NUL.13",  "PRN.10", "CON.17"};
  for (const std::string &name : devices)
    addEntry(name);
  // Names that only look like devices are files.
  addEntry("COM0.3");
  addEntry("CONS.4");
  addEntry("LPT10.5");
  addEntry("NULL.6");
  EXPECT_EQ(runPass(), STILL_RUNNING);
  for (const std::string &name : devices)
    EXPECT_NE(fake.output().find(device(
                  "\n" + name + "   Not processed! (a DOS device name)")),
              std::string::npos)
        << name;
  for (int n : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
    EXPECT_EQ(record(n), recordImage(n)) << n;
  EXPECT_EQ(record(3), "1" + reference("C:\\VRQ\\GEN\\FRE\\COM0.3"));
  EXPECT_EQ(record(4), "1" + reference("C:\\VRQ\\GEN\\FRE\\CONS.4"));
  EXPECT_EQ(record(6), "1" + reference("C:\\VRQ\\GEN\\FRE\\NULL.6"));
}

TEST_F(DirectoryPassTest, NeverPointsAtALinkThatLeadsOutOfTheDrive) {
  std::string before = fake.fileBytes("VRQTEXT.FRE");
  TextRecordFile records(fake.platform(), "FRE");
  EXPECT_EQ(applyDirectoryEntry(fake.platform(), DIRECTORY,
                                {"SECVIO.12", true, true}, records),
            1);
  EXPECT_EQ(applyDirectoryEntry(fake.platform(), DIRECTORY,
                                {"README.TXT", true, true}, records),
            1);
  EXPECT_EQ(
      fake.output(),
      device("\nSECVIO.12   Not processed! (link leads out of the drive)"
             "\nREADME.TXT   Not processed! (link leads out of the drive)"));
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), before);
}

TEST_F(DirectoryPassTest, SkipsAReferenceThatWouldNotFitTheRecord) {
  // 66 characters of directory: "%", it, "\" and an 11-character name
  // make 79; a 12-character name would be cut.
  std::string directory = "C:";
  for (int i = 0; i < 4; ++i)
    directory += "\\AAAAAAAA.AAA";
  directory += "\\BBBBBBBB.BB";
  ASSERT_EQ(directory.size(), 66u);
  fake.addFile(directory + "\\ABCDEFGH.12", "x");
  fake.addFile(directory + "\\ABCDEFGH.123", "x");
  EXPECT_EQ(runPass(directory), STILL_RUNNING);
  EXPECT_EQ(fake.output(),
            device("\nABCDEFGH.12   Record number #12"
                   "\nABCDEFGH.123   Not processed! (path too long)"));
  EXPECT_EQ(record(12), "1%" + directory + "\\ABCDEFGH.12");
}

class DirectoryPassFromRootTest : public DirectoryPassTest {
protected:
  DirectoryPassFromRootTest() : DirectoryPassTest("C:\\") {}
};

TEST_F(DirectoryPassFromRootTest, KeepsBothBackslashesInTheReference) {
  fake.addFile("C:\\FRE\\SECVIO.12", "x");
  EXPECT_EQ(runPass("C:\\\\FRE"), STILL_RUNNING);
  EXPECT_EQ(record(12), "1" + reference("C:\\\\FRE\\SECVIO.12"));
}

} // namespace
} // namespace dizivav
