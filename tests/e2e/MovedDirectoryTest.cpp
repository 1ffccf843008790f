// A directory swapped for a link while a run waits: the run goes on in the
// directories it started in, and nothing outside them is read or written.

#include "Checks.h"
#include "KernelLocks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <system_error>
#include <vector>

namespace dizivav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string TEXT_FILE = "VRQTEXT.FRE";

// Files in some directory, written as the scratch tree writes its own.
struct FilesAt : ScratchFiles {
  explicit FilesAt(fs::path dir) : ScratchFiles(std::move(dir)) {}
};

// Swaps two names at once, as an attacker's RENAME_EXCHANGE loop does.
void exchange(const fs::path &a, const fs::path &b) {
  ASSERT_EQ(
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << a << " " << b;
}

// Two names swapped by the test, swapped back however the test ends, and
// what it made beside the scratch tree removed then: a failing test leaves
// no folder behind, and the tree's own removal finds its own directories.
class Swap {
public:
  Swap(fs::path a, fs::path b, std::vector<fs::path> beside = {})
      : a_(std::move(a)), b_(std::move(b)), beside_(std::move(beside)) {}
  Swap(const Swap &) = delete;
  Swap &operator=(const Swap &) = delete;
  ~Swap() {
    if (swapped_)
      ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
    std::error_code ignored;
    for (const fs::path &path : beside_)
      fs::remove_all(path, ignored);
  }
  void operator()() {
    exchange(a_, b_);
    swapped_ = !swapped_;
  }

private:
  fs::path a_, b_;
  std::vector<fs::path> beside_;
  bool swapped_ = false;
};

// Another tree that a link may lead the run to: its own list file and
// language file, which must never reach the text file.
void writeDecoy(const FilesAt &decoy) {
  decoy.writeFile(TEXT_FILE, textRecords(20));
  decoy.writeListFile("VRQLST.FRE", {"0015X Decoy line"});
  decoy.writeLanguageDir("FRE", {{"DECOY.16", "decoy\r\n"}});
}

// The run holds the text file and waits for its list file; meanwhile
// swapped names (swap) put a link where a directory of its path was. It
// applies its own list and language directory to its own text file, found
// afterwards under realWork, and leaves the decoy as it was.
void runWhileSwapped(ScratchTree &tree, const std::function<void()> &swap,
                     const fs::path &realWork, const FilesAt &decoy) {
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  writeDecoy(decoy);

  // Held from this process: a holder of the tree's keeps its own files in
  // the drive, which the swap may move away.
  FileDescriptor list(
      ::open((tree.workDir() / "VRQLST.FRE").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(list.get(), LOCK_EX | LOCK_NB), 0);
  auto term = tree.run({"FRE"});
  ASSERT_TRUE(term->waitUntil([&] {
    return heldExclusively(tree.workDir() / TEXT_FILE);
  })) << term->dump();
  swap();
  list.reset();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  FilesAt real(realWork);
  std::string text = real.readFile(TEXT_FILE);
  EXPECT_TRUE(sameBytes(
      text, applied(original, {{13, textRecord('X', "Welcome")},
                               {12, textRecord('1', "%C:\\VRQ\\GEN\\FRE\\"
                                                    "SECVIO.12")}})));
  EXPECT_TRUE(sameBytes(real.readFile("VRQTEXT.FR$"), original));
  EXPECT_FALSE(real.exists(".VRQTEXT.FRE.unfinished"));
  EXPECT_TRUE(sameBytes(decoy.readFile(TEXT_FILE), textRecords(20)));
  for (const char *left : {".VRQTEXT.FRE.unfinished", "VRQTEXT.FR$",
                           ".VRQTEXT.FR$.new", "TMP1.$$$"})
    EXPECT_FALSE(decoy.exists(left)) << left;
}

TEST(MovedDirectory, TheCurrentDirectorySwappedForALinkIsNotFollowed) {
  ScratchTree tree;
  fs::path vrq = tree.driveC() / "VRQ";
  FilesAt decoy(vrq / "OTHER");
  fs::create_directories(vrq / "OTHER");
  fs::create_directory_symlink("OTHER", vrq / "LINK");
  Swap swap(vrq / "GEN", vrq / "LINK");
  runWhileSwapped(tree, std::ref(swap), vrq / "LINK", decoy);
}

TEST(MovedDirectory, TheDriveRootSwappedForALinkOutOfTheDriveIsNotFollowed) {
  ScratchTree tree;
  fs::path root = tree.driveC();
  fs::path outside = root.string() + "-outside";
  fs::path link = root.string() + "-link";
  Swap swap(root, link, {link, outside});
  FilesAt decoy(outside / "VRQ" / "GEN");
  fs::create_directory_symlink(outside, link);
  runWhileSwapped(tree, std::ref(swap), link / "VRQ" / "GEN", decoy);
}

// A signal while the backup's copy is written deletes the copy in the
// directory the run made it in, even when that directory has been swapped
// for a link meanwhile: a file of the same name where the link leads stays.
TEST(MovedDirectory, ASignalDeletesOnlyTheRunsOwnCopy) {
  ScratchTree tree;
  fs::path vrq = tree.driveC() / "VRQ";
  FilesAt decoy(vrq / "OTHER");
  fs::create_directories(vrq / "OTHER");
  decoy.writeFile(".VRQTEXT.FR$.new", "not the run's");
  fs::create_directory_symlink("OTHER", vrq / "LINK");
  Swap swap(vrq / "GEN", vrq / "LINK");
  std::string original = textRecords(21);
  tree.writeFile(TEXT_FILE, original);
  // Held at the copy's one write, the copy made and not yet in place.
  auto term = tree.run(
      {"FRE"}, {}, {},
      SyscallStop{SYS_pwrite64, 1, static_cast<long>(original.size())});
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  ASSERT_TRUE(FilesAt(vrq / "GEN").exists(".VRQTEXT.FR$.new"));
  swap();
  term->signal(SIGTERM);
  term->resume();
  EXPECT_EQ(term->waitForExit(), 128 + SIGTERM) << term->dump();

  FilesAt real(vrq / "LINK");
  EXPECT_FALSE(real.exists(".VRQTEXT.FR$.new"));
  EXPECT_TRUE(sameBytes(real.readFile(TEXT_FILE), original));
  EXPECT_EQ(decoy.readFile(".VRQTEXT.FR$.new"), "not the run's");
}

} // namespace
} // namespace dizivav::e2e
