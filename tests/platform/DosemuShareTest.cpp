// dosemu2's share modes on a lock folder of the test's own: the rules two
// DOS programs under dosemu2 meet, the layout dosemu2 reads, and what is
// left once holders let go or die.

#include "UnixScratch.h"

#include "platform/InterruptCleanup.h"
#include "platform/unix/DosemuShare.h"
#include "platform/unix/SharePeer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dizivav {
namespace {

using support::ScratchDir;
using Access = DosemuShare::Access;
using Share = DosemuShare::Share;

const std::string FILE_PATH = "/srv/dos/drive_c/vrq/gen/VRQTEXT.FRE";

Access accessOf(int mode) { return static_cast<Access>(mode & 0x07); }
Share shareOf(int mode) { return static_cast<Share>((mode >> 4) & 0x07); }

// Every name below the lock folder, relative to it.
std::vector<std::string> entries(const std::string &root) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
    names.push_back(entry.path().lexically_relative(root).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The same, less the two folders of the files' locks once they are empty,
// which a process leaves until it ends.
std::vector<std::string> lockEntries(const std::string &root) {
  std::vector<std::string> names = entries(root);
  std::erase_if(names, [](const std::string &name) {
    return name == "dosemu2_sh" || name == "dosemu2_ex";
  });
  return names;
}

class DosemuLocks : public ::testing::Test {
protected:
  DosemuLocks() { scratch_.makeDir("dosemu2_0"); }
  std::string root() const { return scratch_.path("dosemu2_0"); }

  ScratchDir scratch_;
};

// The table measured with two dosemu2 instances: a DOS holder's mode byte,
// then the answer to each trying mode byte (R refused, . granted).
struct TableRow {
  int holder;
  const char *answers;
};
const int TRIED[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21,
                     0x22, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42};
const TableRow MEASURED[] = {
    {0x12, "RRRRRRRRRRRRRRR"}, {0x22, "RRRRRRRRRRRR.RR"},
    {0x42, "RRRRRRRRRRRR..."}, {0x20, ".RRRRR.RRRRR.RR"},
    {0x00, "...RRR.RRRRR.RR"},
};

TEST_F(DosemuLocks, TwoOpensMeetAsTwoDosProgramsUnderDosemu2Do) {
  DosemuShare share(root());
  ASSERT_TRUE(share.active());
  for (const TableRow &row : MEASURED) {
    DosemuShare::Hold holder;
    ASSERT_EQ(share.open(FILE_PATH, accessOf(row.holder), shareOf(row.holder),
                         holder),
              0);
    std::string answers;
    for (int tried : TRIED) {
      DosemuShare::Hold trier;
      int error = share.open(FILE_PATH, accessOf(tried), shareOf(tried), trier);
      EXPECT_TRUE(error == 0 || error == EWOULDBLOCK) << error;
      answers += error == 0 ? '.' : 'R';
      EXPECT_EQ(trier.empty(), error != 0);
    }
    EXPECT_EQ(answers, row.answers) << std::hex << "holder " << row.holder;
  }
  // Nothing stays once every holder let go.
  EXPECT_EQ(lockEntries(root()), std::vector<std::string>{});
}

TEST_F(DosemuLocks, AHoldIsTheDirectoriesDosemu2Reads) {
  DosemuShare share(root());
  DosemuShare::Hold hold;
  ASSERT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  std::string key = DosemuShare::keyOf(FILE_PATH);
  EXPECT_EQ(key, "\\srv\\dos\\drive_c\\vrq\\gen\\VRQTEXT.FRE");
  std::vector<std::string> directories;
  for (const std::string &name : entries(root()))
    if (name.find("/LCK..") == std::string::npos)
      directories.push_back(name);
  // The mutex is gone again; its folder stays until the program ends.
  std::vector<std::string> expected = {"dosemu2_ex", "dosemu2_sh"};
  // A deny-all holder's R and W would decide nothing: not taken.
  for (const char *state : {"", ".denyR", ".denyW", ".noncompat"})
    expected.push_back("dosemu2_sh/" + key + state);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(directories, expected);

  // Each holds one lock file of this process, locked, and is itself held.
  std::string marker = root() + "/dosemu2_sh/" + key;
  int lockFiles = 0;
  for (const auto &entry : std::filesystem::directory_iterator(marker)) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(name.rfind("LCK.." + std::to_string(::getpid()) + "_", 0), 0u);
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0) << name;
    ::close(fd);
    ++lockFiles;
  }
  EXPECT_EQ(lockFiles, 1);
  int dir = ::open(marker.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(::flock(dir, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(::flock(dir, LOCK_SH | LOCK_NB), 0); // a shared hold
  ::close(dir);
}

TEST_F(DosemuLocks, AHolderThatDiedIsLetGoAndItsLockFilesCleared) {
  DosemuShare share(root());
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    DosemuShare::Hold hold;
    int error = share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold);
    ::_exit(error == 0 && !hold.empty() ? 0 : 1); // no destructor runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  ASSERT_NE(entries(root()), std::vector<std::string>{});

  {
    DosemuShare::Hold hold;
    EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold),
              0);
    for (const std::string &name : entries(root()))
      EXPECT_EQ(name.find("LCK.." + std::to_string(child) + "_"),
                std::string::npos)
          << name;
  }
}

// The ends of a program that run no destructor of its holds.
struct EndCase {
  const char *name;
  void (*end)();
  int status;
};
void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class AnEndWithoutDestructors : public ::testing::TestWithParam<EndCase> {};

TEST_P(AnEndWithoutDestructors, LeavesNoLockBehind) {
  ScratchDir scratch;
  scratch.makeDir("dosemu2_0");
  std::string root = scratch.path("dosemu2_0");
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    InterruptCleanup::install();
    DosemuShare share(root);
    auto *hold = new DosemuShare::Hold; // never destroyed
    auto *held = new DosemuShare::Hold;
    if (share.open(FILE_PATH, Access::Read, Share::DenyNone, *hold) != 0 ||
        share.open(FILE_PATH, Access::Read, Share::DenyWrite, *held) != 0)
      ::_exit(99);
    GetParam().end();
    ::_exit(98);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  EXPECT_EQ(entries(root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    , AnEndWithoutDestructors,
    ::testing::Values(EndCase{"Exit", [] { std::exit(1); }, 1},
                      EndCase{"Signal", [] { ::raise(SIGTERM); },
                              128 + SIGTERM}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DosemuLocks, NothingIsDoneAsideWhileNoDosProgramCouldOpenTheFile) {
  DosemuShare share(root());
  DosemuShare::Hold holder;
  ASSERT_EQ(share.open(FILE_PATH, Access::Read, Share::DenyNone, holder), 0);
  int runs = 0;
  auto remove = [&] { return ++runs, 0; };
  EXPECT_EQ(share.whileNotOpen(FILE_PATH, remove), EWOULDBLOCK);
  EXPECT_EQ(runs, 0);
  holder.release();
  EXPECT_EQ(share.whileNotOpen(FILE_PATH, remove), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(lockEntries(root()), std::vector<std::string>{});
}

TEST_F(DosemuLocks, AKeyTooLongForDosemu2IsLeftAlone) {
  DosemuShare share(root());
  // dosemu2 makes "<key>.noncompat.XXXXXX" in one name.
  std::string fits = "/" + std::string(255 - 17 - 1, 'n');
  std::string tooLong = fits + "n";
  DosemuShare::Hold a, b;
  EXPECT_EQ(share.open(fits, Access::Write, Share::DenyAll, a), 0);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(share.open(tooLong, Access::Write, Share::DenyAll, b), 0);
  EXPECT_TRUE(b.empty());
}

// dosemu2's file system matches no DOS name to a host name that starts with
// a dot (and is longer than ".."), so no DOS program opens the tool's hidden
// replacements.
TEST_F(DosemuLocks, AHiddenNameIsLeftAlone) {
  DosemuShare share(root());
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open("/srv/dos/drive_c/vrq/gen/.VRQTEXT.FR$.new",
                       Access::Write, Share::DenyAll, hold),
            0);
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(entries(root()), std::vector<std::string>{});
}

TEST(DosemuFolder, ADosemu2StartedMeanwhileIsMetFromThenOn) {
  ScratchDir scratch;
  DosemuShare share(scratch.path("dosemu2_0"));
  DosemuShare::Hold before, after;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, before),
            0);
  EXPECT_TRUE(before.empty());
  scratch.makeDir("dosemu2_0"); // as dosemu2 makes it when it starts
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, after), 0);
  EXPECT_FALSE(after.empty());
}

TEST(DosemuFolder, OneRemovedDuringTheRunIsNoFileMissing) {
  ScratchDir scratch;
  scratch.makeDir("dosemu2_0");
  DosemuShare share(scratch.path("dosemu2_0"));
  std::vector<std::string> notes;
  ASSERT_EQ(share.checkBeforeRun(false, notes), "");
  std::filesystem::remove_all(scratch.path("dosemu2_0")); // /tmp emptied
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_TRUE(hold.empty());
  scratch.makeDir("dosemu2_0"); // a dosemu2 started since
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_FALSE(hold.empty());
}

TEST(DosemuFolder, AnotherUsersIsNeverTakenPartIn) {
  ScratchDir scratch;
  scratch.makeDir("dosemu2_0");
  if (::chown(scratch.path("dosemu2_0").c_str(), ::geteuid() + 1, -1) != 0)
    GTEST_SKIP() << "only root can give a folder away";
  ::chmod(scratch.path("dosemu2_0").c_str(), 0777); // and open to all
  DosemuShare share(scratch.path("dosemu2_0"));
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(entries(scratch.path("dosemu2_0")), std::vector<std::string>{});
}

struct AbsentRootCase {
  const char *name;
  void (*make)(const ScratchDir &scratch);
};

class NoDosemu2Folder : public ::testing::TestWithParam<AbsentRootCase> {};

TEST_P(NoDosemu2Folder, NothingIsTakenAndNothingMade) {
  ScratchDir scratch;
  GetParam().make(scratch);
  std::vector<std::string> before = entries(scratch.root());
  DosemuShare share(scratch.path("dosemu2_0"));
  EXPECT_FALSE(share.active());
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(share.whileNotOpen(FILE_PATH, [] { return 7; }), 7);
  EXPECT_EQ(entries(scratch.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    , NoDosemu2Folder,
    ::testing::Values(
        AbsentRootCase{"Missing", [](const ScratchDir &) {}},
        AbsentRootCase{"AFile",
                       [](const ScratchDir &s) { s.write("dosemu2_0", ""); }},
        // Someone's link in its place is never followed.
        AbsentRootCase{"ALink",
                       [](const ScratchDir &s) {
                         s.makeDir("elsewhere");
                         std::filesystem::create_directory_symlink(
                             s.path("elsewhere"), s.path("dosemu2_0"));
                       }}),
    [](const auto &info) { return std::string(info.param.name); });

// The backup's read of the text file, closed, keeps its lock directories
// for the update that follows: the update takes them over, adds its own, and
// is refused while another program reads the file meanwhile.
TEST_F(DosemuLocks, TheUpdateTakesOverTheBackupReadsDirectories) {
  DosemuShare share(root());
  auto read = [&] {
    SharePeer::Holds holds;
    EXPECT_EQ(static_cast<SharePeer &>(share).open(-1, FILE_PATH, Access::Read,
                                                   Share::DenyNone, holds),
              0);
    return holds;
  };
  read(); // closed at once
  std::vector<std::string> kept = lockEntries(root());
  // The mutex, its flock let go, noncompat, R and the marker, and their
  // locks.
  EXPECT_EQ(kept.size(), 8u);
  {
    // Another DOS program that reads the file meanwhile keeps the update out.
    DosemuShare other(root());
    DosemuShare::Hold reader;
    ASSERT_EQ(other.open(FILE_PATH, Access::Read, Share::DenyNone, reader), 0);
    DosemuShare::Hold refused;
    EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, refused),
              EWOULDBLOCK);
  }
  // Refused, it let its kept directories go: two runs that each kept their
  // read would otherwise keep each other's update out.
  EXPECT_EQ(lockEntries(root()), std::vector<std::string>{});
  read();
  kept = lockEntries(root());
  std::erase_if(kept, [](const std::string &name) {
    return name.rfind("dosemu2_ex/", 0) == 0; // the mutex, gone again
  });
  DosemuShare::Hold update;
  ASSERT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, update),
            0);
  std::vector<std::string> held = lockEntries(root());
  for (const std::string &name : kept) // the same lock files, kept
    EXPECT_NE(std::find(held.begin(), held.end(), name), held.end()) << name;
  EXPECT_EQ(held.size(), 10u); // and denyR and denyW, with no W
  {
    DosemuShare other(root());
    DosemuShare::Hold reader;
    EXPECT_EQ(other.open(FILE_PATH, Access::Read, Share::DenyNone, reader),
              EWOULDBLOCK);
  }
  update.release();
  EXPECT_EQ(lockEntries(root()), std::vector<std::string>{});

  // Any other open lets a kept read go first.
  read();
  DosemuShare::Hold list;
  ASSERT_EQ(share.open("/srv/dos/drive_c/vrq/gen/VRQLST.FRE", Access::Read,
                       Share::DenyNone, list),
            0);
  for (const std::string &name : lockEntries(root()))
    EXPECT_EQ(name.find("VRQTEXT"), std::string::npos) << name;
}

// --- What another holder, or someone else, left in the folder -------------

std::string keyDirectory(const std::string &state = "") {
  return DosemuShare::keyOf(FILE_PATH) + state;
}

// A descriptor of path, locked with flock as operation says.
FileDescriptor lockedAt(const std::string &path, int flags, int operation) {
  FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
  if (!fd || ::flock(fd.get(), operation | LOCK_NB) != 0)
    throw std::runtime_error("cannot lock " + path);
  return fd;
}

// A temporary file is written deny-all, closed and deleted at once: its
// states stay held from the close through the delete, which so needs no
// mutex, and no DOS program can open the file in between.
TEST_F(DosemuLocks, ATemporaryFilesDeleteKeepsItsWriteHoldInPlaceOfTheMutex) {
  const std::string temporary = "/srv/dos/drive_c/vrq/gen/TMP1.$$$";
  DosemuShare share(root());
  SharePeer &peer = share;
  auto writeAndClose = [&] {
    SharePeer::Holds holds;
    ASSERT_EQ(peer.open(-1, temporary, Access::Write, Share::DenyAll, holds),
              0);
  };
  writeAndClose();
  EXPECT_EQ(lockEntries(root()).size(), 8u); // four states and their locks
  DosemuShare other(root());
  DosemuShare::Hold reader;
  EXPECT_EQ(other.open(temporary, Access::Read, Share::DenyNone, reader),
            EWOULDBLOCK);
  // The mutex, held by a dosemu2 amid an open, is not waited for.
  std::string mutex = root() + "/dosemu2_ex/" + DosemuShare::keyOf(temporary);
  std::filesystem::create_directories(mutex);
  {
    FileDescriptor lockFile =
        lockedAt(mutex + "/LCK..1_abcdef", O_RDWR | O_CREAT, LOCK_EX);
    FileDescriptor directory = lockedAt(mutex, O_RDONLY | O_DIRECTORY, LOCK_EX);
    SharePeer::Holds kept;
    EXPECT_EQ(peer.keepUnopened(-1, temporary, kept), 0);
  }
  std::filesystem::remove_all(mutex);
  EXPECT_EQ(lockEntries(root()), std::vector<std::string>{});

  // Any other open lets such a hold go first.
  writeAndClose();
  DosemuShare::Hold list;
  ASSERT_EQ(share.open("/srv/dos/drive_c/vrq/gen/VRQLST.FRE", Access::Read,
                       Share::DenyNone, list),
            0);
  for (const std::string &name : lockEntries(root()))
    EXPECT_EQ(name.find("TMP1"), std::string::npos) << name;
}

// dosemu2 removes dosemu2_sh once it is empty and makes it anew: an open
// after that looks for the file's states in the new one.
TEST_F(DosemuLocks, ADosemu2ShMadeAnewBetweenTwoOpensIsTheOneLookedIn) {
  DosemuShare share(root());
  {
    DosemuShare::Hold first;
    ASSERT_EQ(share.open(FILE_PATH, Access::Read, Share::DenyNone, first), 0);
  }
  ASSERT_EQ(::rmdir((root() + "/dosemu2_sh").c_str()), 0);
  DosemuShare other(root());
  DosemuShare::Hold holder;
  ASSERT_EQ(other.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, holder),
            0);
  DosemuShare::Hold second;
  EXPECT_EQ(share.open(FILE_PATH, Access::Read, Share::DenyNone, second),
            EWOULDBLOCK);
}

// A hung dosemu2 (one stopped amid an open) holds the file's mutex: the
// open is refused at once, for the caller's countdown, and goes through once
// it is let go.
TEST_F(DosemuLocks, AMutexHeldElsewhereRefusesTheOpenWithoutWaiting) {
  std::string mutex = root() + "/dosemu2_ex/" + keyDirectory();
  std::filesystem::create_directories(mutex);
  auto lockFile = std::make_unique<FileDescriptor>(
      lockedAt(mutex + "/LCK..1_abcdef", O_RDWR | O_CREAT, LOCK_EX));
  auto directory = std::make_unique<FileDescriptor>(
      lockedAt(mutex, O_RDONLY | O_DIRECTORY, LOCK_EX));
  DosemuShare share(root());
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold),
            EWOULDBLOCK);
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(share.whileNotOpen(FILE_PATH, [] { return 0; }), EWOULDBLOCK);
  // Its own lock file is all that stays of the try.
  EXPECT_EQ(lockEntries(root()),
            (std::vector<std::string>{"dosemu2_ex/" + keyDirectory(),
                                      "dosemu2_ex/" + keyDirectory() +
                                          "/LCK..1_abcdef"}));
  ::unlink((mutex + "/LCK..1_abcdef").c_str());
  directory.reset();
  lockFile.reset();
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_FALSE(hold.empty());
}

// Layouts that are not this revision's, each made in a fresh folder: what
// the check before a run says about it (empty: nothing), and whether an open
// then takes part.
struct LayoutCase {
  const char *name;
  void (*make)(const std::string &root);
  std::string said; // a part of the check's answer, or "" for none
};
void PrintTo(const LayoutCase &c, std::ostream *out) { *out << c.name; }

class ALockFolderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ALockFolderLayout, IsCheckedBeforeTheRunTakesPart) {
  ScratchDir scratch;
  scratch.makeDir("dosemu2_0");
  std::string root = scratch.path("dosemu2_0");
  scratch.makeDir("elsewhere");
  GetParam().make(root);
  std::vector<std::string> before = entries(root);
  DosemuShare share(root);
  std::vector<std::string> notes;
  std::string said = share.checkBeforeRun(false, notes);
  std::string expected = GetParam().said;
  DosemuShare::Hold hold;
  int answer = share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold);
  if (expected.empty()) {
    EXPECT_EQ(said, "");
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(hold.empty());
    return;
  }
  EXPECT_NE(said.find("dosemu2 lock folder " + root + ": "), std::string::npos)
      << said;
  EXPECT_NE(said.find(expected), std::string::npos) << said;
  // Not taken part in until the operator says to go on; nothing made
  // meanwhile.
  EXPECT_TRUE(hold.empty()) << answer;
  EXPECT_EQ(entries(root), before);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path("elsewhere")));
}

void link(const std::string &root, const std::string &at) {
  std::filesystem::create_directory_symlink(root + "/../elsewhere",
                                            root + "/" + at);
}

INSTANTIATE_TEST_SUITE_P(
    , ALockFolderLayout,
    ::testing::Values(
        LayoutCase{
            "ThisRevisions",
            [](const std::string &root) {
              for (const char *name :
                   {"dosemu2_sh", "dosemu2_ex", "dosemu2_shm", "dosemu2_shmex",
                    "dosemu2_shmsh", "dosemu2_pshm_a1B2c3",
                    "dosemu2_shmsh_dosemu2_pshm_a1B2c3", "\\srv\\x.R.Zz09aB"})
                std::filesystem::create_directory(root + "/" + name);
            },
            ""},
        LayoutCase{"ANewerRevisionsFolder",
                   [](const std::string &root) {
                     std::filesystem::create_directories(root +
                                                         "/dosemu2_sh.v2/x");
                   },
                   "unexpected dosemu2_sh.v2"},
        LayoutCase{"AFileForTheMutexes",
                   [](const std::string &root) {
                     std::ofstream(root + "/dosemu2_ex") << "";
                   },
                   "unexpected dosemu2_ex (not a directory)"},
        LayoutCase{"ALinkForTheOpens",
                   [](const std::string &root) { link(root, "dosemu2_sh"); },
                   "unexpected dosemu2_sh (not a directory)"},
        LayoutCase{"ALinkForAKey",
                   [](const std::string &root) {
                     std::filesystem::create_directory(root + "/dosemu2_sh");
                     link(root, "dosemu2_sh/" + keyDirectory());
                   },
                   "unexpected dosemu2_sh/" + keyDirectory() +
                       " (not a directory)"},
        LayoutCase{"OpenToOthers",
                   [](const std::string &root) { ::chmod(root.c_str(), 0777); },
                   "others may write to it"}),
    [](const auto &info) { return std::string(info.param.name); });

// Met after the check, during the run: the open fails, and nothing is
// made or removed through the link.
TEST_F(DosemuLocks, ALinkAtAKeyMetDuringTheRunRefusesTheOpen) {
  DosemuShare share(root());
  std::vector<std::string> notes;
  ASSERT_EQ(share.checkBeforeRun(false, notes), "");
  scratch_.makeDir("elsewhere");
  scratch_.makeDir("dosemu2_0/dosemu2_sh");
  std::filesystem::create_directory_symlink(
      scratch_.path("elsewhere"), root() + "/dosemu2_sh/" + keyDirectory());
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold),
            DosemuShare::LAYOUT_UNKNOWN);
  EXPECT_TRUE(hold.empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path("elsewhere")));
  EXPECT_EQ(lockEntries(root()),
            std::vector<std::string>{"dosemu2_sh/" + keyDirectory()});
}

// A holder that locks its lock file but not the directory is no holder of
// this revision: the open is refused as an unknown layout, never granted.
TEST_F(DosemuLocks, ALockFileHeldInADirectoryNobodyHoldsIsNoLayoutItKnows) {
  std::string state = root() + "/dosemu2_sh/" + keyDirectory(".W");
  std::filesystem::create_directories(state);
  FileDescriptor lockFile =
      lockedAt(state + "/LCK..1_abcdef", O_RDWR | O_CREAT, LOCK_EX);
  DosemuShare share(root());
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold),
            DosemuShare::LAYOUT_UNKNOWN);
  EXPECT_TRUE(hold.empty());
  EXPECT_TRUE(std::filesystem::exists(state + "/LCK..1_abcdef"));
}

// The operator's choice: the run takes part as far as the layout is known.
TEST_F(DosemuLocks, GoingOnRegardlessTakesPartInWhatIsKnown) {
  scratch_.makeDir("dosemu2_0/dosemu2_sh.v2");
  DosemuShare share(root());
  std::vector<std::string> notes;
  EXPECT_NE(share.checkBeforeRun(true, notes), "");
  DosemuShare::Hold hold;
  EXPECT_EQ(share.open(FILE_PATH, Access::ReadWrite, Share::DenyAll, hold), 0);
  EXPECT_FALSE(hold.empty());
}

// Runs killed between making "<name>.XXXXXX" and renaming it into place
// leave it: the check clears those whose lock files are all a dead
// process's, and leaves a live maker's and one without a lock file (its
// maker may be about to make one).
TEST_F(DosemuLocks, DeadRunsHalfMadeLockDirectoriesAreCleared) {
  pid_t dead = ::fork();
  ASSERT_NE(dead, -1);
  if (dead == 0)
    ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  std::string deadOne = keyDirectory(".R.aB3dE9");
  std::string liveOne = keyDirectory(".W.Qq7Zz1");
  std::string empty = keyDirectory(".kK4mN2");
  for (const std::string &name : {deadOne, liveOne, empty})
    scratch_.makeDir("dosemu2_0/" + name);
  scratch_.write(
      "dosemu2_0/" + deadOne + "/LCK.." + std::to_string(dead) + "_x1y2z3", "");
  FileDescriptor live = lockedAt(root() + "/" + liveOne + "/LCK.." +
                                     std::to_string(::getpid()) + "_x1y2z3",
                                 O_RDWR | O_CREAT, LOCK_EX);
  DosemuShare share(root());
  std::vector<std::string> notes;
  EXPECT_EQ(share.checkBeforeRun(false, notes), "");
  EXPECT_EQ(
      entries(root()),
      (std::vector<std::string>{
          liveOne, liveOne + "/LCK.." + std::to_string(::getpid()) + "_x1y2z3",
          empty}));
}

TEST(DosemuFolders, OtherUsersAndSetuidOnesAreOutOfReach) {
  ScratchDir scratch;
  std::string own = "dosemu2_" + std::to_string(::getuid());
  for (const std::string &name :
       {own, std::string("dosemu2_4242"), own + "_4243",
        std::string("dosemu2_"), std::string("dosemu2_sh"),
        std::string("dosemu2_1_"), std::string("dosemu2_mlemu_abc")})
    scratch.makeDir(name);
  std::vector<std::string> found =
      DosemuShare::foldersOutOfReach(scratch.root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{scratch.path(own + "_4243"),
                                             scratch.path("dosemu2_4242")}));
}

} // namespace
} // namespace dizivav
