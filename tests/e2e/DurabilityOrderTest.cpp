// The order against stable storage that the way back rests on, seen in the
// system calls of the built tool on real files: a backup's data synced
// before its rename, the rename's directory synced before anything else;
// the mark's line and its name on the disk before the first record
// changes; the text file synced before the mark goes, and the mark's going
// synced too. A run and --restore alike.

#include "Checks.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dizivav::e2e {
namespace {

// The calls of one run, as syscall-log wrote them: each a list of fields.
class Calls {
public:
  explicit Calls(const std::filesystem::path &log) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');)
        fields.push_back(field);
      calls_.push_back(fields);
      text_ += line + "\n";
    }
  }

  // The first call op on path after index from, or -1.
  long first(const std::string &op, const std::string &path,
             long from = -1) const {
    for (long i = from + 1; i < static_cast<long>(calls_.size()); ++i)
      if (is(i, op, path))
        return i;
    return -1;
  }
  long last(const std::string &op, const std::string &path) const {
    for (long i = static_cast<long>(calls_.size()) - 1; i >= 0; --i)
      if (is(i, op, path))
        return i;
    return -1;
  }
  // The rename of from to to, or -1.
  long rename(const std::string &from, const std::string &to) const {
    for (long i = 0; i < static_cast<long>(calls_.size()); ++i)
      if (calls_[i].size() == 3 && calls_[i][0] == "rename" &&
          calls_[i][1] == from && calls_[i][2] == to)
        return i;
    return -1;
  }
  long size() const { return static_cast<long>(calls_.size()); }
  const std::string &text() const { return text_; }

private:
  bool is(long i, const std::string &op, const std::string &path) const {
    return calls_[i].size() >= 2 && calls_[i][0] == op && calls_[i][1] == path;
  }

  std::vector<std::vector<std::string>> calls_;
  std::string text_;
};

// The host paths of one tree's files, as /proc names them.
struct Paths {
  explicit Paths(const ScratchTree &tree)
      : dir(std::filesystem::canonical(tree.workDir()).string()),
        text(dir + "/VRQTEXT.FRE"), backup(dir + "/VRQTEXT.FR$"),
        copy(dir + "/.VRQTEXT.FR$.new"), mark(dir + "/.VRQTEXT.FRE.unfinished"),
        list(dir + "/VRQLST.FRE") {}
  std::string dir, text, backup, copy, mark, list;
};

// Runs the tool with args under syscall-log: its status and its calls.
Calls tracedRun(const ScratchTree &tree, const std::vector<std::string> &args,
                int &status) {
  std::filesystem::path log = tree.driveC() / "calls.log";
  std::vector<std::string> argv = {DIZIVAV_SYSCALL_LOG, log.string(),
                                   ScratchTree::program()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The sanitizers' leak check cannot run in a traced program.
  const char *given = std::getenv("ASAN_OPTIONS");
  auto term = tree.start(
      argv,
      {{"ASAN_OPTIONS", std::string(given ? given : "") + ":detect_leaks=0"}});
  status = term->waitForExit();
  EXPECT_NE(status, 125) << "syscall-log could not trace the run:\n"
                         << term->dump();
  EXPECT_EQ(status, 0) << term->dump(); // every run here is complete
  return Calls(log);
}

// Each broken rule of the mark and the update of the text file, as seen in
// the calls: the mark made, its line written and synced, its directory
// synced, all before the first record write; the text file synced after its
// last write and before the mark is deleted; the deletion synced.
std::vector<std::string> markAndUpdateBreaks(const Calls &calls,
                                             const Paths &p) {
  std::vector<std::string> broken;
  long firstWrite = calls.first("write", p.text);
  long lastWrite = calls.last("write", p.text);
  long made = calls.first("open", p.mark);
  long line = calls.last("write", p.mark);
  long unlinked = calls.first("unlink", p.mark);
  if (firstWrite < 0 || made < 0 || line < 0 || unlinked < 0)
    return {"the run did not write a record, make and write the mark, and "
            "delete it"};
  if (!(made < firstWrite))
    broken.push_back("the mark was made after the first record write");
  long lineSynced = calls.first("fsync", p.mark, line);
  if (lineSynced < 0 || lineSynced > firstWrite)
    broken.push_back("the mark's line was not synced before the first "
                     "record write");
  long nameSynced = calls.first("fsync", p.dir, made);
  if (nameSynced < 0 || nameSynced > firstWrite)
    broken.push_back("the mark's directory was not synced before the first "
                     "record write");
  long textSynced = calls.first("fsync", p.text, lastWrite);
  if (textSynced < 0 || textSynced > unlinked)
    broken.push_back("the text file was not synced after its last write and "
                     "before the mark was deleted");
  if (calls.first("fsync", p.dir, unlinked) < 0)
    broken.push_back("the mark's deletion was not synced");
  return broken;
}

// The rules of the backup: its copy written and synced before its rename,
// the rename's directory synced before the mark is made.
std::vector<std::string> backupBreaks(const Calls &calls, const Paths &p) {
  std::vector<std::string> broken;
  long renamed = calls.rename(p.copy, p.backup);
  long lastWrite = calls.last("write", p.copy);
  if (renamed < 0 || lastWrite < 0)
    return {"the backup's copy was not written and renamed into place"};
  long synced = calls.first("fsync", p.copy, lastWrite);
  if (synced < 0 || synced > renamed)
    broken.push_back("the backup's copy was not synced before its rename");
  long dirSynced = calls.first("fsync", p.dir, renamed);
  long made = calls.first("open", p.mark);
  if (dirSynced < 0 || (made >= 0 && dirSynced > made))
    broken.push_back("the backup's rename was not synced before the mark "
                     "was made");
  if (calls.first("write", p.text) >= 0 &&
      calls.first("write", p.text) < renamed)
    broken.push_back("a record was written before the backup was in place");
  return broken;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

TEST(DurabilityOrder, ARunBacksUpMarksUpdatesAndUnmarksInOrder) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois", "0013X Treize"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});
  Paths p(tree);

  int status = 0;
  Calls calls = tracedRun(tree, {"FRE"}, status);
  ASSERT_EQ(status, 0) << calls.text();
  std::vector<std::string> broken = backupBreaks(calls, p);
  for (const std::string &b : markAndUpdateBreaks(calls, p))
    broken.push_back(b);
  EXPECT_EQ(joined(broken), "") << calls.text();
}

// A run that finds an unfinished run's mark keeps its backup: no copy, no
// rename; it takes the mark over and still syncs in order.
TEST(DurabilityOrder,
     ARunAfterAnUnfinishedOneTouchesNoBackupAndUnmarksInOrder) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois", "0000X broken"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});
  Paths p(tree);
  ASSERT_EQ(tree.run({"FRE"})->waitForExit(), 1);
  std::string backup = tree.readFile("VRQTEXT.FR$");
  tree.writeListFile("VRQLST.FRE", {"0003A Trois"});

  int status = 0;
  Calls calls = tracedRun(tree, {"FRE"}, status);
  ASSERT_EQ(status, 0) << calls.text();
  EXPECT_EQ(calls.first("write", p.copy), -1) << calls.text();
  EXPECT_EQ(calls.first("write", p.backup), -1) << calls.text();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FR$"), backup));
  long firstWrite = calls.first("write", p.text);
  long lastWrite = calls.last("write", p.text);
  long unlinked = calls.first("unlink", p.mark);
  ASSERT_GE(firstWrite, 0) << calls.text();
  ASSERT_GT(unlinked, lastWrite) << calls.text();
  long textSynced = calls.first("fsync", p.text, lastWrite);
  EXPECT_TRUE(textSynced > 0 && textSynced < unlinked) << calls.text();
  EXPECT_GT(calls.first("fsync", p.dir, unlinked), unlinked) << calls.text();
}

TEST(DurabilityOrder, ARestoreMarksWritesAndUnmarksInOrder) {
  ScratchTree tree;
  tree.writeTextFile("VRQTEXT.FRE", 20);
  tree.writeListFile("VRQLST.FRE", {"0003A Trois", "0013X Treize"});
  tree.writeLanguageDir("FRE", {{"SECVIO.12", "x"}});
  Paths p(tree);
  ASSERT_EQ(tree.run({"FRE"})->waitForExit(), 0);
  std::string backup = tree.readFile("VRQTEXT.FR$");

  int status = 0;
  Calls calls = tracedRun(tree, {"--restore", "FRE"}, status);
  ASSERT_EQ(status, 0) << calls.text();
  EXPECT_EQ(joined(markAndUpdateBreaks(calls, p)), "") << calls.text();
  EXPECT_EQ(calls.first("write", p.backup), -1) << calls.text();
  EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), backup));
}

} // namespace
} // namespace dizivav::e2e
