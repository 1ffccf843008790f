#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string TEXT_FILE = "VRQTEXT.FRE";

// Where the run is when the signal comes.
enum class Phase {
  BackupCountdown, // an exclusive holder keeps the backup from reading
  UpdateCountdown, // a shared holder keeps the update from opening
  ListPass,
  DirectoryPass,
};

// The directory pass's length: records are named more than once.
constexpr int LONG_PASS = 3000;
// The record write at which a pass is held for the signal, well inside it.
constexpr long PASS_STOP = 100;
// Halfway through the 100 records a restore below puts back.
constexpr long RESTORE_STOP = 50;

struct SignalCase {
  Phase phase;
  int signal;
};

const char *phaseName(Phase phase) {
  switch (phase) {
  case Phase::BackupCountdown:
    return "BackupCountdown";
  case Phase::UpdateCountdown:
    return "UpdateCountdown";
  case Phase::ListPass:
    return "ListPass";
  case Phase::DirectoryPass:
    return "DirectoryPass";
  }
  return "?";
}

std::string caseName(const SignalCase &c) {
  return std::string(phaseName(c.phase)) +
         (c.signal == SIGINT ? "_SIGINT" : "_SIGTERM");
}

void PrintTo(const SignalCase &c, std::ostream *out) { *out << caseName(c); }

// The inputs of a run and what it would write, in its order.
struct RunInputs {
  std::string original;
  std::vector<Replacement> replacements;
};

RunInputs prepare(const ScratchTree &tree, Phase phase) {
  RunInputs setup;
  if (phase == Phase::ListPass) {
    // Every record number a line can name, three times over: the run is
    // held well inside it.
    setup.original = textRecords(10000);
    std::vector<std::string> list;
    for (int i = 0; i < 3 * 9999; ++i) {
      int n = i % 9999 + 1;
      char line[32];
      std::snprintf(line, sizeof line, "%04dX Line %d", n, i);
      list.push_back(line);
      setup.replacements.push_back({n, textRecord('X', line + 6)});
    }
    tree.writeListFile("VRQLST.FRE", list);
  } else if (phase == Phase::DirectoryPass) {
    // Extensions reach 999 only, so records are named more than once.
    setup.original = textRecords(1000);
    std::map<std::string, std::string> files;
    for (int n = 1; n <= LONG_PASS; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "P%07d.%d", n, (n - 1) % 999 + 1);
      files[name] = "Texte\r\n";
      setup.replacements.push_back(
          {(n - 1) % 999 + 1,
           textRecord('1', std::string("%C:\\VRQ\\GEN\\FRE\\") + name)});
    }
    tree.writeLanguageDir("FRE", files);
  }
  if (phase != Phase::DirectoryPass)
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  if (setup.original.empty())
    setup.original = textRecords(20);
  tree.writeFile(TEXT_FILE, setup.original);
  return setup;
}

class Signal : public ::testing::TestWithParam<SignalCase> {};

// Whenever a signal ends a run, the terminal gets its mode back and the
// files keep their promise: each record holds its old content or what the
// run wrote there in its order, the backup holds the text file as it was
// before, and no temporary file stays behind.
TEST_P(Signal, EndsTheRunKeepingTerminalAndFilesWhole) {
  const SignalCase &c = GetParam();
  ScratchTree tree;
  RunInputs setup = prepare(tree, c.phase);
  std::unique_ptr<FileHolder> holder;
  if (c.phase == Phase::BackupCountdown)
    holder = tree.hold(TEXT_FILE, ScratchTree::Lock::Exclusive);
  if (c.phase == Phase::UpdateCountdown)
    holder = tree.hold(TEXT_FILE, ScratchTree::Lock::Shared);
  bool changing = c.phase == Phase::ListPass || c.phase == Phase::DirectoryPass;
  // A pass is held at a record write, with records changed before it.
  auto term = changing ? tree.run({"FRE"}, {}, {}, recordWrite(PASS_STOP))
                       : tree.run({"FRE"});

  // A countdown has looked for keys by its second message.
  switch (c.phase) {
  case Phase::BackupCountdown:
    ASSERT_TRUE(term->waitFor(bufferedBusy(TEXT_FILE, 29))) << term->dump();
    break;
  case Phase::UpdateCountdown:
    ASSERT_TRUE(term->waitFor(recordBusy(TEXT_FILE, 29))) << term->dump();
    break;
  case Phase::ListPass:
  case Phase::DirectoryPass:
    ASSERT_TRUE(term->waitForStop()) << term->dump();
    break;
  }
  // The check below could tell nothing if the run had kept the start mode.
  ASSERT_EQ(term->mode().c_lflag & (ICANON | ECHO), 0u);
  term->signal(c.signal);
  term->resume(); // the record write under way, then the signal

  ASSERT_EQ(term->waitForExit(), 128 + c.signal) << term->dump();
  EXPECT_TRUE(sameMode(term->mode(), term->startMode()));

  std::string text = tree.readFile(TEXT_FILE);
  long done = appliedPrefix(setup.original, setup.replacements, text);
  EXPECT_NE(done, -1) << "a record holds something the run did not write: "
                      << sameBytes(text, setup.original).message();
  if (changing) {
    // The write under way when the signal came is complete, and no other
    // one follows it.
    EXPECT_EQ(done, PASS_STOP);
  } else {
    EXPECT_EQ(done, 0);
  }
  if (c.phase == Phase::BackupCountdown)
    EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
  else
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), setup.original));
  EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>{});

  // The last line says why the run stopped and, once records have changed,
  // where the text file's old state is.
  std::string line =
      "Run interrupted by signal " + std::to_string(c.signal) + "." +
      (changing ? " VRQTEXT.FR$ holds VRQTEXT.FRE as it was." : "");
  EXPECT_EQ(rowsContaining(*term, line), 1) << term->dump();
  EXPECT_EQ(rowIndex(*term, line), rowIndex(*term, "Run interrupted"))
      << term->dump();

  // The next run keeps that backup and completes.
  if (changing) {
    holder.reset();
    auto rerun = tree.run({"FRE"});
    ASSERT_EQ(rerun->waitForExit(), 0) << rerun->dump();
    // The second row of its transcript, the first message after the
    // cleared screen.
    EXPECT_EQ(rowIndex(*rerun, "VRQTEXT.FR$ kept: it holds VRQTEXT.FRE as it "
                               "was before the unfinished run"),
              1)
        << rerun->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), setup.original));
  }
}

std::vector<SignalCase> signalCases() {
  std::vector<SignalCase> cases;
  for (Phase phase : {Phase::BackupCountdown, Phase::UpdateCountdown,
                      Phase::ListPass, Phase::DirectoryPass})
    for (int signal : {SIGINT, SIGTERM})
      cases.push_back({phase, signal});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, Signal, ::testing::ValuesIn(signalCases()),
                         [](const auto &info) { return caseName(info.param); });

// A signal that comes before the run has a console, held at its open of
// the terminal, is still told, on the standard error, and nothing changes.
TEST(SignalBeforeTheConsole, IsToldOnTheStandardError) {
  ScratchTree tree;
  std::string original = textRecords(20);
  tree.writeFile(TEXT_FILE, original);
  SyscallStop terminalOpen{SYS_openat, 1, O_RDWR | O_NOCTTY | O_CLOEXEC};
  auto term = tree.run({"FRE"}, {}, {}, terminalOpen);
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  term->signal(SIGTERM);
  term->resume();
  ASSERT_EQ(term->waitForExit(), 128 + SIGTERM) << term->dump();
  EXPECT_EQ(rowsContaining(*term, "Run interrupted by signal 15."), 1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), original));
  EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
}

// A text file of 200 records, every other one changed, and its backup,
// whose bytes it returns: a restore has 100 to put back.
std::string writeRecordsToRestore(const ScratchTree &tree) {
  std::string backup = textRecords(200);
  std::string text;
  // Every other record changed: a run of records that differ goes out in
  // one write, so each of these is a write of its own.
  for (int n = 0; n < 200; ++n)
    text += n % 2 == 0 ? backup.substr(n * RECORD_BYTES, RECORD_BYTES)
                       : textRecord('2', "Changed " + std::to_string(n));
  tree.writeFile(TEXT_FILE, text);
  tree.writeFile("VRQTEXT.FR$", backup);
  return backup;
}

// A restore cut short holds neither the old state nor the backup's: its
// line names the way back there is, the restore again, which the untouched
// backup completes.
TEST(SignalDuringARestore, NamesTheRestoreAgainAsTheWayBack) {
  ScratchTree tree;
  std::string backup = writeRecordsToRestore(tree);
  auto term = tree.run({"--restore", "FRE"}, {}, {}, recordWrite(RESTORE_STOP));
  ASSERT_TRUE(term->waitForStop()) << term->dump();
  term->signal(SIGTERM);
  term->resume();
  ASSERT_EQ(term->waitForExit(), 128 + SIGTERM) << term->dump();
  EXPECT_EQ(rowsContaining(*term, "Run interrupted by signal 15. --restore "
                                  "again finishes it from VRQTEXT.FR$."),
            1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));

  auto again = tree.run({"--restore", "FRE"});
  ASSERT_EQ(again->waitForExit(), 0) << again->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), backup));
}

// After a restore cut short the text file's state before it is nowhere:
// the mark says what the backup holds, a run then keeps it and names the
// restore again as the way back, and that restore still completes.
TEST(SignalDuringARestore, TheNextRunSaysWhatTheBackupHolds) {
  ScratchTree tree;
  std::string backup = writeRecordsToRestore(tree);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
  auto cut = tree.run({"--restore", "FRE"}, {}, {}, recordWrite(RESTORE_STOP));
  ASSERT_TRUE(cut->waitForStop()) << cut->dump();
  cut->signal(SIGTERM);
  cut->resume();
  ASSERT_EQ(cut->waitForExit(), 128 + SIGTERM) << cut->dump();
  EXPECT_EQ(tree.readFile(".VRQTEXT.FRE.unfinished"),
            "VRQTEXT.FR$ holds what an unfinished --restore was putting back "
            "into VRQTEXT.FRE\r\n");

  auto run = tree.run({"FRE"});
  ASSERT_EQ(run->waitForExit(), 0) << run->dump();
  EXPECT_EQ(rowIndex(*run, "VRQTEXT.FR$ kept: it holds what an unfinished "
                           "--restore was putting back"),
            1)
      << run->dump();
  EXPECT_EQ(rowIndex(*run, "--restore again puts that back into VRQTEXT.FRE"),
            2)
      << run->dump();
  EXPECT_EQ(rowsContaining(*run, "as it was"), 0) << run->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
  EXPECT_FALSE(tree.exists(".VRQTEXT.FRE.unfinished"));

  auto restore = tree.run({"--restore", "FRE"});
  ASSERT_EQ(restore->waitForExit(), 0) << restore->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), backup));
}

} // namespace
} // namespace dizivav::e2e
