// The tool beside a DOS program under the real emulators: the DOS program's
// share modes keep the tool waiting, and the tool's holds keep the DOS
// program out, as each emulator keeps share modes.

#include "DosEmulator.h"

#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <vector>

namespace dizivav::e2e {
namespace {

using emulators::DosProgram;
using emulators::Emulator;

const std::string TEXT_FILE = "VRQTEXT.FRE";
const std::string DOS_DIR = "VRQ\\GEN\\";
const std::string SECVIO = "%C:\\VRQ\\GEN\\FRE\\SECVIO.12";
// Every DOS open mode byte: read, write, read-write in compatibility mode,
// then deny-all, deny-write, deny-read and deny-none.
const int MODES[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21,
                     0x22, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42};

void writeWorld(const ScratchTree &tree) {
  tree.writeTextFile(TEXT_FILE, 20);
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "Violation de securite\r\n"}});
}

std::string hex(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Plan lines that try every mode on a file of the working directory.
std::vector<std::string> tryEveryMode(const std::string &name) {
  std::vector<std::string> lines;
  for (int mode : MODES)
    lines.push_back("T " + hex(mode) + " " + DOS_DIR + name);
  return lines;
}

// The outcomes the log gives for a file's tries, in the order of MODES:
// "00" for an open granted, the DOS error code otherwise.
std::string outcomes(const std::vector<std::string> &log,
                     const std::string &name) {
  std::string result;
  for (const std::string &line : log) {
    std::string tail = " " + DOS_DIR + name + " = ";
    std::size_t at = line.find(tail);
    if (line.rfind("T ", 0) == 0 && at != std::string::npos &&
        at + tail.size() == line.size() - 2)
      result += (result.empty() ? "" : " ") + line.substr(line.size() - 2);
  }
  return result;
}

// Says in the log which revisions ran.
class Revisions : public ::testing::Environment {
public:
  void SetUp() override {
    for (Emulator e : {Emulator::DosboxX, Emulator::Dosemu2})
      std::printf("%s: %s\n", emulators::nameOf(e).c_str(),
                  emulators::versionOf(e).c_str());
  }
};
const auto *const REVISIONS =
    ::testing::AddGlobalTestEnvironment(new Revisions);

std::string dump(const DosProgram &dos) {
  std::string text = "DOS log:\n";
  for (const std::string &line : dos.log())
    text += "  " + line + "\n";
  return text + "emulator output:\n" + dos.output();
}

// --- A DOS program holds the text file -------------------------------------

// What a DOS program's hold of the text file keeps from the run.
enum class Keeps { TheBackup, TheUpdate, Nothing };

struct HolderCase {
  const char *name;
  Emulator emulator;
  int mode;
  Keeps keeps;
};
void PrintTo(const HolderCase &c, std::ostream *out) { *out << c.name; }

class DosProgramHoldsTheTextFile : public ::testing::TestWithParam<HolderCase> {
};

TEST_P(DosProgramHoldsTheTextFile, TheRunWaitsThenCompletes) {
  const HolderCase &c = GetParam();
  ScratchTree tree;
  writeWorld(tree);
  std::string open = "O " + hex(c.mode) + " " + DOS_DIR + TEXT_FILE;
  DosProgram dos(c.emulator, tree.driveC(), {open, "S READY", "W GO", "C"});
  ASSERT_TRUE(dos.waitForFile("READY")) << dump(dos);
  auto term = tree.run({"FRE"});
  if (c.keeps == Keeps::Nothing) {
    // The run ends, with no countdown, while the DOS program still holds
    // the file.
    ASSERT_EQ(term->waitForExit(), 0) << term->dump() << dump(dos);
    EXPECT_EQ(rowsContaining(*term, "busy"), 0) << term->dump();
    dos.signal("GO");
  } else {
    bool beforeBackup = c.keeps == Keeps::TheBackup;
    std::string busy =
        beforeBackup ? bufferedBusy(TEXT_FILE, 30) : recordBusy(TEXT_FILE, 30);
    ASSERT_TRUE(term->waitFor(busy)) << term->dump() << dump(dos);
    if (beforeBackup)
      EXPECT_FALSE(tree.exists("VRQTEXT.FR$"));
    else // made at once, before the update began to wait
      EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
    EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE), textRecords(20)));
    dos.signal("GO");
    ASSERT_EQ(term->waitForExit(), 0) << term->dump() << dump(dos);
  }
  EXPECT_NE(dos.waitForExit(), -1) << dump(dos);

  EXPECT_EQ(dos.log().at(0), open + " = 00") << dump(dos);
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12), textRecord('1', SECVIO));
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

INSTANTIATE_TEST_SUITE_P(
    , DosProgramHoldsTheTextFile,
    ::testing::Values(
        HolderCase{"DosboxX_DenyAll", Emulator::DosboxX, 0x12,
                   Keeps::TheBackup},
        HolderCase{"DosboxX_DenyWrite", Emulator::DosboxX, 0x22,
                   Keeps::TheUpdate},
        // DOSBox-X's own rule: a read-only deny-all open takes a read lock
        // on the byte, which lets a shared read through; a write-only
        // deny-write one takes none that the tool meets.
        HolderCase{"DosboxX_ReadOnlyDenyAll", Emulator::DosboxX, 0x10,
                   Keeps::TheUpdate},
        HolderCase{"DosboxX_WriteOnlyDenyWrite", Emulator::DosboxX, 0x21,
                   Keeps::Nothing},
        HolderCase{"DosboxX_Compatibility", Emulator::DosboxX, 0x02,
                   Keeps::Nothing},
        HolderCase{"DosboxX_DenyNone", Emulator::DosboxX, 0x42, Keeps::Nothing},
        HolderCase{"Dosemu2_DenyAll", Emulator::Dosemu2, 0x12,
                   Keeps::TheBackup},
        HolderCase{"Dosemu2_DenyWrite", Emulator::Dosemu2, 0x22,
                   Keeps::TheUpdate},
        HolderCase{"Dosemu2_ReadOnlyDenyAll", Emulator::Dosemu2, 0x10,
                   Keeps::TheBackup},
        HolderCase{"Dosemu2_WriteOnlyDenyWrite", Emulator::Dosemu2, 0x21,
                   Keeps::TheUpdate},
        HolderCase{"Dosemu2_Compatibility", Emulator::Dosemu2, 0x02,
                   Keeps::TheBackup},
        HolderCase{"Dosemu2_DenyNone", Emulator::Dosemu2, 0x42,
                   Keeps::TheUpdate}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The tool holds its files ----------------------------------------------

// Each emulator's answers to the 15 modes, for a file the tool holds
// exclusively and for one it only reads.
struct Answers {
  const char *exclusive;
  const char *shared;
};
// DOSBox-X: the tool's write lock on the share byte refuses every open but a
// write-only deny-read or deny-none one (05h); its shared read takes no lock
// there.
const Answers DOSBOX_X = {"05 05 05 05 05 05 05 05 05 05 00 05 05 00 05",
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"};
// dosemu2: a deny-all hold refuses everything (20h, sharing violation); a
// deny-none read refuses writes in compatibility mode and the modes that
// deny reading.
const Answers DOSEMU2 = {"20 20 20 20 20 20 20 20 20 20 20 20 20 20 20",
                         "00 20 20 20 20 20 00 00 00 20 20 20 00 00 00"};

struct HeldCase {
  const char *name;
  Emulator emulator;
  Answers answers;
};
void PrintTo(const HeldCase &c, std::ostream *out) { *out << c.name; }

class TheRunHoldsItsFiles : public ::testing::TestWithParam<HeldCase> {
protected:
  // The DOS program, ready to do the plan's lines once the test says "GO",
  // and the run held at stop.
  struct HeldRun {
    std::unique_ptr<DosProgram> dos;
    std::unique_ptr<PtySession> term;
  };
  HeldRun holdRun(ScratchTree &tree, const SyscallStop &stop,
                  const std::vector<std::string> &lines) {
    std::vector<std::string> plan{"S READY", "W GO"};
    plan.insert(plan.end(), lines.begin(), lines.end());
    HeldRun held;
    held.dos =
        std::make_unique<DosProgram>(GetParam().emulator, tree.driveC(), plan);
    // dosemu2 has made its lock folder once it runs a program.
    EXPECT_TRUE(held.dos->waitForFile("READY")) << dump(*held.dos);
    held.term = tree.run({"FRE"}, {}, {}, stop);
    EXPECT_TRUE(held.term->waitForStop()) << held.term->dump();
    return held;
  }

  // Runs the tool up to stop, lets the DOS program try every mode on each
  // file there, and lets the run go on to its end: the DOS program's log.
  std::vector<std::string>
  triedWhileHeld(ScratchTree &tree, const SyscallStop &stop,
                 const std::vector<std::string> &files) {
    std::vector<std::string> lines;
    for (const std::string &file : files)
      for (const std::string &line : tryEveryMode(file))
        lines.push_back(line);
    auto [dos, term] = holdRun(tree, stop, lines);
    dos->signal("GO");
    EXPECT_NE(dos->waitForExit(), -1) << dump(*dos);
    std::vector<std::string> log = dos->log();
    term->resume();
    EXPECT_EQ(term->waitForExit(), 0) << term->dump() << dump(*dos);
    EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12), textRecord('1', SECVIO));
    for (const std::string &line : log)
      std::printf("%s: %s\n", emulators::nameOf(GetParam().emulator).c_str(),
                  line.c_str());
    return log;
  }
};

// The run's sixth change of its signal mask that keeps no old mask: the
// list pass has just made its temporary file (after the start of the
// thread that writes to the terminal, which makes the first three, and the
// backup's replacement made and put in place), which it discards at once.
// The run then holds the text file for update, the list file for reading
// and the temporary for writing.
const SyscallStop TEMPORARY_MADE{SYS_rt_sigprocmask, 6, 0};

TEST_P(TheRunHoldsItsFiles, InTheListPass) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});
  auto log = triedWhileHeld(tree, TEMPORARY_MADE,
                            {TEXT_FILE, "TMP1.$$$", "VRQLST.FRE"});
  const Answers &a = GetParam().answers;
  EXPECT_EQ(outcomes(log, TEXT_FILE), a.exclusive);
  EXPECT_EQ(outcomes(log, "TMP1.$$$"), a.exclusive);
  EXPECT_EQ(outcomes(log, "VRQLST.FRE"), a.shared);
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 3), textRecord('A', "Trois"));
}

// Held at the backup's copy, the run reads the text file and holds the
// backup, whose replacement it writes.
TEST_P(TheRunHoldsItsFiles, InTheBackup) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeFile("VRQTEXT.FR$", "the previous backup");
  auto log = triedWhileHeld(tree, SyscallStop{SYS_pwrite64, 1, 20 * 80},
                            {"VRQTEXT.FR$", TEXT_FILE});
  const Answers &a = GetParam().answers;
  EXPECT_EQ(outcomes(log, "VRQTEXT.FR$"), a.exclusive);
  EXPECT_EQ(outcomes(log, TEXT_FILE), a.shared);
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

// Killed while it holds the text file and the temporary, the run leaves no
// hold behind that the DOS program meets.
TEST_P(TheRunHoldsItsFiles, KilledItLetsGo) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});
  auto [dos, term] =
      holdRun(tree, TEMPORARY_MADE,
              {"T 12 " + DOS_DIR + TEXT_FILE, "T 12 " + DOS_DIR + "TMP1.$$$"});
  term->signal(SIGKILL);
  ASSERT_EQ(term->waitForExit(), 128 + SIGKILL) << term->dump();
  dos->signal("GO");
  EXPECT_NE(dos->waitForExit(), -1) << dump(*dos);
  std::vector<std::string> log = dos->log();
  EXPECT_EQ(outcomes(log, TEXT_FILE), "00") << dump(*dos);
  EXPECT_EQ(outcomes(log, "TMP1.$$$"), "00") << dump(*dos);
}

// What no hold prevents: a DOS create of the text file while the run holds
// it. DOSBox-X lets it through and empties the file; dosemu2 empties it,
// refuses the create (05h) and then deletes the file. Either way the run
// then meets a record that is not there, and the backup keeps the records.
TEST_P(TheRunHoldsItsFiles, ADosCreateOfTheTextFileEmptiesIt) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});
  std::string create = "K " + DOS_DIR + TEXT_FILE;
  auto [dos, term] = holdRun(tree, TEMPORARY_MADE, {create});
  dos->signal("GO");
  EXPECT_NE(dos->waitForExit(), -1) << dump(*dos);
  std::vector<std::string> log = dos->log();
  ASSERT_EQ(log.size(), 3u) << dump(*dos);
  if (GetParam().emulator == Emulator::Dosemu2) {
    EXPECT_EQ(log[2], create + " = 05");
    EXPECT_FALSE(tree.exists(TEXT_FILE));
  } else {
    EXPECT_EQ(log[2], create + " = 00");
    EXPECT_EQ(tree.readFile(TEXT_FILE), "");
  }
  term->resume();
  EXPECT_EQ(term->waitForExit(), 1) << term->dump();
  EXPECT_NE(rowIndex(*term, "Error encountered reading data from " + TEXT_FILE),
            -1)
      << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), textRecords(20)));
}

INSTANTIATE_TEST_SUITE_P(
    , TheRunHoldsItsFiles,
    ::testing::Values(HeldCase{"DosboxX", Emulator::DosboxX, DOSBOX_X},
                      HeldCase{"Dosemu2", Emulator::Dosemu2, DOSEMU2}),
    [](const auto &info) { return std::string(info.param.name); });

// --- dosemu2's flock around each DOS read --------------------------------

// Whether /proc/locks shows a flock request that waits on the file.
bool flockWaitsOn(const std::filesystem::path &file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0)
    return false;
  std::ifstream locks("/proc/locks");
  std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find(" -> FLOCK ") != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  return false;
}

// The backup waits for its backup file with the text file open for shared
// reading: a DOS program's read of the text file under dosemu2 waits too,
// until the run lets go of the text file.
TEST(Dosemu2ReadsDuringTheBackupCountdown, WaitUntilTheRunLetsGo) {
  ScratchTree tree;
  writeWorld(tree);
  tree.writeFile("VRQTEXT.FR$", "the previous backup");
  auto backupHolder = tree.hold("VRQTEXT.FR$", ScratchTree::Lock::Exclusive);
  DosProgram dos(
      Emulator::Dosemu2, tree.driveC(),
      {"O 40 " + DOS_DIR + TEXT_FILE, "S READY", "W GO", "R", "S READ", "C"});
  ASSERT_TRUE(dos.waitForFile("READY")) << dump(dos);
  auto term = tree.run({"FRE"});
  ASSERT_TRUE(term->waitFor(bufferedBusy("VRQTEXT.FR$", 30))) << term->dump();
  dos.signal("GO");
  std::filesystem::path text = tree.workDir() / TEXT_FILE;
  ASSERT_TRUE(term->waitUntil([&] { return flockWaitsOn(text); }))
      << term->dump() << dump(dos);
  EXPECT_FALSE(dos.has("READ")); // held until the run lets go
  backupHolder->release();
  // Once the backup is made, the DOS program reads and closes the file, and
  // the update gets it.
  ASSERT_EQ(term->waitForExit(), 0) << term->dump() << dump(dos);
  EXPECT_NE(dos.waitForExit(), -1) << dump(dos);
  EXPECT_EQ(dos.log().at(3), "R = 00") << dump(dos);
  EXPECT_EQ(recordOf(tree.readFile(TEXT_FILE), 12), textRecord('1', SECVIO));
}

} // namespace
} // namespace dizivav::e2e
