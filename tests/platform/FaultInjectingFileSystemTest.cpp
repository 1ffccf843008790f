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
    std::function<bool(FileSystem &, int fd)> fails; // fd: VRQTEXT.FRE
  };
  char buffer[16];
  std::vector<DirectoryEntry> entries;
  std::string name;
  const Case cases[] = {
      {"exists", [](FileSystem &f, int) { return !f.exists("VRQTEXT.FRE"); }},
      {"openExclusiveUpdate",
       [](FileSystem &f, int) {
         return f.openExclusiveUpdate("VRQTEXT.FR$") < 0;
       }},
      {"openSharedRead",
       [](FileSystem &f, int) { return f.openSharedRead("VRQTEXT.FR$") < 0; }},
      {"openExclusiveOutput",
       [](FileSystem &f, int) { return f.openExclusiveOutput("NEW") < 0; }},
      {"openExclusiveHold",
       [](FileSystem &f, int) {
         return f.openExclusiveHold("VRQTEXT.FR$") < 0;
       }},
      {"createReplacement",
       [](FileSystem &f, int fd) {
         return f.createReplacement("VRQTEXT.FR$", fd) < 0;
       }},
      {"placeMark",
       [](FileSystem &f, int) { return f.placeMark("VRQTEXT.FRE", "B") < 0; }},
      {"findMark", [](FileSystem &f,
                      int) { return f.findMark("VRQLST", "VRQLST.BAK") < 0; }},
      {"removeMark",
       [](FileSystem &f, int) { return f.removeMark("VRQLST") < 0; }},
      {"createTemporary",
       [&](FileSystem &f, int) { return f.createTemporary(name) < 0; }},
      {"fileLength",
       [](FileSystem &f, int fd) { return f.fileLength(fd) < 0; }},
      {"seek", [](FileSystem &f, int fd) { return f.seek(fd, 3) < 0; }},
      {"read",
       [&](FileSystem &f, int fd) { return f.read(fd, buffer, 4) < 0; }},
      {"write", [](FileSystem &f, int fd) { return f.write(fd, "ab", 2) < 0; }},
      {"sync", [](FileSystem &f, int fd) { return f.sync(fd) < 0; }},
      {"attachStream",
       [](FileSystem &f, int fd) { return f.attachStream(fd) < 0; }},
      {"remove",
       [](FileSystem &f, int) { return f.remove("VRQTEXT.FR$") < 0; }},
      {"searchDirectory",
       [&](FileSystem &f, int) { return !f.searchDirectory("*.*", entries); }},
      {"allocate", [](FileSystem &f, int) { return !f.allocate(8); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    FakePlatform world;
    addFiles(world);
    FileSystem &f = world.platform().files;
    int fd = f.openExclusiveUpdate("VRQTEXT.FRE");
    ASSERT_GE(fd, 0);
    world.failAt(static_cast<int>(world.operations().size()) + 1, 29);
    std::vector<std::string> before = world.fileNames();
    EXPECT_TRUE(c.fails(f, fd));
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

TEST_F(FaultInjectionTest, TheLastFailureNamesTheError) {
  fake.failAt(1, 29);
  EXPECT_LT(files().openExclusiveUpdate("VRQTEXT.FRE"), 0);
  EXPECT_EQ(files().lastError(), 29);
  // An operation that goes through leaves the error as it was.
  int fd = files().openSharedRead("VRQTEXT.FRE");
  EXPECT_GE(fd, 0);
  EXPECT_EQ(files().lastError(), 29);
  // A failure inside tells its own.
  EXPECT_LT(files().openSharedRead("MISSING"), 0);
  EXPECT_EQ(files().lastError(), DOS_FILE_NOT_FOUND);
}

// A failed close, discard or commit still lets go of the descriptor, as the
// real ones do.
TEST_F(FaultInjectionTest, FailedReleasesStillLetGo) {
  struct Case {
    const char *operation;
    bool replacementLeft; // a failed discard leaves the file, as a failed
                          // deletion does
  };
  for (Case c :
       {Case{"close", false}, Case{"closeStream", false},
        Case{"commitReplacement", false}, Case{"discardReplacement", true}}) {
    SCOPED_TRACE(c.operation);
    FakePlatform world;
    addFiles(world);
    FileSystem &f = world.platform().files;
    int model = world.openSharedRead("VRQTEXT.FRE");
    std::vector<std::string> before = world.fileNames();
    int fd = f.createReplacement("VRQTEXT.FR$", model);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(f.write(fd, "new", 3), 3);
    world.failOperation(c.operation, 1, 29);
    std::string op = c.operation;
    int result = op == "close"               ? f.close(fd)
                 : op == "closeStream"       ? f.closeStream(f.attachStream(fd))
                 : op == "commitReplacement" ? f.commitReplacement(fd)
                                             : f.discardReplacement(fd);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(f.lastError(), 29);
    EXPECT_EQ(world.openCount(), 1); // the model alone
    EXPECT_EQ(world.fileBytes("VRQTEXT.FR$"), "old backup");
    if (op == "commitReplacement" || op == "discardReplacement") {
      EXPECT_EQ(world.fileNames().size(),
                before.size() + (c.replacementLeft ? 1 : 0));
    }
  }
}

TEST_F(FaultInjectionTest, AShortTransferMovesHalfTheBytesAndOneAtLeast) {
  int fd = files().openExclusiveUpdate("VRQTEXT.FRE");
  char buffer[16] = {};
  int next = static_cast<int>(fake.operations().size()) + 1;
  fake.failAt(next, 0, true, 3);
  EXPECT_EQ(files().read(fd, buffer, 10), 5);
  EXPECT_EQ(std::string(buffer), "01234");
  EXPECT_EQ(files().write(fd, "abcdef", 6), 3);
  EXPECT_EQ(files().write(fd, "z", 1), 1);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), "01234abcz9");
  int stream = files().attachStream(fd);
  fake.failAt(static_cast<int>(fake.operations().size()) + 1, 0, true);
  EXPECT_EQ(files().writeText(stream, "wxyz"), 2);
  // A stream's text is written to its descriptor: counted as a write.
  EXPECT_EQ(lastLogged(), "write VRQTEXT.FRE 4");
  EXPECT_EQ(files().closeStream(stream), 0);
}

} // namespace
} // namespace dizivav
