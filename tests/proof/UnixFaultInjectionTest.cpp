// The whole-run proof on real files: every file-system operation of a
// complete run on the POSIX backend, failed in turn by the fault injection in
// front of it, on a drive C of scratch files of its own, with an in-memory
// console. What real files show at the end of each run is held to the
// operator's promise; what only the moment of each change shows (the order
// against stable storage, the mark at the first write, a record torn
// byte by byte) is the in-memory proof's.

#include "WholeRun.h"

#include "UnixScratch.h"

#include "platform/HostDrives.h"
#include "platform/fake/FakeConsole.h"
#include "platform/faults/FaultInjectingFileSystem.h"
#include "platform/faults/FaultInjectingMemory.h"
#include "platform/unix/UnixFileSystem.h"

#include "support/Promise.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

namespace dizivav {
namespace {

using namespace proof;
using support::ScratchDir;

// Named in the manual: the backup's new copy and the unfinished-run mark.
constexpr const char *NEW_BACKUP = "vrq/gen/.VRQTEXT.FR$.new";
constexpr const char *MARK = "vrq/gen/.VRQTEXT.FRE.unfinished";

// Drive C is the scratch directory, the run starts in C:\VRQ\GEN.
class Drive {
public:
  explicit Drive(const WorldFiles &world) {
    scratch_.makeDir("vrq/gen");
    for (const auto &[path, bytes] : world.files)
      write(path, bytes);
    for (const std::string &directory : world.directories)
      scratch_.makeDir(host(directory));
    if (world.marked && fileSystem()->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"))
      throw std::runtime_error("cannot mark the text file");
  }

  // The file system of one run, as the tool starts it.
  std::unique_ptr<UnixFileSystem> fileSystem() const {
    std::string root = scratch_.root();
    auto drives = readDriveMap([&](const char *name) {
      return std::string_view(name) == "DIZIVAV_DRIVE_C" ? root.c_str()
                                                         : nullptr;
    });
    if (!drives.value)
      throw std::runtime_error(drives.problem);
    auto current =
        resolveCurrentDirectory(scratch_.path("vrq/gen"), *drives.value);
    if (!current.value)
      throw std::runtime_error(current.problem);
    return std::make_unique<UnixFileSystem>(std::move(*drives.value),
                                            std::move(*current.value));
  }

  std::optional<std::string> bytes(const std::string &dosPath) const {
    if (!scratch_.has(host(dosPath)))
      return std::nullopt;
    return scratch_.read(host(dosPath));
  }
  bool marked() const {
    return fileSystem()->findMark("VRQTEXT.FRE", "VRQTEXT.FR$") ==
           MarkFound::Ended;
  }
  // Every file and directory below the drive, hidden ones included.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto &entry :
         std::filesystem::recursive_directory_iterator(scratch_.root()))
      names.insert(
          std::filesystem::relative(entry.path(), scratch_.root()).string());
    return names;
  }

private:
  static std::string host(std::string dosPath) {
    for (char &c : dosPath)
      if (c == '\\')
        c = '/';
    return "vrq/gen/" + dosPath;
  }
  void write(const std::string &dosPath, const std::string &bytes) {
    std::string path = host(dosPath);
    scratch_.makeDir(std::filesystem::path(path).parent_path().string());
    scratch_.write(path, bytes);
  }

  ScratchDir scratch_;
};

struct Outcome {
  int status;
  std::string output;
};

// One run on the drive, its file system behind the plan.
Outcome runOn(const Drive &drive, FailurePlan &plan) {
  FakeConsole console;
  auto files = drive.fileSystem();
  FaultInjectingFileSystem faults(*files, plan);
  Memory real;
  FaultInjectingMemory memory(real, plan);
  int status = runTool({console, faults, memory});
  return {status, console.output()};
}

class UnixFaultInjection : public ::testing::TestWithParam<Earlier> {
protected:
  void SetUp() override {
    WorldFiles world = worldFiles(GetParam());
    original = world.files.front().second;
    for (const auto &[path, bytes] : world.files)
      if (path == "VRQTEXT.FR$")
        backupAtStart = bytes;

    // The oracle: the files as the inputs make them, not as a run does.
    ExpectedText expected = expectedText(original);
    finished = expected.finished;
    allowed = allowedRecords(expected.listed, finished);

    Drive complete(world);
    FailurePlan counting;
    Outcome done = runOn(complete, counting);
    ASSERT_EQ(done.status, 0) << done.output;
    operations = counting.operations();
    ASSERT_TRUE(support::sameRecords(*complete.bytes("VRQTEXT.FRE"), finished));
  }

  // What real files show of the promise once the run has ended.
  std::vector<std::string> violations(const Drive &drive,
                                      const std::set<std::string> &before,
                                      const Outcome &run) const {
    std::vector<std::string> broken;
    std::string now = drive.bytes("VRQTEXT.FRE").value_or("<gone>");
    if (now.size() != original.size()) {
      broken.push_back("the text file changed its length");
    } else {
      for (int r = 0; r < RECORDS; ++r) {
        std::string is = record(now, r);
        if (is != record(original, r) && !allowed[r].count(is))
          broken.push_back("record " + std::to_string(r) +
                           " holds content the run never reached: " + is);
      }
    }
    std::optional<std::string> backup = drive.bytes("VRQTEXT.FR$");
    bool markedAtStart = GetParam() == Earlier::UnfinishedRun;
    if (markedAtStart) {
      if (backup != backupAtStart)
        broken.push_back("the backup of an unfinished run was not kept");
    } else {
      if (now != original && backup != original)
        broken.push_back("the text file changed but its backup differs");
      if (backup != backupAtStart && backup != original)
        broken.push_back("the backup is neither the old one nor a complete "
                         "copy");
    }
    bool marked = drive.marked();
    if (run.status == 0 && marked)
      broken.push_back("a complete run left the unfinished-run mark");
    if (run.status != 0 && (now != original || markedAtStart) && !marked)
      broken.push_back("an unfinished run left no mark");
    for (const std::string &name : drive.entries()) {
      if (before.count(name) || name == "vrq/gen/VRQTEXT.FR$" || name == MARK)
        continue;
      // A file that cannot be deleted, twice over, stays; the operator is
      // told its name.
      if ((name == "vrq/gen/TMP1.$$$" &&
           toldLeftBehind(run.output, "TMP1.$$$")) ||
          (name == NEW_BACKUP &&
           toldLeftBehind(run.output, "the new copy of VRQTEXT.FR$")))
        continue;
      broken.push_back("file left behind: " + name);
    }
    bool told = support::PromiseWatch::hasFailureMessage(run.output);
    if (run.status != 0 && !told)
      broken.push_back("status " + std::to_string(run.status) +
                       " without a failure message");
    if (run.status == 0 && told)
      broken.push_back("a failure reported as success");
    if (run.status == 0 && now != finished)
      broken.push_back("status 0 after an incomplete run");
    return broken;
  }

  // Runs a fresh drive with operation k failing as given and describes
  // every promise it breaks.
  std::string brokenPromises(int k, const Failure &failure) {
    Drive drive(worldFiles(GetParam()));
    std::set<std::string> before = drive.entries();
    FailurePlan plan;
    plan.failAt(k, failure.dosError, failure.shortTransfer, failure.times);
    Outcome run = runOn(drive, plan);
    std::vector<std::string> broken = violations(drive, before, run);
    return report(GetParam(), k, operations[k - 1], failure, run.status, broken,
                  run.output);
  }

  std::string original;
  std::optional<std::string> backupAtStart;
  std::vector<std::string> operations;
  std::string finished;
  std::vector<std::set<std::string>> allowed;
};

TEST_P(UnixFaultInjection, EveryOperationFailingOrShortKeepsThePromise) {
  ASSERT_GT(operations.size(), 40u);
  int runs = failEachInTurn(operations.size(), [&](int k, const Failure &f) {
    return brokenPromises(k, f);
  });
  RecordProperty("runs", runs);
  std::cout << "fault injection on real files after " << earlierName(GetParam())
            << ": " << operations.size() << " operations, " << runs
            << " runs\n";
}

INSTANTIATE_TEST_SUITE_P(, UnixFaultInjection,
                         ::testing::Values(Earlier::Nothing, Earlier::Backup,
                                           Earlier::UnfinishedRun),
                         [](const auto &info) { return testName(info.param); });

} // namespace
} // namespace dizivav
