// Every file-system operation of a complete run, failed in turn: whatever
// fails, and wherever, nothing is lost.

#include "driver/LanguageUpdate.h"

#include "support/Promise.h"
#include "support/Run.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace dizivav {
namespace {

using support::PromiseWatch;
using support::statusOf;

constexpr int RECORDS = 40;

// What an earlier run left.
enum class Earlier {
  Nothing,
  Backup,        // a complete run: its backup
  UnfinishedRun, // a half-updated text file, its mark and its backup
};

const char *earlierName(Earlier earlier) {
  switch (earlier) {
  case Earlier::Nothing:
    return "nothing";
  case Earlier::Backup:
    return "a backup";
  case Earlier::UnfinishedRun:
    return "an unfinished run";
  }
  return "?";
}

// A list file of several lines, a language directory of several files, some
// of them invalid; records that hold CR, LF and Ctrl-Z bytes; and what an
// earlier run left.
void buildWorld(FakePlatform &fake, Earlier earlier,
                bool withDirectory = true) {
  std::string text = support::textFile(RECORDS, "tail!");
  text[7 * 80 + 10] = '\r';
  text[7 * 80 + 11] = '\n';
  text[8 * 80 + 3] = 26;
  fake.addFile("VRQTEXT.FRE", text);
  fake.addFile("VRQLST.FRE", "0003A Trois\r\n"
                             "0012X Douze\r\n"
                             "  20B Vingt\n"
                             "0007C Sept");
  if (withDirectory) {
    for (auto name :
         {"SECVIO.12", "A.5", "README.TXT", "NOTES", "B.30", "notes.markdown"})
      fake.addFile(std::string("C:\\VRQ\\GEN\\FRE\\") + name, "x");
  } else {
    fake.addDirectory("C:\\VRQ\\GEN\\FRE");
  }
  if (earlier != Earlier::Nothing)
    fake.addFile("VRQTEXT.FR$", support::textFile(RECORDS / 2, "older"));
  if (earlier == Earlier::UnfinishedRun)
    fake.addMark("VRQTEXT.FRE", "VRQTEXT.FR$");
}

int runTool(FakePlatform &fake) {
  const char *argv[] = {"DIZIVAV", "FRE"};
  return statusOf([&] { runLanguageUpdate(fake.platform(), 2, argv); });
}

std::string record(const std::string &bytes, int r) {
  return bytes.substr(r * 80, 80);
}

class FaultInjection : public ::testing::TestWithParam<Earlier> {
protected:
  void SetUp() override {
    FakePlatform complete;
    buildWorld(complete, GetParam());
    ASSERT_EQ(runTool(complete), 0) << complete.output();
    operations = complete.operations();
    finished = complete.fileBytes("VRQTEXT.FRE");

    // Where a run stops after the list file: the states in between.
    FakePlatform listOnly;
    buildWorld(listOnly, GetParam(), false);
    ASSERT_EQ(runTool(listOnly), 1);
    std::string listed = listOnly.fileBytes("VRQTEXT.FRE");

    allowed.resize(RECORDS);
    for (int r = 0; r < RECORDS; ++r)
      allowed[r] = {record(listed, r), record(finished, r)};
  }

  // Runs the world with operation k failing with the DOS error given (or
  // moving half its bytes) and describes every promise it breaks.
  std::string brokenPromises(int k, int dosError, bool shortTransfer,
                             int times = 1) {
    FakePlatform fake;
    buildWorld(fake, GetParam());
    fake.failAt(k, dosError, shortTransfer, times);
    int status;
    std::vector<std::string> broken;
    {
      PromiseWatch watch(fake, "VRQTEXT.FRE", "VRQTEXT.FR$");
      status = runTool(fake);
      broken = watch.violations(status, &allowed);
    }
    // A temporary that cannot be deleted, twice over, stays; the operator
    // is told its name.
    if (fake.output().find("Error encountered deleting TMP1.$$$") !=
        std::string::npos)
      std::erase(broken, "temporary file left behind: C:\\VRQ\\GEN\\TMP1.$$$");
    if (fake.output().find("Error encountered deleting the new copy of "
                           "VRQTEXT.FR$") != std::string::npos)
      std::erase(broken, "file left behind: C:\\VRQ\\GEN\\.VRQTEXT.FR$.NEW");
    // A run that ends as a success did all of its work.
    if (status == 0 && fake.fileBytes("VRQTEXT.FRE") != finished)
      broken.push_back("status 0 after an incomplete run");
    if (broken.empty())
      return "";
    std::ostringstream text;
    text << "after " << earlierName(GetParam()) << ", operation " << k << " ("
         << operations[k - 1] << ") "
         << (shortTransfer ? "short"
                           : "failing with " + std::to_string(dosError))
         << (times > 1 ? " with the next one" : "") << ", status " << status
         << ":";
    for (const std::string &b : broken)
      text << "\n  " << b;
    text << "\n  output: " << fake.output();
    return text.str();
  }

  std::vector<std::string> operations;
  std::string finished;
  std::vector<std::set<std::string>> allowed;
};

TEST_P(FaultInjection, EveryOperationFailingOrShortKeepsThePromise) {
  ASSERT_GT(operations.size(), 40u);
  int runs = 0;
  for (int k = 1; k <= static_cast<int>(operations.size()); ++k) {
    // A write fault, a refusal (which a countdown may wait out), a
    // transfer that moves only half its bytes, and a fault that outlasts the
    // retry right after it.
    EXPECT_EQ(brokenPromises(k, 29, false), "");
    EXPECT_EQ(brokenPromises(k, DOS_ACCESS_DENIED, false), "");
    EXPECT_EQ(brokenPromises(k, 0, true), "");
    EXPECT_EQ(brokenPromises(k, 29, false, 2), "");
    runs += 4;
  }
  RecordProperty("runs", runs);
  std::cout << "fault injection after " << earlierName(GetParam()) << ": "
            << operations.size() << " operations, " << runs << " runs\n";
}

INSTANTIATE_TEST_SUITE_P(, FaultInjection,
                         ::testing::Values(Earlier::Nothing, Earlier::Backup,
                                           Earlier::UnfinishedRun),
                         [](const auto &info) {
                           switch (info.param) {
                           case Earlier::Nothing:
                             return "AfterNothing";
                           case Earlier::Backup:
                             return "AfterACompleteRun";
                           case Earlier::UnfinishedRun:
                             return "AfterAnUnfinishedRun";
                           }
                           return "Unknown";
                         });

} // namespace
} // namespace dizivav
