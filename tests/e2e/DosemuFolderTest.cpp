// What the operator sees of a dosemu2 lock folder that the run cannot take
// part in as it is: one of another layout stops the run before it changes
// anything, unless the operator says to go on; one of another user is said.
// Each run has a /tmp of its own (a mount namespace), so that the machine's
// real lock folder, which other runs and dosemu2 use, is never touched.

#include "Checks.h"
#include "ScratchTree.h"

#include "platform/DosError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace dizivav::e2e {
namespace {

namespace fs = std::filesystem;

// A scratch tree outside /tmp, so that a /tmp of the run's own hides
// nothing of it.
std::unique_ptr<ScratchTree> treeOutsideTmp() {
  const char *before = std::getenv("TMPDIR");
  std::optional<std::string> saved;
  if (before)
    saved = before;
  ::setenv("TMPDIR", fs::current_path().c_str(), 1);
  auto tree = std::make_unique<ScratchTree>();
  if (saved)
    ::setenv("TMPDIR", saved->c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  return tree;
}

// A text file and one record's language file, in a tree outside /tmp.
std::unique_ptr<ScratchTree> smallTreeOutsideTmp() {
  auto tree = treeOutsideTmp();
  tree->writeTextFile("VRQTEXT.FRE", 20);
  tree->writeLanguageDir("FRE", {{"SECVIO.12", "Violation\r\n"}});
  return tree;
}

// The tool with args, in a /tmp of its own that the shell commands of
// layout lay out ($U: the user's id).
std::unique_ptr<PtySession>
startBesideFolder(const ScratchTree &tree, const std::string &layout,
                  std::vector<std::string> args,
                  const std::map<std::string, std::string> &env) {
  std::vector<std::string> argv = {
      "/usr/bin/unshare",
      "-m",
      "/bin/sh",
      "-c",
      "mount -t tmpfs tmpfs /tmp && U=$(id -u) && " + layout +
          " && exec \"$@\"",
      "sh",
      ScratchTree::program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return tree.start(argv, env);
}

// The transcript as one text, with a row that runs to the right edge
// continued by the next one: what the operator can read, long lines whole.
std::string shownText(const PtySession &term) {
  std::string text;
  for (const std::string &row : term.transcript())
    text += row + (row.size() < 80 ? " " : "");
  return text;
}

// Said where the operator sees it, and once.
::testing::AssertionResult shownOnce(const PtySession &term,
                                     const std::string &line) {
  std::string shown = shownText(term);
  std::size_t at = shown.find(line);
  if (at == std::string::npos)
    return ::testing::AssertionFailure() << "not on the screen: " << line;
  if (shown.find(line, at + 1) != std::string::npos)
    return ::testing::AssertionFailure() << "shown twice: " << line;
  return ::testing::AssertionSuccess();
}

struct FolderCase {
  const char *name;
  const char *layout; // as startBesideFolder takes it
  std::map<std::string, std::string> env;
  int status;
  // What the standard error says, in part ("{}": the run's lock folder).
  std::string said;
  bool updated; // whether the run went on and changed the text file
};
void PrintTo(const FolderCase &c, std::ostream *out) { *out << c.name; }

class ALockFolderBeforeTheRun : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ALockFolderBeforeTheRun, IsSaidAndStopsTheRunWhereItIsUnknown) {
  const FolderCase &c = GetParam();
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root and unshare(1)";
  auto tree = smallTreeOutsideTmp();
  auto term = startBesideFolder(*tree, c.layout, {"FRE"}, c.env);
  ASSERT_EQ(term->waitForExit(), c.status) << term->dump();
  std::string said = c.said;
  std::string folder = "/tmp/dosemu2_" + std::to_string(::getuid());
  if (auto at = said.find("{}"); at != std::string::npos)
    said.replace(at, 2, folder);
  // Found before the run clears the screen, and still shown once it has.
  EXPECT_TRUE(shownOnce(*term, said)) << term->dump();
  EXPECT_EQ(tree->exists("VRQTEXT.FR$"), c.updated);
  EXPECT_EQ(recordOf(tree->readFile("VRQTEXT.FRE"), 12) ==
                textRecord('1', "%C:\\VRQ\\GEN\\FRE\\SECVIO.12"),
            c.updated)
      << term->dump();
}

const char *const NEWER_LAYOUT =
    "mkdir -m 755 /tmp/dosemu2_$U && mkdir /tmp/dosemu2_$U/dosemu2_sh.v2";

INSTANTIATE_TEST_SUITE_P(
    , ALockFolderBeforeTheRun,
    ::testing::Values(
        FolderCase{"AnotherLayoutStopsTheRun",
                   NEWER_LAYOUT,
                   {},
                   1,
                   "dosemu2 lock folder {}: unexpected dosemu2_sh.v2; not the "
                   "layout of dosemu2 50ee2fd (DIZIVAV_DOSEMU2_LAYOUT=ignore "
                   "runs regardless)",
                   false},
        FolderCase{"TheOperatorMayGoOnRegardless",
                   NEWER_LAYOUT,
                   {{"DIZIVAV_DOSEMU2_LAYOUT", "ignore"}},
                   0,
                   "Warning: dosemu2 lock folder {}: unexpected dosemu2_sh.v2; "
                   "not the layout of dosemu2 50ee2fd; going on, as "
                   "DIZIVAV_DOSEMU2_LAYOUT=ignore says",
                   true},
        FolderCase{"ASettingItDoesNotKnowStopsTheRun",
                   "true",
                   {{"DIZIVAV_DOSEMU2_LAYOUT", "yes"}},
                   1,
                   "DIZIVAV_DOSEMU2_LAYOUT=yes: set it to ignore, or leave it "
                   "unset",
                   false},
        FolderCase{"OthersMayWriteToIt",
                   "mkdir -m 777 /tmp/dosemu2_$U",
                   {},
                   1,
                   "dosemu2 lock folder {}: others may write to it",
                   false},
        FolderCase{"AnotherUsersIsSaid",
                   "mkdir -m 755 /tmp/dosemu2_4242 /tmp/dosemu2_${U}_4243",
                   {},
                   0,
                   "dosemu2 lock folder /tmp/dosemu2_4242 is another user's or "
                   "a setuid dosemu2's: DOS programs under that dosemu2 and "
                   "this run do not see each other's share modes",
                   true}),
    [](const auto &info) { return std::string(info.param.name); });

// The commands that open the text file take part as a run does: what was
// found before them is shown on their screen as well.
class ACommandBesideALockFolder
    : public ::testing::TestWithParam<const char *> {};

TEST_P(ACommandBesideALockFolder, ShowsWhatWasFoundBeforeIt) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root and unshare(1)";
  auto tree = smallTreeOutsideTmp();
  auto term = startBesideFolder(
      *tree, std::string(NEWER_LAYOUT) + " && mkdir -m 755 /tmp/dosemu2_4242",
      {GetParam(), "FRE"}, {{"DIZIVAV_DOSEMU2_LAYOUT", "ignore"}});
  ASSERT_NE(term->waitForExit(), -1) << term->dump();
  std::string folder = "/tmp/dosemu2_" + std::to_string(::getuid());
  EXPECT_TRUE(shownOnce(*term, "dosemu2 lock folder /tmp/dosemu2_4242 is "
                               "another user's or a setuid dosemu2's"))
      << term->dump();
  EXPECT_TRUE(shownOnce(*term, "Warning: dosemu2 lock folder " + folder +
                                   ": unexpected dosemu2_sh.v2; not the layout "
                                   "of dosemu2 50ee2fd; going on"))
      << term->dump();
}

INSTANTIATE_TEST_SUITE_P(, ACommandBesideALockFolder,
                         ::testing::Values("--check", "--diff", "--export",
                                           "--restore"),
                         [](const auto &info) {
                           return std::string(info.param + 2);
                         });

// Without its text file a run ends with the help text and clears no screen:
// what was found before it is said there too, and once, for a command as
// for a run.
class NoTextFileBesideALockFolder
    : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NoTextFileBesideALockFolder, StillSaysWhatWasFoundBeforeIt) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root and unshare(1)";
  auto tree = treeOutsideTmp();
  auto term = startBesideFolder(*tree, "mkdir -m 755 /tmp/dosemu2_4242",
                                GetParam(), {});
  ASSERT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_TRUE(shownOnce(*term, "Could not find VRQTEXT.FRE to process!"))
      << term->dump();
  EXPECT_TRUE(shownOnce(*term, "dosemu2 lock folder /tmp/dosemu2_4242 is "
                               "another user's or a setuid dosemu2's"))
      << term->dump();
}

INSTANTIATE_TEST_SUITE_P(, NoTextFileBesideALockFolder,
                         ::testing::Values(std::vector<std::string>{"FRE"},
                                           std::vector<std::string>{"--restore",
                                                                    "FRE"}),
                         [](const auto &info) {
                           return info.param.size() == 1
                                      ? std::string("ARun")
                                      : std::string("ARestore");
                         });

// A hung dosemu2 (one stopped amid an open of the text file) holds the
// file's mutex, its directory and its lock file in it: the run counts down
// as for any holder, and ESC ends it.
TEST(AMutexHeldElsewhere, IsWaitedForWithTheCountdownThatEscEnds) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
      ::access("/usr/bin/flock", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root, unshare(1) and "
                    "flock(1)";
  auto tree = treeOutsideTmp();
  tree->writeTextFile("VRQTEXT.FRE", 20);
  std::string key = (tree->driveC() / "VRQ/GEN/VRQTEXT.FRE").string();
  std::replace(key.begin(), key.end(), '/', '\\');
  std::string script =
      "mount -t tmpfs tmpfs /tmp && M=/tmp/dosemu2_$(id -u)/dosemu2_ex/$K && "
      "mkdir -p -m 755 \"$M\" && exec flock -x \"$M\" flock -x "
      "\"$M/LCK..1_holder\" \"$@\"";
  auto term = tree->start({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script,
                           "sh", ScratchTree::program(), "FRE"},
                          {{"K", key}});
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FRE", 30))) << term->dump();
  term->send("\x1b");
  EXPECT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_NE(rowIndex(*term, "Process aborted"), -1) << term->dump();
  EXPECT_FALSE(tree->exists("VRQTEXT.FR$"));
}

// Met at an open, past the check before the run: a lock file held in one
// of the text file's lock directories that nobody holds is no holder this
// revision knows. The open fails, with the folder and the file named.
TEST(LockDirectoriesOfAnotherLayout, FailTheOpenAndAreSaid) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
      ::access("/usr/bin/flock", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root, unshare(1) and "
                    "flock(1)";
  auto tree = treeOutsideTmp();
  tree->writeTextFile("VRQTEXT.FRE", 20);
  std::string key = (tree->driveC() / "VRQ/GEN/VRQTEXT.FRE").string();
  std::replace(key.begin(), key.end(), '/', '\\');
  std::string script = "mount -t tmpfs tmpfs /tmp && F=/tmp/dosemu2_$(id -u) "
                       "&& mkdir -p -m 755 \"$F/dosemu2_sh/$K.denyR\" && "
                       "exec flock -x \"$F/dosemu2_sh/$K.denyR/LCK..1_a1b2c3\" "
                       "\"$@\"";
  auto term = tree->start({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script,
                           "sh", ScratchTree::program(), "FRE"},
                          {{"K", key}});
  EXPECT_EQ(term->waitForExit(), DOS_SHARING_BUFFER_EXCEEDED) << term->dump();
  std::string line = "dosemu2 lock folder /tmp/dosemu2_" +
                     std::to_string(::getuid()) + ": the lock directories of " +
                     key + " are not as dosemu2 50ee2fd leaves them";
  // Said mid-run through the console's screen: shown whole, and what the
  // run says next is drawn below it, not over it.
  EXPECT_TRUE(shownOnce(*term, line)) << term->dump();
  long said = rowIndex(*term, "dosemu2 lock folder ");
  long failure =
      rowIndex(*term, "VRQTEXT.FRE: Share locks of an unknown layout");
  EXPECT_NE(said, -1) << term->dump();
  EXPECT_GT(failure, said) << term->dump();
  EXPECT_FALSE(tree->exists("VRQTEXT.FR$"));
}

// A lock folder made after the run's check (a dosemu2 started meanwhile) is
// checked where the run first meets it, at its next open: the run is held
// at its first lock of the text file, past the check, while the test makes
// the folder in the run's own /tmp (a folder of the test bound there).
struct FirstMetCase {
  const char *name;
  mode_t mode;
  const char *inside; // a folder made in it, or nullptr
  int status;
  std::string said; // as FolderCase's
  // The run's line for the failed open, below it, or nullptr where the run
  // leaves a folder it cannot take part in alone and completes.
  const char *failure;
};
void PrintTo(const FirstMetCase &c, std::ostream *out) { *out << c.name; }

class ALockFolderFirstMetDuringTheRun
    : public ::testing::TestWithParam<FirstMetCase> {};

TEST_P(ALockFolderFirstMetDuringTheRun, IsCheckedAndSaidWhereItIsMet) {
  const FirstMetCase &c = GetParam();
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a /tmp of the run's own needs root and unshare(1)";
  auto tree = smallTreeOutsideTmp();
  fs::path tmp = tree->driveC() / "RUNTMP";
  fs::create_directory(tmp);
  auto term = tree->start({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                           "mount --bind \"$T\" /tmp && exec \"$@\"", "sh",
                           ScratchTree::program(), "FRE"},
                          {{"T", tmp.string()}}, {}, SyscallStop{SYS_flock, 1});
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  std::string name = "dosemu2_" + std::to_string(::getuid());
  ASSERT_EQ(::mkdir((tmp / name).c_str(), c.mode), 0);
  ASSERT_EQ(::chmod((tmp / name).c_str(), c.mode), 0); // past the umask
  if (c.inside)
    fs::create_directory(tmp / name / c.inside);
  term->resume();
  EXPECT_EQ(term->waitForExit(), c.status) << term->dump();
  std::string said = c.said;
  if (auto at = said.find("{}"); at != std::string::npos)
    said.replace(at, 2, "/tmp/" + name);
  EXPECT_TRUE(shownOnce(*term, said)) << term->dump();
  long line = rowIndex(*term, "dosemu2 lock folder ");
  EXPECT_NE(line, -1) << term->dump();
  if (c.failure) {
    EXPECT_GT(rowIndex(*term, c.failure), line) << term->dump();
  }
  EXPECT_EQ(tree->exists("VRQTEXT.FR$"), c.failure == nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    , ALockFolderFirstMetDuringTheRun,
    ::testing::Values(
        FirstMetCase{"OfAnotherLayout", 0755, "dosemu2_sh.v2",
                     DOS_SHARING_BUFFER_EXCEEDED,
                     "dosemu2 lock folder {}: unexpected dosemu2_sh.v2; not "
                     "the layout of dosemu2 50ee2fd",
                     "VRQTEXT.FRE: Share locks of an unknown layout"},
        FirstMetCase{"ThatOthersMayWriteTo", 0777, nullptr, 0,
                     "dosemu2 lock folder {}: others may write to it",
                     nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace dizivav::e2e
