// Every file-system operation of a complete run, failed in turn: whatever
// fails, and wherever, nothing is lost.

#include "WholeRun.h"

#include "support/Promise.h"

#include <gtest/gtest.h>

#include <set>

namespace dizivav {
namespace {

using namespace proof;
using support::PromiseWatch;

void buildWorld(FakePlatform &fake, Earlier earlier) {
  WorldFiles world = worldFiles(earlier);
  for (const auto &[path, bytes] : world.files)
    fake.addFile(path, bytes);
  for (const std::string &directory : world.directories)
    fake.addDirectory(directory);
  if (world.marked)
    fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
}

int runTool(FakePlatform &fake) { return proof::runTool(fake.platform()); }

class FaultInjection : public ::testing::TestWithParam<Earlier> {
protected:
  void SetUp() override {
    FakePlatform complete;
    buildWorld(complete, GetParam());
    // The oracle: the files as the inputs make them, not as a run does.
    ExpectedText expected = expectedText(complete.fileBytes("VRQTEXT.FRE"));
    finished = expected.finished;
    allowed = allowedRecords(expected.listed, finished);
    ASSERT_EQ(runTool(complete), 0) << complete.output();
    operations = complete.operations();
    ASSERT_TRUE(
        support::sameRecords(complete.fileBytes("VRQTEXT.FRE"), finished));
  }

  // Runs the world with operation k failing with the DOS error given (or
  // moving half its bytes) and describes every promise it breaks.
  std::string brokenPromises(int k, const Failure &failure) {
    FakePlatform fake;
    buildWorld(fake, GetParam());
    fake.failAt(k, failure.dosError, failure.shortTransfer, failure.times);
    int status;
    std::vector<std::string> broken;
    {
      PromiseWatch watch(fake, "VRQTEXT.FRE", "VRQTEXT.FR$");
      status = runTool(fake);
      broken = watch.violations(status, &allowed);
    }
    // A temporary that cannot be deleted, twice over, stays; the operator
    // is told its name.
    if (toldLeftBehind(fake.output(), "TMP1.$$$"))
      std::erase(broken, "temporary file left behind: C:\\VRQ\\GEN\\TMP1.$$$");
    if (toldLeftBehind(fake.output(), "the new copy of VRQTEXT.FR$"))
      std::erase(broken, "file left behind: C:\\VRQ\\GEN\\.VRQTEXT.FR$.NEW");
    // A run that ends as a success did all of its work.
    if (status == 0 && fake.fileBytes("VRQTEXT.FRE") != finished)
      broken.push_back("status 0 after an incomplete run");
    return report(GetParam(), k, operations[k - 1], failure, status, broken,
                  fake.output());
  }

  std::vector<std::string> operations;
  std::string finished;
  std::vector<std::set<std::string>> allowed;
};

TEST_P(FaultInjection, EveryOperationFailingOrShortKeepsThePromise) {
  ASSERT_GT(operations.size(), 40u);
  int runs = failEachInTurn(operations.size(), [&](int k, const Failure &f) {
    return brokenPromises(k, f);
  });
  RecordProperty("runs", runs);
  std::cout << "fault injection after " << earlierName(GetParam()) << ": "
            << operations.size() << " operations, " << runs << " runs\n";
}

INSTANTIATE_TEST_SUITE_P(, FaultInjection,
                         ::testing::Values(Earlier::Nothing, Earlier::Backup,
                                           Earlier::UnfinishedRun),
                         [](const auto &info) { return testName(info.param); });

} // namespace
} // namespace dizivav
