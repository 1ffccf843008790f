// Objects at the tool's own names that it did not make there, names DOS
// takes for devices, and file systems that cannot do all a run needs: each
// is told in one message and nothing is written through it.

#include "Checks.h"
#include "ScratchTree.h"
#include "UnwritableDirectoryRuns.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace dizivav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string TEXT_FILE = "VRQTEXT.FRE";
const std::string NOT_OURS = "Not a file of this program's making";

// A file beside the drive, outside it.
struct Outside {
  explicit Outside(const ScratchTree &tree)
      : path(tree.driveC().string() + "-outside") {
    writeBytes(path, "outside the drive\n");
  }
  ~Outside() { fs::remove(path); }
  std::string bytes() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path path;
};

struct OddObject {
  const char *name;
  // Makes it at path, given the text file and a file outside the drive.
  std::function<void(const fs::path &at, const fs::path &text,
                     const fs::path &outside)>
      make;
};
void PrintTo(const OddObject &c, std::ostream *out) { *out << c.name; }

const OddObject ODD_OBJECTS[] = {
    {"AHardLinkOutOfTheDrive",
     [](const fs::path &at, const fs::path &, const fs::path &outside) {
       fs::create_hard_link(outside, at);
     }},
    {"AHardLinkOfTheTextFile",
     [](const fs::path &at, const fs::path &text, const fs::path &) {
       fs::create_hard_link(text, at);
     }},
    {"ALinkOutOfTheDrive",
     [](const fs::path &at, const fs::path &, const fs::path &outside) {
       fs::create_symlink(outside, at);
     }},
    {"ADirectory", [](const fs::path &at, const fs::path &,
                      const fs::path &) { fs::create_directory(at); }},
    {"AFifo",
     [](const fs::path &at, const fs::path &, const fs::path &) {
       ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
     }},
};

// The tool's own hidden names beside the text file and its backup, and how
// a run ends that meets something else there.
struct OwnName {
  const char *name;
  std::string hidden;
  int status;
  std::string message;
};
void PrintTo(const OwnName &c, std::ostream *out) { *out << c.name; }

const OwnName OWN_NAMES[] = {
    {"TheMark", ".VRQTEXT.FRE.unfinished", 1,
     "Error encountered looking for the unfinished-run mark of VRQTEXT.FRE"},
    {"TheReplacement", ".VRQTEXT.FR$.new", 13,
     "Error encountered opening file!"},
};

class AtTheToolsOwnName
    : public ::testing::TestWithParam<std::tuple<OwnName, OddObject>> {};

// The run stops before anything is written, naming what is there; it
// neither hangs on a FIFO, nor writes through a link, nor waits for it.
TEST_P(AtTheToolsOwnName, TheRunNamesItAndWritesNothing) {
  const auto &[own, object] = GetParam();
  ScratchTree tree;
  Outside outside(tree);
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeFile("VRQTEXT.FR$", "old backup");
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  object.make(tree.workDir() / own.hidden, tree.workDir() / TEXT_FILE,
              outside.path);

  auto term = tree.run({"FRE"});
  EXPECT_EQ(term->waitForExit(), own.status) << term->dump();
  long row = rowIndex(*term, own.message);
  EXPECT_GE(row, 0) << term->dump();
  EXPECT_EQ(rowIndex(*term, own.hidden + ": " + NOT_OURS), row + 1)
      << term->dump();
  EXPECT_EQ(rowsContaining(*term, "busy"), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
  EXPECT_EQ(tree.readFile("VRQTEXT.FR$"), "old backup");
  EXPECT_EQ(outside.bytes(), "outside the drive\n");
}

INSTANTIATE_TEST_SUITE_P(Objects, AtTheToolsOwnName,
                         ::testing::Combine(::testing::ValuesIn(OWN_NAMES),
                                            ::testing::ValuesIn(ODD_OBJECTS)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  "_" + std::get<1>(info.param).name;
                         });

// What may stand at the mark's or the backup's name, and whether a run
// stops there: --check must say so exactly when it does, and look at it
// without opening or changing it.
struct CheckedObject {
  const char *name;
  std::string at; // the host name in the working directory
  OddObject object;
  bool stops;
};
void PrintTo(const CheckedObject &c, std::ostream *out) { *out << c.name; }

const char *const MARK = ".VRQTEXT.FRE.unfinished";
const char *const BACKUP = "VRQTEXT.FR$";

// A file of another user's (nobody's) with bytes of its own.
const OddObject OTHERS_FILE = {
    "AnotherUsersFile",
    [](const fs::path &at, const fs::path &, const fs::path &) {
      writeBytes(at.string(), "someone else's\n");
      ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
    }};
const OddObject READ_ONLY_FILE = {
    "AReadOnlyFile",
    [](const fs::path &at, const fs::path &, const fs::path &) {
      writeBytes(at.string(), "old backup");
      fs::permissions(at, fs::perms::owner_read | fs::perms::group_read |
                              fs::perms::others_read);
    }};

std::vector<CheckedObject> checkedObjects() {
  std::vector<CheckedObject> cases;
  for (const OddObject &object : ODD_OBJECTS)
    cases.push_back({object.name, MARK, object, true});
  cases.push_back({OTHERS_FILE.name, MARK, OTHERS_FILE, true});
  // At the backup's name, a link or another file's second name is replaced
  // (never followed); what the run's hold of the old backup is refused is
  // a stop.
  for (const OddObject &object : ODD_OBJECTS) {
    std::string name = object.name;
    cases.push_back({object.name, BACKUP, object,
                     name == "ADirectory" || name == "AFifo" ||
                         name == "AHardLinkOfTheTextFile"});
  }
  cases.push_back({READ_ONLY_FILE.name, BACKUP, READ_ONLY_FILE, true});
  // Root may write it; anyone else may not.
  cases.push_back({OTHERS_FILE.name, BACKUP, OTHERS_FILE, ::geteuid() != 0});
  return cases;
}

// The cause a run names for what stands at the backup's name.
std::string backupRefusal(const std::string &object) {
  if (object == "ADirectory")
    return "a directory";
  if (object == "AFifo")
    return "a FIFO or a device";
  if (object == "AHardLinkOfTheTextFile")
    return "a second name of VRQTEXT.FRE itself";
  return "a file this user may not write (read-only, or another's)";
}

class CheckAtTheToolsOwnName : public ::testing::TestWithParam<CheckedObject> {
};

TEST_P(CheckAtTheToolsOwnName, SaysARunWouldStopExactlyWhenItDoes) {
  const CheckedObject &c = GetParam();
  ScratchTree tree;
  Outside outside(tree);
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  c.object.make(tree.workDir() / c.at, tree.workDir() / TEXT_FILE,
                outside.path);

  auto check =
      tree.start({"/bin/sh", "-c", "exec \"$0\" --check FRE >check.txt",
                  ScratchTree::program()});
  int checked = check->waitForExit();
  std::string report = tree.readFile("check.txt");
  std::string finding =
      "C:\\VRQ\\GEN\\" + c.at + ": error: a run would stop here: ";
  EXPECT_EQ(checked, c.stops ? 7 : 0) << report << check->dump();
  EXPECT_EQ(report.find(finding) != std::string::npos, c.stops) << report;
  if (c.stops) {
    EXPECT_NE(report.find("a run would stop at C:\\VRQ\\GEN\\" + c.at + "\r\n"),
              std::string::npos)
        << report;
  }
  // --diff tells the same stop, in place of the record a run would change.
  auto diff = tree.run({"--diff", "FRE"});
  EXPECT_EQ(diff->waitForExit(), c.stops ? 7 : 11) << diff->dump();
  EXPECT_EQ(rowIndex(*diff, "A run would stop at C:\\VRQ\\GEN\\" + c.at) >= 0,
            c.stops)
      << diff->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
  EXPECT_EQ(outside.bytes(), "outside the drive\n");

  // The run itself, the oracle: it stops there, or completes. What the
  // hold of the backup refuses no wait clears: the run says so at once, in
  // the words --check gives, with no countdown.
  auto run = tree.run({"FRE"});
  int status = run->waitForExit();
  EXPECT_EQ(status != 0, c.stops) << run->dump();
  if (c.stops && c.at == BACKUP) {
    EXPECT_EQ(status, 5) << run->dump();
    std::string said = "C:\\VRQ\\GEN\\VRQTEXT.FR$: " + backupRefusal(c.name) +
                       " stands where the backup of VRQTEXT.FRE goes";
    // The first row of it: a longer line goes on in the next.
    EXPECT_GE(rowIndex(*run, said.substr(0, 80)), 0) << run->dump();
    EXPECT_EQ(rowsContaining(*run, "busy"), 0) << run->dump();
    EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
    EXPECT_FALSE(tree.exists(".VRQTEXT.FR$.new"));
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, CheckAtTheToolsOwnName,
                         ::testing::ValuesIn(checkedObjects()),
                         [](const auto &info) {
                           return std::string(info.param.at == MARK
                                                  ? "TheMark"
                                                  : "TheBackup") +
                                  "_" + info.param.name;
                         });

// A replacement a killed run left under the one name is removed by the
// next run: whatever the runs before, at most that one is ever there.
TEST(Leftover, AKilledRunsCopyIsRemovedByTheNext) {
  ScratchTree tree;
  std::string original = textRecords(616);
  tree.writeFile(TEXT_FILE, original);
  for (int killed = 0; killed < 3; ++killed) {
    // Held at the copy's write, then killed: the copy stays behind.
    auto term = tree.run(
        {"FRE"}, {}, {},
        SyscallStop{SYS_pwrite64, 1, static_cast<long>(original.size())});
    ASSERT_TRUE(term->waitForStop()) << term->dump();
    // SIGKILL ends it there, held as it is; its gate ends with it.
    term->signal(SIGKILL);
    EXPECT_EQ(term->waitForExit(), 128 + SIGKILL) << term->dump();
    EXPECT_TRUE(tree.exists(".VRQTEXT.FR$.new"));
  }
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
  for (const auto &entry : fs::directory_iterator(tree.workDir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("."))
        << entry.path();
}

// DOS opens these names as devices, whatever the extension: a reference
// to CON.16 would leave the host program waiting for the keyboard.
TEST(DeviceNames, NeverBecomeReferencesNorALanguageDirectory) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  const std::vector<std::string> devices = {"AUX.14", "CLOCK$.11", "COM1.15",
                                            "CON.16", "LPT1.12",   "NUL.13",
                                            "PRN.10"};
  std::map<std::string, std::string> files;
  for (const std::string &name : devices)
    files[name] = "prompt\r\n";
  tree.writeLanguageDir("FRE", files);

  auto term = tree.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  for (const std::string &name : devices)
    EXPECT_GE(rowIndex(*term, name + "   Not processed! (a DOS device name)"),
              0)
        << name << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));

  tree.writeFile("VRQTEXT.NUL", original);
  tree.writeLanguageDir("NUL", {{"SECVIO.12", "Violation\r\n"}});
  auto nul = tree.run({"NUL"});
  EXPECT_EQ(nul->waitForExit(), 1) << nul->dump();
  EXPECT_GE(rowIndex(*nul, "Not a valid language extension: NUL"), 0)
      << nul->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.NUL"), original));
}

// "> log 2>&1": each error report follows the message it belongs to,
// though the messages wait in their 512-byte block.
TEST(CombinedLog, AnErrorReportFollowsItsMessage) {
  ScratchTree tree;
  tree.writeTextFile(TEXT_FILE, 20);
  fs::create_directory(tree.workDir() / ".VRQTEXT.FRE.unfinished");
  auto term = tree.start({"/bin/sh", "-c", "exec \"$0\" FRE >run.log 2>&1",
                          ScratchTree::program()});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_EQ(tree.readFile("run.log"),
            "\r\nError encountered looking for the unfinished-run mark of "
            "VRQTEXT.FRE\n.VRQTEXT.FRE.unfinished: " +
                NOT_OURS + "\n");
}

// Permission bits and owners that the file system cannot hold are no reason
// to stop: the run is complete, and its backup too.
TEST(BitsRefused, ARunWhereNoBitsCanBeSetIsComplete) {
  const char *given = std::getenv("ASAN_OPTIONS");
  std::string asanOptions =
      std::string(given ? given : "") + ":verify_asan_link_order=0";
  for (int error : {ENOSYS, EOPNOTSUPP, EPERM}) {
    SCOPED_TRACE(std::strerror(error));
    ScratchTree tree;
    std::string original = textRecords(20);
    tree.writeFile(TEXT_FILE, original);
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
    auto term =
        tree.run({"FRE"}, {{"LD_PRELOAD", BITS_REFUSED},
                           {"DIZIVAV_TEST_BITS_ERRNO", std::to_string(error)},
                           // The sanitizers' build lets a library come first.
                           {"ASAN_OPTIONS", asanOptions}});
    ASSERT_EQ(term->waitForExit(), 0) << term->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
    EXPECT_GE(rowIndex(*term, "SECVIO.12   Record number #12"), 0)
        << term->dump();
  }
}

// A large allocation refused as near an address-space limit: by the
// preloaded malloc, or under the sanitizers by their allocator itself.
std::map<std::string, std::string> allocationLimit() {
#if defined(__SANITIZE_ADDRESS__)
  const char *given = std::getenv("ASAN_OPTIONS");
  return {{"ASAN_OPTIONS", std::string(given ? given : "") +
                               ":allocator_may_return_null=1"
                               ":max_allocation_size_mb=1"}};
#else
  return {{"LD_PRELOAD", MALLOC_LIMIT},
          {"DIZIVAV_TEST_MALLOC_LIMIT", "100000"}};
#endif
}

// A large allocation that fails (an address-space limit, a machine short of
// memory) ends the run as a failed buffer allocation does: the message and
// status 1, never an uncaught exception's abort. Here it is the language
// directory's list of files that cannot grow past a limit: the limit above.
TEST(AllocationRefused, EndsTheRunWithTheMessageNotAnAbort) {
  std::map<std::string, std::string> env = allocationLimit();
#if defined(__SANITIZE_ADDRESS__)
  const int count = 17000; // a list of more than 1 MB
#else
  const int count = 5000;
#endif
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  std::map<std::string, std::string> files;
  for (int n = 1; n <= count; ++n)
    files["F" + std::to_string(n) + ".1"] = "x";
  tree.writeLanguageDir("FRE", files);
  auto term = tree.run({"FRE"}, env);
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_GE(rowIndex(*term, "Error encountered allocating "), 0)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
}

// --check and --diff read a list line in pieces and keep only its start:
// one line of 100 MiB under the allocation limit above gives what the same
// line of 200 characters gives, but for the text's length and the columns
// beyond the start. The line ends in a Latin-1 letter, which only its end
// shows.
TEST(AllocationRefused, AnEnormousListLineIsCheckedInBoundedMemory) {
  std::map<std::string, std::string> env = allocationLimit();
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.14", "Violation\r\n"}});
  auto listFile = [](std::size_t padding) {
    return "0012 1 Bienvenue " + std::string(padding, 'x') +
           " caf\xE9\r\n0013X Fin\r\n";
  };
  auto outputs = [&](std::size_t padding) {
    tree.writeFile("VRQLST.FRE", listFile(padding));
    std::map<std::string, std::string> results;
    for (std::string command : {"--check", "--diff"}) {
      auto term = tree.start({"/bin/sh", "-c",
                              "exec \"$0\" " + command + " FRE >out.txt",
                              ScratchTree::program()},
                             env);
      // 10: errors, and a run would not stop; 11: a run changes records.
      EXPECT_EQ(term->waitForExit(), command == "--check" ? 10 : 11)
          << term->dump();
      results[command] = tree.readFile("out.txt");
    }
    return results;
  };
  const std::size_t shortPadding = 200;
  const std::size_t longPadding = std::size_t{100} << 20;
  auto expected = outputs(shortPadding);
  auto got = outputs(longPadding);
  // "0012 1 " and the text: the length's count and the letter's column.
  auto grown = [](std::string text, std::size_t from, std::size_t to) {
    std::string was = std::to_string(from);
    for (std::size_t at = 0; (at = text.find(was, at)) != std::string::npos;
         at += std::to_string(to).size())
      text.replace(at, was.size(), std::to_string(to));
    return text;
  };
  std::size_t shortText = listFile(shortPadding).find('\r') - 6;
  std::size_t shortColumn = listFile(shortPadding).find('\xE9') + 1;
  std::string check =
      grown(grown(expected["--check"], shortText,
                  shortText + longPadding - shortPadding),
            shortColumn, shortColumn + longPadding - shortPadding);
  EXPECT_EQ(got["--check"], check);
  EXPECT_NE(got["--check"].find(
                "VRQLST.FRE:1:86: error: the text has " +
                std::to_string(shortText + longPadding - shortPadding) +
                " characters"),
            std::string::npos)
      << got["--check"];
  EXPECT_EQ(got["--diff"], expected["--diff"]);
}

// A file system mounted for this test at the working directory, removed
// at the end; skipped where the machine does not allow it.
class MountedWork : public ::testing::Test {
protected:
  void TearDown() override {
    if (mounted_)
      ::umount2(tree_.workDir().c_str(), MNT_DETACH);
  }
  // Mounts source (type, options) over the working directory.
  bool mount(const std::string &source, const char *type,
             const std::string &options) {
    if (::geteuid() != 0) {
      reason_ = "mounting needs root";
      return false;
    }
    if (::mount(source.c_str(), tree_.workDir().c_str(), type, 0,
                options.c_str()) != 0) {
      reason_ = std::string("mount ") + type + ": " + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }
  ScratchTree tree_;
  std::string reason_;
  bool mounted_ = false;
};

// A read-only file system never clears: the run stops at once with DOS's
// write-protect error, never counting down as for a busy file.
TEST_F(MountedWork, AReadOnlyFileSystemStopsTheRunAtOnce) {
  if (!mount("none", "tmpfs", "size=1m"))
    GTEST_SKIP() << reason_;
  std::string original = textRecords(20);
  tree_.writeFile(TEXT_FILE, original);
  tree_.writeFile("VRQTEXT.FR$", "old backup");
  ASSERT_EQ(::mount(nullptr, tree_.workDir().c_str(), nullptr,
                    MS_REMOUNT | MS_RDONLY, nullptr),
            0)
      << std::strerror(errno);

  auto term = tree_.run({"FRE"});
  EXPECT_EQ(term->waitForExit(), 19) << term->dump();
  long row = rowIndex(*term, "Error encountered opening file!");
  EXPECT_GE(row, 0) << term->dump();
  EXPECT_EQ(rowIndex(*term, "VRQTEXT.FR$: Write protected"), row + 1)
      << term->dump();
  EXPECT_EQ(rowsContaining(*term, "busy"), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree_.readFile(TEXT_FILE), original));
}

// FAT holds neither owners nor most permission bits: a run there is
// complete all the same.
TEST_F(MountedWork, ARunOnVfatIsComplete) {
  fs::path image = tree_.driveC().string() + "-vfat.img";
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove(path); }
  } removeImage{image};
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  if (::access("/sbin/mkfs.vfat", X_OK) != 0 &&
      ::access("/usr/sbin/mkfs.vfat", X_OK) != 0)
    GTEST_SKIP() << "no mkfs.vfat (Debian package dosfstools)";
  if (::access("/dev/loop-control", F_OK) != 0)
    GTEST_SKIP() << "no loop devices";
  std::string make = "truncate -s 8M '" + image.string() + "' && mkfs.vfat '" +
                     image.string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string attach = "mount -o loop '" + image.string() + "' '" +
                       tree_.workDir().string() + "' 2>/dev/null";
  if (std::system(attach.c_str()) != 0)
    GTEST_SKIP() << "mount -o loop of a vfat image failed: no vfat in this "
                    "kernel, or no free loop device";
  mounted_ = true;

  std::string original = textRecords(616);
  tree_.writeFile(TEXT_FILE, original);
  tree_.writeListFile("VRQLST.FRE", {"0013X Welcome"});
  tree_.writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  auto term = tree_.run({"FRE"});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(sameBytes(tree_.readFile("VRQTEXT.FR$"), original));
  EXPECT_TRUE(sameBytes(
      tree_.readFile(TEXT_FILE),
      applied(original,
              {{13, textRecord('X', "Welcome")},
               {12, textRecord('1', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12")}})));
}

// A text file whose backup name is its own (VRQTEXT.FR$), and a backup that
// is the text file itself by a link, are told at once: no countdown on the
// tool's own hold, nothing written.
TEST(OwnBackup, IsRefusedAtOnce) {
  struct Case {
    const char *name;
    std::vector<std::string> arguments;
    std::function<void(const fs::path &work)> make;
    std::string message;
  } cases[] = {
      {"run",
       {"FR$"},
       {},
       "VRQTEXT.FR$ cannot be backed up: its backup name "
       "is its own"},
      {"restore",
       {"--restore", "FR$"},
       {},
       "VRQTEXT.FR$ cannot be backed up: "
       "its backup name is its own"},
      {"symbolic link",
       {"--restore", "FRE"},
       [](const fs::path &work) {
         fs::create_symlink(TEXT_FILE, work / "VRQTEXT.FR$");
       },
       "VRQTEXT.FR$ is VRQTEXT.FRE itself, no backup of it: nothing restored"},
      {"hard link",
       {"--restore", "FRE"},
       [](const fs::path &work) {
         fs::create_hard_link(work / TEXT_FILE, work / "VRQTEXT.FR$");
       },
       "VRQTEXT.FR$ is VRQTEXT.FRE itself, no backup of it: nothing restored"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchTree tree;
    tree.writeTextFile(TEXT_FILE, 20);
    tree.writeTextFile("VRQTEXT.FR$", 20);
    std::string original = tree.readFile("VRQTEXT.FR$");
    if (c.make) {
      fs::remove(tree.workDir() / "VRQTEXT.FR$");
      c.make(tree.workDir());
    }
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});
    tree.writeLanguageDir("FR$", {{"SECVIO.12", "x\r\n"}});
    auto term = tree.run(c.arguments);
    ASSERT_EQ(term->waitForExit(), 1) << term->dump();
    EXPECT_NE(rowIndex(*term, c.message), -1) << term->dump();
    EXPECT_EQ(rowsContaining(*term, "busy"), 0) << term->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), original));
    EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));
  }
}

// A directory that takes no new file from this user never clears.
TEST(UnwritableDirectory, StopsTheRunAtOnce) {
  checkUnwritableDirectoryStopsTheRun([](const ScratchTree &tree,
                                         const std::vector<std::string> &args) {
    // Root passes over permission bits unless it gives up the
    // capabilities that let it.
    std::vector<std::string> argv{ScratchTree::program()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (::geteuid() == 0)
      argv.insert(argv.begin(),
                  {"/usr/bin/setpriv",
                   "--bounding-set=-dac_override,-dac_read_search,-fowner"});
    return tree.start(argv);
  });
}

} // namespace
} // namespace dizivav::e2e
