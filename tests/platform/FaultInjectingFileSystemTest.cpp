// The failure plan in front of a file system: the in-memory one here, the
// real one in the whole-run proof.

#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace dizivav {
namespace {

void addFiles(FakePlatform &world) {
  world.addFile("VRQTEXT.FRE", "0123456789");
  world.addFile("VRQTEXT.FR$", "old backup");
}

class FaultInjectionTest : public ::testing::Test {
protected:
  void SetUp() override { addFiles(fake); }
  FileSystem &files() { return fake.platform().files; }
  std::string lastLogged() const { return fake.operations().back(); }

  FakePlatform fake;
};

// Every operation fails as planned, with the plan's error, and touches
// nothing inside.
TEST_F(FaultInjectionTest, EachOperationFailsWithThePlannedError) {
  struct Case {
    const char *operation;
    std::function<bool(FileSystem &, File &file)> fails; // file: VRQTEXT.FRE
  };
  char buffer[16];
  std::vector<DirectoryEntry> entries;
  std::string name;
  const Case cases[] = {
      {"exists",
       [](FileSystem &f, File &) { return !f.exists("VRQTEXT.FRE"); }},
      {"openExclusiveUpdate",
       [](FileSystem &f, File &) {
         return !f.openExclusiveUpdate("VRQTEXT.FR$");
       }},
      {"openSharedRead",
       [](FileSystem &f, File &) { return !f.openSharedRead("VRQTEXT.FR$"); }},
      {"openExclusiveOutput",
       [](FileSystem &f, File &) { return !f.openExclusiveOutput("NEW"); }},
      {"openExclusiveHold",
       [](FileSystem &f, File &) {
         return !f.openExclusiveHold("VRQTEXT.FR$");
       }},
      {"createReplacement",
       [](FileSystem &f, File &file) {
         return !f.createReplacement("VRQTEXT.FR$", file);
       }},
      {"placeMark", [](FileSystem &f,
                       File &) { return f.placeMark("VRQTEXT.FRE", "B") < 0; }},
      {"findMark",
       [](FileSystem &f, File &) {
         return f.findMark("VRQLST", "VRQLST.BAK") == MarkFound::Unknown;
       }},
      {"removeMark",
       [](FileSystem &f, File &) { return f.removeMark("VRQLST") < 0; }},
      {"listNames",
       [&](FileSystem &f, File &) { return !f.createTemporary(name); }},
      {"createExclusive",
       [](FileSystem &f, File &) { return !f.createExclusive("TMP1.$$$"); }},
      {"fileLength",
       [](FileSystem &, File &file) { return file.length() < 0; }},
      {"seek", [](FileSystem &, File &file) { return file.seek(3) < 0; }},
      {"read",
       [&](FileSystem &, File &file) { return file.read(buffer, 4) < 0; }},
      {"read",
       [&](FileSystem &, File &file) {
         return file.readLine(buffer, sizeof buffer) < 0;
       }},
      {"write",
       [](FileSystem &, File &file) { return file.write("ab", 2) < 0; }},
      {"sync", [](FileSystem &, File &file) { return file.sync() < 0; }},
      {"remove",
       [](FileSystem &f, File &) { return f.remove("VRQTEXT.FR$") < 0; }},
      {"searchDirectory",
       [&](FileSystem &f, File &) {
         return !f.searchDirectory("*.*", entries);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    FakePlatform world;
    addFiles(world);
    FileSystem &f = world.platform().files;
    File file = f.openExclusiveUpdate("VRQTEXT.FRE");
    ASSERT_TRUE(file);
    world.failAt(static_cast<int>(world.operations().size()) + 1, 29);
    std::vector<std::string> before = world.fileNames();
    EXPECT_TRUE(c.fails(f, file));
    EXPECT_EQ(f.lastError(), 29);
    EXPECT_EQ(world.operations().back().substr(0, std::strlen(c.operation)),
              c.operation);
    EXPECT_EQ(world.fileNames(), before);
    EXPECT_EQ(world.fileBytes("VRQTEXT.FRE"), "0123456789");
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), "old backup");
    EXPECT_FALSE(world.hasMark("VRQTEXT.FRE"));
    EXPECT_EQ(world.openCount(), 1);
  }
}

TEST_F(FaultInjectionTest, AnAllocationIsCountedAndFailsAsPlanned) {
  Memory &memory = fake.platform().memory;
  fake.failOperation("allocate", 2);
  EXPECT_NE(memory.allocate(8), nullptr);
  EXPECT_EQ(memory.allocate(8), nullptr);
  EXPECT_EQ(lastLogged(), "allocate 8");
  EXPECT_NE(memory.allocate(8), nullptr);
}

TEST_F(FaultInjectionTest, TheLastFailureNamesTheError) {
  fake.failAt(1, 29);
  EXPECT_FALSE(files().openExclusiveUpdate("VRQTEXT.FRE"));
  EXPECT_EQ(files().lastError(), 29);
  // An operation that goes through leaves the error as it was.
  File fd = files().openSharedRead("VRQTEXT.FRE");
  EXPECT_TRUE(fd);
  EXPECT_EQ(files().lastError(), 29);
  // A failure inside tells its own.
  EXPECT_FALSE(files().openSharedRead("MISSING"));
  EXPECT_EQ(files().lastError(), DOS_FILE_NOT_FOUND);
}

// A failed close, discard or commit still lets go of the file, as the real
// ones do.
TEST_F(FaultInjectionTest, FailedReleasesStillLetGo) {
  struct Case {
    const char *operation;
    bool replacementLeft; // a failed discard leaves the file, as a failed
                          // deletion does
  };
  for (Case c : {Case{"close", false}, Case{"commitReplacement", false},
                 Case{"discardReplacement", true}}) {
    SCOPED_TRACE(c.operation);
    FakePlatform world;
    addFiles(world);
    FileSystem &f = world.platform().files;
    File model = world.openSharedRead("VRQTEXT.FRE");
    std::vector<std::string> before = world.fileNames();
    std::string op = c.operation;
    int result;
    if (op == "close") {
      File out = f.openExclusiveOutput("NEW");
      ASSERT_TRUE(out);
      before = world.fileNames();
      ASSERT_EQ(out.write("new", 3), 3);
      world.failOperation(c.operation, 1, 29);
      result = out.close();
    } else {
      Replacement fd = f.createReplacement("VRQTEXT.FR$", model);
      ASSERT_TRUE(fd);
      ASSERT_EQ(fd.write("new", 3), 3);
      world.failOperation(c.operation, 1, 29);
      result = op == "commitReplacement" ? fd.commit() : fd.discard();
      EXPECT_FALSE(fd);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(f.lastError(), 29);
    EXPECT_EQ(world.openCount(), 1); // the model alone
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), "old backup");
    EXPECT_EQ(world.fileNames().size(),
              before.size() + (c.replacementLeft ? 1 : 0));
  }
}

// The plan shortens what reaches the file system; a File goes on from
// where a short write stopped.
TEST_F(FaultInjectionTest, AShortTransferMovesHalfTheBytesAndOneAtLeast) {
  File fd = files().openExclusiveUpdate("VRQTEXT.FRE");
  char buffer[16] = {};
  int next = static_cast<int>(fake.operations().size()) + 1;
  fake.failAt(next, 0, true, 3);
  EXPECT_EQ(fd.read(buffer, 10), 5);
  EXPECT_EQ(std::string(buffer), "01234");
  EXPECT_EQ(fd.write("abcdef", 6), 6);
  std::vector<std::string> log(fake.operations().end() - 3,
                               fake.operations().end());
  EXPECT_EQ(log, (std::vector<std::string>{"write VRQTEXT.FRE 6",
                                           "write VRQTEXT.FRE 3",
                                           "write VRQTEXT.FRE 2"}));
  EXPECT_EQ(fd.write("z", 1), 1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), "01234abcdefz");
  EXPECT_EQ(fd.close(), 0);
}

} // namespace
} // namespace dizivav
