// The real file system backend on real files in a scratch drive C:.

#include "UnixScratch.h"

#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/Platform.h"
#include "platform/unix/ErrnoToDos.h"
#include "platform/unix/SharePeer.h"
#include "platform/unix/Terminal.h"
#include "platform/unix/UnixBackend.h"
#include "platform/unix/UnixFile.h"
#include "platform/unix/UnixFileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace dizivav {
namespace {

using support::CwdAndVariableGuard;
using support::fileSystemAsStarted;
using support::ScratchDir;

// C: is the scratch directory; the current directory is C:\VRQ\GEN, spelt
// in lower case on the host.
class UnixFiles : public ::testing::Test {
protected:
  UnixFiles() : guard_("DIZIVAV_DRIVE_C") {
    scratch_.makeDir("vrq/gen");
    ::setenv("DIZIVAV_DRIVE_C", scratch_.root().c_str(), 1);
    EXPECT_EQ(::chdir(scratch_.path("vrq/gen").c_str()), 0);
  }

  UnixFileSystem &fs() {
    if (!fs_)
      fs_ = fileSystemAsStarted();
    return *fs_;
  }
  // A file below C:\VRQ\GEN.
  void file(const std::string &name, const std::string &bytes,
            mode_t mode = 0644) {
    scratch_.write("vrq/gen/" + name, bytes, mode);
  }
  std::string bytes(const std::string &name) {
    return scratch_.read("vrq/gen/" + name);
  }
  bool hostHas(const std::string &name) {
    return scratch_.has("vrq/gen/" + name);
  }
  // Another process, as flock(1) would: its own open file description.
  void holdFromOutside(const std::string &name, int lock) {
    FileDescriptor fd(
        ::open(scratch_.path("vrq/gen/" + name).c_str(), O_RDONLY));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::flock(fd.get(), lock | LOCK_NB), 0);
    holders_.push_back(std::move(fd));
  }
  std::string readAll(File &fd) {
    std::string all;
    char buffer[7];
    for (long n; (n = fd.read(buffer, sizeof buffer)) > 0;)
      all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

  ScratchDir scratch_;
  CwdAndVariableGuard guard_;
  std::unique_ptr<UnixFileSystem> fs_;
  std::vector<FileDescriptor> holders_;
};

TEST_F(UnixFiles, CurrentDirectoryIsTheDosFormOfTheWorkingDirectory) {
  EXPECT_EQ(fs().currentDirectory(), "C:\\VRQ\\GEN");
}

TEST_F(UnixFiles, NamesAreLookedUpWithoutRegardToCase) {
  file("vrqtext.fre", "x");
  file("vrqtext", "y");
  scratch_.makeDir("vrq/gen/fre");
  for (const char *path :
       {"VRQTEXT.FRE", "vrqtext.Fre", "C:\\VRQ\\GEN\\VRQTEXT.FRE",
        "c:\\vrq\\\\gen\\VrqText.fre", "\\VRQ\\GEN\\VRQTEXT.FRE", "VRQTEXT.",
        ".\\VRQTEXT", "C:VRQTEXT"})
    EXPECT_TRUE(fs().exists(path)) << path;
  for (const char *path : {"NOPE", "FRE", "..\\GEN\\VRQTEXT", "D:\\X",
                           "VRQTEXT.FRE\\X", "VRQTEXTLONG.FRE"}) {
    EXPECT_FALSE(fs().exists(path)) << path;
    EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND) << path;
  }
}

TEST_F(UnixFiles, TheUpperCaseSpellingWinsOverOtherSpellings) {
  file("Vrqtext", "mixed");
  file("vrqtext", "lower");
  File fd = fs().openSharedRead("VRQTEXT");
  EXPECT_EQ(readAll(fd), "mixed"); // "Vrqtext" < "vrqtext" in byte order
  fd.close();
  file("VRQTEXT", "upper");
  fd = fs().openSharedRead("vrqtext");
  EXPECT_EQ(readAll(fd), "upper");
  fd.close();
}

TEST_F(UnixFiles, NewFilesGetTheirUpperCaseNameAndExistingOnesKeepTheirs) {
  file("vrqtext.fr$", "old");
  File fd = fs().openExclusiveOutput("VRQTEXT.FR$");
  ASSERT_TRUE(fd);
  fd.close();
  EXPECT_FALSE(hostHas("VRQTEXT.FR$"));
  fd = fs().openExclusiveOutput("vrqlst.bak");
  ASSERT_TRUE(fd);
  fd.close();
  EXPECT_TRUE(hostHas("VRQLST.BAK"));
  struct stat st;
  ASSERT_EQ(::stat(scratch_.path("vrq/gen/VRQLST.BAK").c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(UnixFiles, NothingLeavesTheDrive) {
  scratch_.makeDir("outside");
  ::symlink("/etc", scratch_.path("vrq/gen/etc").c_str());
  ::symlink("/etc/passwd", scratch_.path("vrq/gen/passwd").c_str());
  ::symlink("../../vrq", scratch_.path("vrq/gen/up").c_str()); // stays inside
  file("inside", "i");
  EXPECT_FALSE(fs().exists("ETC\\PASSWD"));
  EXPECT_FALSE(fs().exists("PASSWD"));
  EXPECT_FALSE(fs().openSharedRead("PASSWD"));
  EXPECT_TRUE(fs().exists("UP\\GEN\\INSIDE"));
  EXPECT_FALSE(fs().exists("..\\..\\VRQ\\GEN\\INSIDE"));
}

// Links, in a drive C: that is the scratch directory, and a file outside it.
class UnixLinks : public UnixFiles {
protected:
  UnixLinks() { outside_.write("secret", "outside"); }
  void link(const std::string &target, const std::string &name) {
    ASSERT_EQ(
        ::symlink(target.c_str(), scratch_.path("vrq/gen/" + name).c_str()), 0);
  }
  std::string outsideFile() const { return outside_.path("secret"); }

  ScratchDir outside_;
};

TEST_F(UnixLinks, ALinkOutOfTheDriveIsRefusedAsSuchAndNeverFollowed) {
  scratch_.makeDir("vrq/gen/fre");
  link(outsideFile(), "vrqtext.fre"); // absolute, outside
  link("../../../" +
           std::filesystem::path(outside_.root()).filename().string() +
           "/secret",
       "vrqtext.fr$");                          // relative, up past the root
  link(outside_.path("missing"), "vrqlst.fre"); // dangling, outside
  link(outside_.root(), "ext");                 // a directory outside
  link("../../vrq/../..", "up");                // above the root
  for (const char *path : {"VRQTEXT.FRE", "VRQTEXT.FR$", "VRQLST.FRE",
                           "EXT\\SECRET", "EXT\\NEW", "UP\\X"}) {
    EXPECT_FALSE(fs().exists(path)) << path;
    EXPECT_EQ(fs().lastError(), DOS_OUTSIDE_DRIVE) << path;
    EXPECT_EQ(errorDescription(fs().lastError()),
              "Link leads out of the drive");
    EXPECT_FALSE(fs().openSharedRead(path)) << path;
    EXPECT_EQ(fs().lastError(), DOS_OUTSIDE_DRIVE) << path;
    EXPECT_FALSE(fs().openExclusiveUpdate(path)) << path;
    EXPECT_FALSE(fs().openExclusiveOutput(path)) << path;
    EXPECT_EQ(fs().lastError(), DOS_OUTSIDE_DRIVE) << path;
  }
  EXPECT_EQ(outside_.read("secret"), "outside");
  EXPECT_FALSE(outside_.has("missing"));
  EXPECT_FALSE(outside_.has("NEW"));
}

TEST_F(UnixLinks, LinksInsideTheDriveLeadWhereTheyPoint) {
  file("real", "inside");
  scratch_.makeDir("vrq/lang");
  scratch_.write("vrq/lang/item.4", "item");
  link(scratch_.path("vrq/gen/real"), "abs"); // absolute, inside
  link("../gen/./real", "rel");               // relative, inside
  link(scratch_.path("vrq/lang"), "fre");     // a directory
  link("rel", "chain");                       // a link to a link
  link("loop2", "loop1");
  link("loop1", "loop2");
  link("nothing", "dangling");
  for (const char *path : {"ABS", "REL", "CHAIN"}) {
    File fd = fs().openSharedRead(path);
    ASSERT_TRUE(fd) << path;
    EXPECT_EQ(readAll(fd), "inside");
    fd.close();
  }
  EXPECT_TRUE(fs().exists("FRE\\ITEM.4"));
  EXPECT_FALSE(fs().exists("LOOP1"));
  EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
  // Nothing is created through a dangling link.
  EXPECT_FALSE(fs().openExclusiveOutput("DANGLING"));
  EXPECT_FALSE(hostHas("nothing"));
  EXPECT_FALSE(hostHas("NOTHING"));
}

TEST_F(UnixLinks, WithoutAMappingLinksLeadWhereTheHostsOwnDo) {
  link(outsideFile(), "vrqtext");
  UnixFileSystem host(DriveMap{{'C', "/"}},
                      Location{'C', scratch_.path("vrq/gen"), {"VRQ", "GEN"}});
  File fd = host.openSharedRead("VRQTEXT");
  ASSERT_TRUE(fd);
  char buffer[16];
  EXPECT_EQ(fd.read(buffer, sizeof buffer), 7);
  fd.close();
}

TEST_F(UnixLinks, ANameSwappedWithALinkNeverSendsWritesOutOfTheDrive) {
  file("vrqtext", "records");
  link(outsideFile(), "swap");
  std::string text = scratch_.path("vrq/gen/vrqtext");
  std::string swap = scratch_.path("vrq/gen/swap");
  // Another process exchanges the two names as fast as it can.
  pid_t swapper = ::fork();
  if (swapper == 0) {
    for (;;)
      ::renameat2(AT_FDCWD, text.c_str(), AT_FDCWD, swap.c_str(),
                  RENAME_EXCHANGE);
  }
  int opened = 0;
  for (int i = 0; i < 3000; ++i) {
    File fd = fs().openExclusiveUpdate("VRQTEXT");
    if (!fd)
      continue;
    ++opened;
    fd.seek(0);
    fd.write("R", 1);
    fd.close();
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_EQ(outside_.read("secret"), "outside");
  EXPECT_TRUE(opened);
}

// A run reads its text file (for the backup), then opens it for update: a
// name swapped meanwhile with a link to another file of the drive must not
// make the update change a file other than the one read.
TEST_F(UnixLinks, TheFileUpdatedIsTheFileThatWasRead) {
  file("vrqtext", "records");
  file("other", "another");
  link("other", "swap");
  std::string text = scratch_.path("vrq/gen/vrqtext");
  std::string swap = scratch_.path("vrq/gen/swap");
  pid_t swapper = ::fork();
  if (swapper == 0) {
    for (;;)
      ::renameat2(AT_FDCWD, text.c_str(), AT_FDCWD, swap.c_str(),
                  RENAME_EXCHANGE);
  }
  // As the system tells files apart, not as the tool's rule does.
  auto identity = [](const File &file) {
    struct stat st;
    ::fstat(dynamic_cast<UnixFile &>(*file.underlying()).fd(), &st);
    return std::make_pair(st.st_dev, st.st_ino);
  };
  int updates = 0, elsewhere = 0;
  for (int i = 0; i < 1000; ++i) {
    UnixFileSystem run(DriveMap{{'C', scratch_.root()}},
                       fs().paths().current());
    File readFd = run.openSharedRead("VRQTEXT");
    if (!readFd)
      continue;
    auto wasRead = identity(readFd);
    readFd.close();
    File updateFd = run.openExclusiveUpdate("VRQTEXT");
    if (!updateFd) {
      EXPECT_EQ(run.lastError(), DOS_ACCESS_DENIED); // counted down, retried
      continue;
    }
    ++updates;
    elsewhere += identity(updateFd) != wasRead;
    updateFd.close();
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_EQ(elsewhere, 0) << "of " << updates << " updates";
  EXPECT_TRUE(updates);
}

TEST_F(UnixLinks, ASearchListsALinkOutOfTheDriveAsSuch) {
  scratch_.makeDir("vrq/gen/fre");
  file("real", "inside");
  link(outsideFile(), "fre/secvio.12");
  link("../real", "fre/inside.13");
  link("missing", "fre/dangling.14");
  link("..", "fre/dir.15");
  file("fre/plain.16", "plain");
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs().searchDirectory("FRE\\*.*", entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "INSIDE.13");
  EXPECT_FALSE(entries[0].outsideDrive);
  EXPECT_EQ(entries[1].name, "PLAIN.16");
  EXPECT_FALSE(entries[1].outsideDrive);
  EXPECT_EQ(entries[2].name, "SECVIO.12");
  EXPECT_TRUE(entries[2].outsideDrive);
}

TEST_F(UnixLinks, ATemporaryPassesOverEveryNameTakenInAnyForm) {
  file("real", "inside");
  link(outside_.path("missing"), "tmp1.$$$"); // dangling, outside the drive
  scratch_.makeDir("vrq/gen/TMP2.$$$");
  link("real", "Tmp3.$$$");
  link("gone", "TMP4.$$$"); // dangling, inside
  std::string name;
  File fd = fs().createTemporary(name);
  ASSERT_TRUE(fd) << fs().lastError();
  EXPECT_EQ(name, "TMP5.$$$");
  fd.close();
  EXPECT_EQ(bytes("real"), "inside");
  EXPECT_FALSE(outside_.has("missing"));
  EXPECT_FALSE(hostHas("gone"));
  EXPECT_EQ(fs().remove(name), 0);
}

TEST_F(UnixFiles, ATemporaryThatCannotBeMadeIsStillNamed) {
  fs(); // its current directory is C:\VRQ\GEN, which then goes
  std::filesystem::remove_all(scratch_.path("vrq"));
  std::string name;
  EXPECT_FALSE(fs().createTemporary(name));
  EXPECT_EQ(name, "TMP1.$$$");
}

// A directory read that fails after a given number of entries, as a disk
// with a bad block would.
class FailingDirectoryReads : public UnixFiles {
protected:
  ~FailingDirectoryReads() override { setDirectoryReader(nullptr); }
  void failAfter(int entries) {
    entriesLeft = entries;
    setDirectoryReader([](DIR *dir) -> dirent * {
      if (entriesLeft-- <= 0) {
        errno = EIO;
        return nullptr;
      }
      return ::readdir(dir);
    });
  }
  static inline int entriesLeft = 0;
};

TEST_F(FailingDirectoryReads, AreNeverTakenForTheEnd) {
  scratch_.makeDir("vrq/gen/fre");
  for (int i = 1; i <= 50; ++i)
    file("fre/item." + std::to_string(i), "x");
  file("vrqtext.fre", "records");
  fs();
  failAfter(20);
  std::vector<DirectoryEntry> entries;
  EXPECT_FALSE(fs().searchDirectory("FRE\\*.*", entries));
  EXPECT_EQ(fs().lastError(), 30);
  EXPECT_TRUE(entries.empty());

  failAfter(0); // the lookup of the name itself
  EXPECT_FALSE(fs().exists("VRQTEXT.FRE"));
  EXPECT_EQ(fs().lastError(), 30);
  failAfter(0);
  EXPECT_FALSE(fs().openExclusiveUpdate("VRQTEXT.FRE"));
  EXPECT_EQ(fs().lastError(), 30);
  failAfter(0);
  std::string name;
  EXPECT_FALSE(fs().createTemporary(name));
  EXPECT_EQ(fs().lastError(), 30);
  EXPECT_EQ(name, "TMP1.$$$");
  EXPECT_FALSE(hostHas("TMP1.$$$"));

  setDirectoryReader(nullptr);
  EXPECT_TRUE(fs().searchDirectory("FRE\\*.*", entries));
  EXPECT_EQ(entries.size(), 50u);
}

enum class Open { Update, Shared, Output };

struct LockCase {
  Open first, second;
  bool secondOpens;
};
void PrintTo(const LockCase &c, std::ostream *os) {
  *os << static_cast<int>(c.first) << "-" << static_cast<int>(c.second);
}

class Sharing : public UnixFiles,
                public ::testing::WithParamInterface<LockCase> {
protected:
  File open(Open how) {
    switch (how) {
    case Open::Update:
      return fs().openExclusiveUpdate("VRQTEXT");
    case Open::Shared:
      return fs().openSharedRead("VRQTEXT");
    case Open::Output:
      return fs().openExclusiveOutput("VRQTEXT");
    }
    return File();
  }
};

TEST_P(Sharing, ExclusiveOpensShutOutEveryOtherOpen) {
  file("vrqtext", "records");
  File first = open(GetParam().first);
  ASSERT_TRUE(first);
  File second = open(GetParam().second);
  if (GetParam().secondOpens) {
    EXPECT_TRUE(second);
  } else {
    EXPECT_FALSE(second);
    EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  }
  if (GetParam().first != Open::Output) {
    EXPECT_EQ(bytes("vrqtext"),
              "records"); // a refused output open empties nothing
  }
  first.close();
  second.close();
  EXPECT_TRUE(open(GetParam().second)) << "free again once closed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sharing,
    ::testing::Values(LockCase{Open::Update, Open::Update, false},
                      LockCase{Open::Update, Open::Shared, false},
                      LockCase{Open::Update, Open::Output, false},
                      LockCase{Open::Shared, Open::Update, false},
                      LockCase{Open::Shared, Open::Output, false},
                      LockCase{Open::Output, Open::Shared, false},
                      LockCase{Open::Shared, Open::Shared, true}));

TEST_F(UnixFiles, AFlockHolderRefusesTheOpensItsLockForbids) {
  file("vrqtext", "records");
  holdFromOutside("vrqtext", LOCK_SH);
  File shared = fs().openSharedRead("VRQTEXT");
  EXPECT_TRUE(shared);
  shared.close();
  EXPECT_FALSE(fs().openExclusiveOutput("VRQTEXT"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(bytes("vrqtext"), "records"); // not truncated before the lock

  file("vrqlst", "list");
  holdFromOutside("vrqlst", LOCK_EX);
  for (OpenMode mode : {OpenMode::SharedRead, OpenMode::ExclusiveUpdate,
                        OpenMode::ExclusiveOutput}) {
    EXPECT_FALSE(fs().open("VRQLST", mode));
    EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  }
  EXPECT_EQ(fs().remove("VRQLST"), -1);
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(bytes("vrqlst"), "list");
}

TEST_F(UnixFiles, ReadOnlyFilesRefuseWritingEvenToRoot) {
  file("vrqtext", "records", 0444);
  EXPECT_FALSE(fs().openExclusiveUpdate("VRQTEXT"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_FALSE(fs().openExclusiveOutput("VRQTEXT"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(fs().remove("VRQTEXT"), -1);
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(bytes("vrqtext"), "records");
  File fd = fs().openSharedRead("VRQTEXT");
  EXPECT_TRUE(fd);
  fd.close();
}

TEST_F(UnixFiles, DirectoriesAreNoFiles) {
  scratch_.makeDir("vrq/gen/fre");
  EXPECT_FALSE(fs().openSharedRead("FRE"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_FALSE(fs().openExclusiveOutput("FRE"));
  EXPECT_EQ(fs().remove("FRE"), -1);
}

TEST_F(UnixFiles, TextReadsDropCarriageReturnsAndEndAtCtrlZ) {
  file("vrqlst", std::string("a\r\nb\x1a"
                             "c",
                             6));
  File fd = fs().openSharedRead("VRQLST");
  char buffer[16];
  EXPECT_EQ(fd.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "a\nb");
  EXPECT_EQ(fd.read(buffer, sizeof buffer), 0);
  EXPECT_EQ(fd.read(buffer, sizeof buffer), 0);
  fd.close();

  file("crs", "\r\r\rx");
  fd = fs().openSharedRead("CRS");
  EXPECT_EQ(fd.read(buffer, 1), 1) << "carriage returns are no end";
  EXPECT_EQ(buffer[0], 'x');
  fd.close();
}

TEST_F(UnixFiles, TextWritesTurnLineFeedsIntoCrLfAndBinaryPassesBytes) {
  File fd = fs().openExclusiveOutput("OUT");
  EXPECT_EQ(fd.write("a\n", 2), 2);
  fd.setMode(FileMode::Binary);
  EXPECT_EQ(fd.write("b\n\r\x1a", 4), 4);
  EXPECT_EQ(fd.sync(), 0);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(bytes("OUT"), "a\r\nb\n\r\x1a");

  std::string big(10000, '\n');
  fd = fs().openExclusiveOutput("OUT");
  EXPECT_EQ(fd.write(big.data(), big.size()), 10000);
  fd.close();
  EXPECT_EQ(bytes("OUT").size(), 20000u) << "emptied, then written";
}

TEST_F(UnixFiles, ExclusiveUpdateIsBinaryWithLengthAndSeek) {
  file("vrqtext", std::string("0123\r\n\x1a"
                              "789",
                              10));
  File fd = fs().openExclusiveUpdate("VRQTEXT");
  EXPECT_EQ(fd.length(), 10);
  EXPECT_EQ(fd.seek(4), 4);
  char buffer[6];
  EXPECT_EQ(fd.read(buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("\r\n\x1a"
                                                "789",
                                                6));
  EXPECT_EQ(fd.seek(0), 0);
  EXPECT_EQ(fd.write("AB", 2), 2);
  EXPECT_EQ(fd.seek(-1), -1);
  fd.close();
  EXPECT_EQ(bytes("vrqtext"), std::string("AB23\r\n\x1a"
                                          "789",
                                          10));
}

TEST_F(UnixFiles, StreamsReadLinesInPieces) {
  file("vrqlst", std::string(299, 'x') + "\r\nlast\r\nno end");
  File fd = fs().openSharedRead("VRQLST");
  File &stream = fd;
  ASSERT_TRUE(stream);
  char line[120];
  std::vector<std::string> lines;
  while (stream.readLine(line, sizeof line) > 0)
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       std::string(119, 'x'), std::string(119, 'x'),
                       std::string(61, 'x') + "\n", "last\n", "no end"}));
  EXPECT_EQ(stream.close(), 0);

  file("vrqlst", "a\r\nb\x1a"
                 "c\n");
  fd = fs().openSharedRead("VRQLST");
  ASSERT_EQ(stream.readLine(line, sizeof line), 2);
  EXPECT_STREQ(line, "a\n");
  ASSERT_EQ(stream.readLine(line, sizeof line), 1);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(stream.readLine(line, sizeof line), 0);
  stream.close();
}

TEST_F(UnixFiles, StreamWritesAreTextAndReadAheadIsGivenBack) {
  File fd = fs().openExclusiveOutput("OUT");
  File &stream = fd;
  EXPECT_EQ(stream.write("x\ny"), 3);
  stream.close();
  EXPECT_EQ(bytes("OUT"), "x\r\ny");

  file("mixed", "line one\r\nrest");
  fd = fs().openSharedRead("MIXED");
  char line[120];
  ASSERT_GT(stream.readLine(line, sizeof line), 0);
  fd.setMode(FileMode::Binary);
  char rest[8];
  EXPECT_EQ(fd.read(rest, sizeof rest), 4);
  EXPECT_EQ(std::string(rest, 4), "rest");
  stream.close();
}

TEST_F(UnixFiles, ATransferAgainstTheOpensAccessIsABadFileNumber) {
  file("vrqlst", "list");
  char byte;
  File reader = fs().openSharedRead("VRQLST");
  EXPECT_EQ(reader.write("x", 1), -1);
  EXPECT_EQ(fs().lastError(), 6);
  File writer = fs().openExclusiveOutput("OUT");
  EXPECT_EQ(writer.read(&byte, 1), -1);
  EXPECT_EQ(writer.readLine(&byte, 1), -1);
  EXPECT_EQ(errorDescription(fs().lastError()), "Bad file number");
  EXPECT_EQ(bytes("vrqlst"), "list");
}

TEST_F(UnixFiles, SearchListsOrdinaryFilesSortedByDosName) {
  scratch_.makeDir("vrq/gen/fre/sub");
  file("fre/secvio.12", "");
  file("fre/LPSWRD.329", "");
  file("fre/flgfil.500", "", 0444);
  file("fre/.hidden", "");
  file("fre/Long Name.txt", "");
  std::vector<DirectoryEntry> entries;
  for (const char *pattern :
       {"C:\\VRQ\\GEN\\FRE\\*.*", "c:\\vrq\\gen\\\\fre\\*.*", "FRE\\*.*"}) {
    ASSERT_TRUE(fs().searchDirectory(pattern, entries)) << pattern;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "FLGFIL.500");
    EXPECT_EQ(entries[1].name, "LPSWRD.329");
    EXPECT_EQ(entries[2].name, "Long Name.txt");
    EXPECT_FALSE(entries[2].dosName);
    EXPECT_EQ(entries[3].name, "SECVIO.12");
    EXPECT_TRUE(entries[3].dosName);
  }
  ASSERT_TRUE(fs().searchDirectory("FRE\\SEC*.*", entries));
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(UnixFiles, SearchFindingNothingIsFileNotFound) {
  scratch_.makeDir("vrq/gen/empty");
  scratch_.makeDir("vrq/gen/dirs/sub");
  std::vector<DirectoryEntry> entries{{"STALE", true}};
  for (const char *pattern : {"EMPTY\\*.*", "DIRS\\*.*", "MISSING\\*.*"}) {
    EXPECT_FALSE(fs().searchDirectory(pattern, entries)) << pattern;
    EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
    EXPECT_TRUE(entries.empty());
  }
}

TEST_F(UnixFiles, TemporaryFilesTakeTheFirstFreeNumberAndAreHeld) {
  file("tmp1.$$$", "someone's");
  std::string name;
  File fd = fs().createTemporary(name);
  ASSERT_TRUE(fd);
  EXPECT_EQ(name, "TMP2.$$$");
  EXPECT_TRUE(hostHas("TMP2.$$$"));
  EXPECT_FALSE(fs().openSharedRead(name));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(fd.write("a\n", 2), 2);
  std::string second;
  File other = fs().createTemporary(second);
  EXPECT_EQ(second, "TMP3.$$$");
  fd.close();
  other.close();
  EXPECT_EQ(bytes("TMP2.$$$"), "a\r\n");
  EXPECT_EQ(bytes("tmp1.$$$"), "someone's");
  EXPECT_EQ(fs().remove(name), 0);
  EXPECT_FALSE(hostHas("TMP2.$$$"));
  EXPECT_EQ(fs().remove(name), -1);
  EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
}

TEST_F(UnixFiles, ASignalDeletesTheTemporaryButNothingItNoLongerOwns) {
  // In a child, which the signal ends: status 143 and what it left.
  auto endedBySignal = [&](bool deletedFirst) {
    pid_t child = ::fork();
    if (child == 0) {
      InterruptCleanup::install();
      std::string name;
      File fd = fs().createTemporary(name);
      if (!fd)
        ::_exit(1);
      if (deletedFirst) {
        fd.close();
        if (fs().remove(name) != 0)
          ::_exit(3);
        // Another run takes the free name meanwhile.
        file("TMP1.$$$", "another run's");
      }
      ::raise(SIGTERM);
      ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(endedBySignal(false), 143);
  EXPECT_FALSE(hostHas("TMP1.$$$"));
  EXPECT_EQ(endedBySignal(true), 143);
  EXPECT_EQ(bytes("TMP1.$$$"), "another run's");
}

// --- Replacements and marks ------------------------------------------------

mode_t modeOf(const std::string &path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Restores the umask.
class UmaskGuard {
public:
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard &) = delete;
  UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
  mode_t saved_;
};

TEST_F(UnixFiles, AReplacementHasTheModelsPermissionBitsAndNeverMore) {
  for (mode_t textMode : {0600, 0640, 0664}) {
    for (mode_t mask : {0, 022, 077}) {
      SCOPED_TRACE(std::to_string(textMode) + " " + std::to_string(mask));
      UmaskGuard umask(mask);
      file("vrqtext.fre", "records", textMode);
      ::unlink(scratch_.path("vrq/gen/VRQTEXT.FR$").c_str());
      File text = fs().openSharedRead("VRQTEXT.FRE");
      ASSERT_TRUE(text);
      Replacement fd = fs().createReplacement("VRQTEXT.FR$", text);
      ASSERT_TRUE(fd);
      EXPECT_EQ(modeOf(scratch_.path("vrq/gen/.VRQTEXT.FR$.new")), textMode);
      EXPECT_EQ(fd.write("copy\n", 5), 5); // binary: no CR added
      EXPECT_EQ(fd.commit(), 0);
      EXPECT_EQ(bytes("VRQTEXT.FR$"), "copy\n");
      EXPECT_EQ(modeOf(scratch_.path("vrq/gen/VRQTEXT.FR$")), textMode);
      EXPECT_FALSE(hostHas(".VRQTEXT.FR$.new"));
      text.close();
    }
  }
}

// A run as root gives the backup the text file's owner and group, so that
// the owner can still read the way back.
TEST_F(UnixFiles, AReplacementTakesTheModelsOwnerAndGroupWhereItMay) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root may give a file away";
  file("vrqtext.fre", "records", 0600);
  const std::string text = scratch_.path("vrq/gen/vrqtext.fre");
  ASSERT_EQ(::chown(text.c_str(), 65534, 65534), 0);
  File model = fs().openSharedRead("VRQTEXT.FRE");
  Replacement fd = fs().createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.write("copy", 4), 4);
  EXPECT_EQ(fd.commit(), 0);
  model.close();
  struct stat st {};
  ASSERT_EQ(::stat(scratch_.path("vrq/gen/VRQTEXT.FR$").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A link named as the backup is replaced by the copy; whatever it led to
// stays as it was.
TEST_F(UnixFiles, AReplacementTakesTheNameNeverWhatALinkThereLeadsTo) {
  file("vrqtext.fre", "records");
  file("other.txt", "another file of the drive");
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    std::string link = scratch_.path("vrq/gen/vrqtext.fr$");
    ::unlink(link.c_str());
    ASSERT_EQ(
        hard ? ::link(scratch_.path("vrq/gen/other.txt").c_str(), link.c_str())
             : ::symlink("other.txt", link.c_str()),
        0);
    File text = fs().openSharedRead("VRQTEXT.FRE");
    Replacement fd = fs().createReplacement("VRQTEXT.FR$", text);
    ASSERT_TRUE(fd);
    EXPECT_EQ(fd.write("copy", 4), 4);
    EXPECT_EQ(fd.commit(), 0);
    text.close();
    EXPECT_EQ(bytes("other.txt"), "another file of the drive");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(bytes("vrqtext.fr$"), "copy");
  }
}

TEST_F(UnixFiles, AFailedCommitDeletesTheReplacementAndSparesTheName) {
  file("vrqtext.fre", "records");
  scratch_.makeDir("vrq/gen/vrqtext.fr$"); // a rename cannot go over it
  File text = fs().openSharedRead("VRQTEXT.FRE");
  Replacement fd = fs().createReplacement("VRQTEXT.FR$", text);
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.write("copy", 4), 4);
  EXPECT_EQ(fd.commit(), -1);
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_FALSE(hostHas(".vrqtext.fr$.new"));
  EXPECT_FALSE(hostHas(".VRQTEXT.FR$.new"));
  struct stat st {};
  ASSERT_EQ(::lstat(scratch_.path("vrq/gen/vrqtext.fr$").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  text.close();
}

TEST_F(UnixFiles, AHoldLeavesTheFileAsItIsAndRefusesWhatDosRefuses) {
  file("vrqtext.fr$", "old backup");
  File fd = fs().openExclusiveHold("VRQTEXT.FR$");
  ASSERT_TRUE(fd);
  EXPECT_EQ(bytes("vrqtext.fr$"), "old backup");
  EXPECT_FALSE(fs().openSharedRead("VRQTEXT.FR$"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  fd.close();
  EXPECT_FALSE(fs().openExclusiveHold("VRQTEXT.BAK"));
  EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
  EXPECT_FALSE(hostHas("VRQTEXT.BAK"));
  file("vrqtext.bak", "read-only", 0444);
  EXPECT_FALSE(fs().openExclusiveHold("VRQTEXT.BAK"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
}

// The mark is a hidden host file beside the text file: no DOS path and no
// directory search reaches it.
TEST_F(UnixFiles, TheMarkIsAHiddenFileThatNamesTheBackup) {
  file("vrqtext.fre", "records");
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::None);
  EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(bytes(".vrqtext.fre.unfinished"),
            "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished "
            "run\r\n");
  // This run's own, and it is still going.
  EXPECT_EQ(fs().findMark("vrqtext.fre", "VRQTEXT.FR$"), MarkFound::InProgress);
  // Another run sees it so until this run ends.
  EXPECT_EQ(fileSystemAsStarted()->findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
            MarkFound::InProgress);
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs().searchDirectory("*.*", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "VRQTEXT.FRE");
  EXPECT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  EXPECT_FALSE(hostHas(".vrqtext.fre.unfinished"));
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::None);
  EXPECT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
}

// A mark a run that ended left is believed, and the next run takes it over.
TEST_F(UnixFiles, AnEndedRunsMarkIsBelievedAndTakenOver) {
  file("vrqtext.fre", "records");
  {
    auto ended = fileSystemAsStarted();
    ASSERT_EQ(ended->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  }
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::Ended);
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.BAK"), MarkFound::Unknown);
  EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(fileSystemAsStarted()->findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
            MarkFound::InProgress);
}

// A reader of an ended run's mark holds it shared for a moment; one that
// keeps it refuses the takeover, which would otherwise go on without the
// hold that tells others this run lives.
TEST_F(UnixFiles, AnEndedRunsMarkHeldByAReaderIsNotTakenOverUnheld) {
  file("vrqtext.fre", "records");
  {
    auto ended = fileSystemAsStarted();
    ASSERT_EQ(ended->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  }
  std::string line = bytes(".vrqtext.fre.unfinished");
  holdFromOutside(".vrqtext.fre.unfinished", LOCK_SH);
  EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), -1);
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(bytes(".vrqtext.fre.unfinished"), line);
  holders_.clear();
  EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(fileSystemAsStarted()->findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
            MarkFound::InProgress);
}

// A mark whose placer still lives is never taken over: that run removes it
// once its own changes are on the disk, and this run's would then go on
// unmarked. Its kind is read, and its hold refuses as a busy file does.
TEST_F(UnixFiles, AMarkInProgressIsNeverTakenOver) {
  file("vrqtext.fre", "records");
  for (MarkKind kind : {MarkKind::Run, MarkKind::Restore}) {
    auto other = fileSystemAsStarted();
    ASSERT_EQ(other->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", kind), 0);
    std::string line = bytes(".vrqtext.fre.unfinished");
    EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
              kind == MarkKind::Restore ? MarkFound::RestoreInProgress
                                        : MarkFound::InProgress);
    EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
    EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), -1);
    EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
    EXPECT_EQ(bytes(".vrqtext.fre.unfinished"), line);
    // Still the other run's: its removal leaves no mark behind.
    EXPECT_EQ(other->removeMark("VRQTEXT.FRE"), 0);
    EXPECT_FALSE(hostHas(".vrqtext.fre.unfinished"));
    EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
    EXPECT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  }
}

// A restore's mark says what its backup holds, and is told from a run's
// (the line earlier versions left included); one taken over keeps its line.
TEST_F(UnixFiles, ARestoresMarkIsToldFromARunsAndKeepsItsLine) {
  const std::string restoreLine = "VRQTEXT.FR$ holds what an unfinished "
                                  "--restore was putting back into "
                                  "VRQTEXT.FRE\r\n";
  file("vrqtext.fre", "records");
  {
    auto ended = fileSystemAsStarted();
    ASSERT_EQ(ended->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Restore),
              0);
  }
  EXPECT_EQ(bytes(".vrqtext.fre.unfinished"), restoreLine);
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
            MarkFound::RestoreEnded);
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.BAK"), MarkFound::Unknown);
  EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(bytes(".vrqtext.fre.unfinished"), restoreLine);
  ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);

  // Placed by a restore still going: another run reads its kind beside its
  // hold.
  ASSERT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Restore), 0);
  EXPECT_EQ(fileSystemAsStarted()->findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
            MarkFound::RestoreInProgress);
  ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);

  file(".vrqtext.fre.unfinished",
       "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished run\r\n");
  EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::Ended);
  // The restore's line of other paths, or cut short, is no mark of these.
  for (std::string other :
       {restoreLine.substr(0, restoreLine.size() - 3) + "X\r\n",
        restoreLine.substr(0, restoreLine.size() - 2), restoreLine + "\r\n"}) {
    file(".vrqtext.fre.unfinished", other);
    EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::Unknown);
    EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
  }
}

// What may stand at one of the tool's own hidden names without the tool
// having made it there.
struct OddObject {
  const char *what;
  // Makes it at the host path given; target is the file a link names.
  void (*make)(const std::string &at, const std::string &target);
  // At the replacement's name, a file of one name that nothing holds is
  // what a run that ended there leaves, and is cleared.
  bool leftover = false;
};
const OddObject ODD_OBJECTS[] = {
    {"symbolic link",
     [](const std::string &at, const std::string &target) {
       ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
     }},
    {"dangling link",
     [](const std::string &at, const std::string &) {
       ASSERT_EQ(::symlink("nowhere", at.c_str()), 0);
     }},
    {"hard link",
     [](const std::string &at, const std::string &target) {
       ASSERT_EQ(::link(target.c_str(), at.c_str()), 0);
     }},
    {"directory",
     [](const std::string &at, const std::string &) {
       ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
     }},
    {"FIFO",
     [](const std::string &at, const std::string &) {
       ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
     }},
    {"file of other bytes",
     [](const std::string &at, const std::string &) {
       std::ofstream(at) << "not a mark\n";
     },
     true},
};

// Only a mark as this program makes it is believed, and only what a run of
// it left is cleared from the replacement's name; anything else at those
// names is refused at once, never written through, removed nor waited for.
TEST_F(UnixFiles, AnythingElseAtTheToolsOwnNamesIsRefusedUntouched) {
  const std::string line =
      "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished run\r\n";
  for (std::string target : {"other.txt", "vrqtext.fre"})
    for (const OddObject &object : ODD_OBJECTS) {
      SCOPED_TRACE(std::string(object.what) + " of " + target);
      file("vrqtext.fre", line); // a mark's bytes, but the text file's name
      file("other.txt", line);
      const std::string mark = scratch_.path("vrq/gen/.vrqtext.fre.unfinished");
      const std::string copy = scratch_.path("vrq/gen/.VRQTEXT.FR$.new");
      object.make(mark, scratch_.path("vrq/gen/" + target));
      object.make(copy, scratch_.path("vrq/gen/" + target));
      EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
                MarkFound::Unknown);
      EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
      EXPECT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), -1);
      EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
      File text = fs().openSharedRead("VRQTEXT.FRE");
      Replacement replacement = fs().createReplacement("VRQTEXT.FR$", text);
      if (object.leftover) {
        EXPECT_TRUE(replacement);
        EXPECT_EQ(replacement.discard(), 0);
      } else {
        EXPECT_FALSE(replacement);
        EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
        struct stat st {};
        EXPECT_EQ(::lstat(copy.c_str(), &st), 0);
      }
      text.close();
      EXPECT_EQ(bytes("other.txt"), line);
      EXPECT_EQ(bytes("vrqtext.fre"), line);
      EXPECT_FALSE(hostHas("VRQTEXT.FR$"));
      std::filesystem::remove_all(mark);
      std::filesystem::remove_all(copy);
    }
}

// In a child, with the real handlers: what the signal leaves and the status
// it ends with.
struct Ended {
  int status = -1;
  std::string output;
};

Ended endedBySignal(const std::function<void(int outputFd)> &body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    InterruptCleanup::install();
    body(pipeFds[1]);
    ::_exit(2);
  }
  ::close(pipeFds[1]);
  Ended ended;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    ended.output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

TEST(EndingSignal, WritesTheBufferedMessagesAndSaysTheRunWasInterrupted) {
  for (bool changing : {false, true}) {
    Ended ended = endedBySignal([&](int out) {
      MessageOutput output(out, false);
      output.write("\nBacking up VRQTEXT.FRE");
      if (changing)
        InterruptCleanup::recordsChanging("VRQTEXT.FR$", "VRQTEXT.FRE");
      else
        InterruptCleanup::recordsSettled();
      ::raise(SIGTERM);
    });
    EXPECT_EQ(ended.status, 143);
    EXPECT_EQ(ended.output,
              "\r\nBacking up VRQTEXT.FRE\r\nRun interrupted by signal 15." +
                  std::string(changing ? " VRQTEXT.FR$ holds VRQTEXT.FRE as "
                                         "it was."
                                       : "") +
                  "\r\n");
  }
}

TEST(EndingSignal, WaitsForTheChangeUnderWayToBeComplete) {
  Ended ended = endedBySignal([](int out) {
    {
      InterruptCleanup::Critical critical;
      ::raise(SIGINT);
      // Still here: the change is finished first.
      writeAll(out, "finished", 8);
    }
    writeAll(out, "never", 5);
  });
  EXPECT_EQ(ended.status, 130);
  EXPECT_EQ(ended.output.substr(0, 8), "finished");
  EXPECT_EQ(ended.output.find("never"), std::string::npos);
}

// A message write blocked on an output nobody reads is given up: the run
// still ends, with its status.
TEST(EndingSignal, EndsARunBlockedOnAStalledOutput) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ);
  ASSERT_TRUE(capacity);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    InterruptCleanup::install();
    MessageOutput output(pipeFds[1], true);
    // Far more than the pipe holds.
    output.write(std::string(16 * static_cast<std::size_t>(capacity), 'x'));
    ::_exit(2);
  }
  ::close(pipeFds[1]);
  // Blocked once the pipe is full.
  for (int queued = 0; queued < capacity;)
    ASSERT_EQ(::ioctl(pipeFds[0], FIONREAD, &queued), 0);
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipeFds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
}

TEST_F(UnixFiles, ASignalDeletesAHalfMadeReplacement) {
  file("vrqtext.fre", "records");
  file("vrqtext.fr$", "old backup");
  Ended ended = endedBySignal([&](int) {
    File text = fs().openSharedRead("VRQTEXT.FRE");
    Replacement fd = fs().createReplacement("VRQTEXT.FR$", text);
    if (!fd || fd.write("half", 4) != 4)
      ::_exit(1);
    ::raise(SIGHUP);
  });
  EXPECT_EQ(ended.status, 128 + SIGHUP);
  EXPECT_FALSE(hostHas(".VRQTEXT.FR$.new"));
  EXPECT_EQ(bytes("vrqtext.fr$"), "old backup");
}

// Past a file-size limit a write fails with its cause; the run is not
// killed by SIGXFSZ.
TEST_F(UnixFiles, AFileSizeLimitIsAWriteError) {
  file("vrqtext.fre", "records");
  Ended ended = endedBySignal([&](int out) {
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    File text = fs().openSharedRead("VRQTEXT.FRE");
    Replacement fd = fs().createReplacement("VRQTEXT.FR$", text);
    std::string data(200, 'x');
    long put = fd.write(data.data(), data.size());
    std::string result = std::to_string(put) + " " +
                         std::string(errorDescription(fs().lastError()));
    writeAll(out, result.data(), result.size());
    fd.discard();
    text.close();
    // _exit runs no destructor: the share peers let go as an ending's do,
    // or dosemu2's lock folder keeps this scratch file's lock directories.
    SharePeer::letGoOfEveryPeerAtSignal();
    ::_exit(0);
  });
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.output, "-1 File too large");
}

TEST_F(UnixFiles, APositionKeptBySeekHoldsForEveryLaterKindOfRead) {
  file("vrqtext", "0123456789\nabcdef\n");
  File fd = fs().openExclusiveUpdate("VRQTEXT");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.seek(-1), -1);
  EXPECT_EQ(fd.seek(4), 4);
  EXPECT_EQ(fd.write("xy", 2), 2);
  char two[2];
  EXPECT_EQ(fd.read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "67");
  // A stream and text mode go on from the same place.
  File &stream = fd;
  char line[20];
  EXPECT_EQ(stream.readLine(line, sizeof line), 3);
  EXPECT_STREQ(line, "89\n");
  stream.close();
  EXPECT_EQ(bytes("vrqtext"), "0123xy6789\nabcdef\n");
}

TEST(RealMemory, IsAFixedBudget) {
  Memory real;
  EXPECT_EQ(real.freeMemory(), FREE_MEMORY_BUDGET);
  EXPECT_EQ(FREE_MEMORY_BUDGET, 65536u);
  EXPECT_EQ(real.allocate(0), nullptr);
  auto memory = real.allocate(512);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory[511], 0);
}

// In a child started with the standard descriptors named closed, whether
// each is then /dev/null: a bit per descriptor that is not.
int standardDescriptorsAfterStart(std::initializer_list<int> closed) {
  pid_t child = ::fork();
  if (child == 0) {
    for (int fd : closed)
      ::close(fd);
    if (!fillClosedStandardDescriptors())
      ::_exit(64);
    struct stat null;
    ::stat("/dev/null", &null);
    int wrong = 0;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st;
      bool isNull = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
                    st.st_rdev == null.st_rdev;
      bool wasClosed =
          std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (wasClosed && !isNull)
        wrong |= 1 << fd;
    }
    // The next file opened gets a descriptor above them.
    if (::open("/dev/null", O_RDONLY) <= 2)
      wrong |= 8;
    ::_exit(wrong);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, ClosedOnesAreFilledBeforeAnyFileIsOpened) {
  for (auto closed : {std::initializer_list<int>{1}, {2}, {0, 1, 2}, {0, 2}})
    EXPECT_EQ(standardDescriptorsAfterStart(closed), 0);
  EXPECT_EQ(standardDescriptorsAfterStart({}), 0) << "open ones are kept";
}

struct ErrnoCase {
  int error;
  IoDirection direction;
  int dos;
  std::string description;
};
void PrintTo(const ErrnoCase &c, std::ostream *os) {
  *os << "errno " << c.error << " -> " << c.dos;
}

class ErrorNumbers : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorNumbers, MapToDosNumbersAndTheirDescriptions) {
  const ErrnoCase &c = GetParam();
  EXPECT_EQ(dosErrorFromErrno(c.error, c.direction), c.dos);
  EXPECT_EQ(errorDescription(c.dos), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorNumbers,
    ::testing::Values(
        ErrnoCase{ENOENT, IoDirection::None, 2, "No such file or directory"},
        ErrnoCase{ENOTDIR, IoDirection::None, 2, "No such file or directory"},
        ErrnoCase{EACCES, IoDirection::None, 5, "Permission denied"},
        ErrnoCase{EPERM, IoDirection::None, 5, "Permission denied"},
        ErrnoCase{EWOULDBLOCK, IoDirection::None, 5, "Permission denied"},
        ErrnoCase{EROFS, IoDirection::Write, 19, "Write protected"},
        ErrnoCase{ENXIO, IoDirection::None, 5, "Permission denied"},
        ErrnoCase{ENOSYS, IoDirection::None, 1, "Invalid function"},
        ErrnoCase{EOPNOTSUPP, IoDirection::None, 1, "Invalid function"},
        ErrnoCase{EDEADLK, IoDirection::None, 33, "Lock violation"},
        ErrnoCase{ENOLCK, IoDirection::None, 33, "Lock violation"},
        ErrnoCase{EPROTO, IoDirection::None, 36,
                  "Share locks of an unknown layout"},
        ErrnoCase{ENOTCONN, IoDirection::None, 21, "Drive not ready"},
        ErrnoCase{EMFILE, IoDirection::None, 4, "Too many open files"},
        ErrnoCase{ENFILE, IoDirection::None, 4, "Too many open files"},
        ErrnoCase{EBADF, IoDirection::Read, 6, "Bad file number"},
        ErrnoCase{ENOMEM, IoDirection::None, 8, "Not enough memory"},
        ErrnoCase{EIO, IoDirection::Read, 30, "Read fault"},
        ErrnoCase{EIO, IoDirection::Write, 29, "Write fault"},
        ErrnoCase{ENOSPC, IoDirection::Write, 39, "No space left on device"},
        ErrnoCase{EFBIG, IoDirection::Write, 223, "File too large"},
        ErrnoCase{EEXIST, IoDirection::None, 80, "File exists"},
        ErrnoCase{EXDEV, IoDirection::None, 17, "Link leads out of the drive"},
        ErrnoCase{EPIPE, IoDirection::None, 30, "Read fault"},
        ErrnoCase{EPIPE, IoDirection::Write, 29, "Write fault"}));

// Whatever the kernel says, the report has a DOS number and a description.
TEST(ErrorNumbers, NoErrnoValueIsUnknown) {
  for (int error = 1; error < 134; ++error)
    for (IoDirection direction :
         {IoDirection::None, IoDirection::Read, IoDirection::Write}) {
      int dos = dosErrorFromErrno(error, direction);
      EXPECT_NE(dos, DOS_GENERAL_FAILURE) << "errno " << error;
      EXPECT_NE(errorDescription(dos), "Unknown error") << "errno " << error;
    }
}

} // namespace
} // namespace dizivav
