// A terminal that reads more slowly than the run writes: the run goes on
// while its frames or lines wait to be written, and what the terminal is
// finally shown, and every byte of a stream that has no screen, is as if it
// had kept up. The terminal here takes nothing until the run waits for it
// (held by the system call gate at that wait), then everything.

#include "Checks.h"
#include "FakeRunScreen.h"
#include "ScratchTree.h"
#include "driver/LanguageUpdate.h"
#include "platform/fake/FakePlatform.h"
#include "platform/unix/WriterThread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace dizivav::e2e {
namespace {

const std::string TEXT_FILE_NAME = "VRQTEXT.FRE";

// Files the run turns down, a "Not processed" line each: far more than a
// pseudo-terminal holds unread.
constexpr int FILES = 12000;

std::string fileName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "N%07d.TXT", n);
  return name;
}

void fill(ScratchTree &tree, int count = FILES) {
  tree.writeTextFile(TEXT_FILE_NAME, 20);
  std::map<std::string, std::string> files;
  for (int n = 0; n < count; ++n)
    files[fileName(n)] = "x";
  tree.writeLanguageDir("FRE", files);
}

// The run's wait for its writer: the full queue, or the drain before a
// wait or the end.
SyscallStop writerWait() {
  return {SYS_read, 1, static_cast<long>(WriterThread::WAIT_READ_SIZE)};
}

// The screen the same run leaves on the in-memory machine, whose screen is
// drawn line by line.
std::vector<std::string> fullyDrawnScreen() {
  FakePlatform fake;
  fake.setFreeMemory(16 * 1024 * 1024);
  fake.addFile("VRQTEXT.FRE", textRecords(20));
  for (int n = 0; n < FILES; ++n)
    fake.addFile("FRE\\" + fileName(n), "x");
  return screenOfAFakeRun(fake);
}

// The standard output of the run sent to a file.
std::string fileRunOutput(int count = FILES) {
  ScratchTree tree;
  fill(tree, count);
  auto shell = tree.start(
      {"/bin/sh", "-c", "\"$0\" FRE >out.txt", ScratchTree::program()});
  EXPECT_EQ(shell->waitForExit(), 0) << shell->dump();
  return tree.readFile("out.txt");
}

// bytes as a terminal's output processing hands them on.
std::string asOutputProcessed(const std::string &bytes, const termios &mode) {
  if (!(mode.c_oflag & OPOST) || !(mode.c_oflag & ONLCR))
    return bytes;
  std::string out;
  for (char c : bytes) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

TEST(SlowTerminal, EndsWithTheScreenOfTheRunDrawnInFull) {
  ScratchTree tree;
  fill(tree);
  auto term = tree.run({"FRE"}, {}, {}, writerWait());
  ASSERT_TRUE(term->waitForStopUnread()) << term->dump();
  term->resume();
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();

  std::vector<std::string> expected = fullyDrawnScreen();
  std::vector<std::string> screen = term->screen();
  ASSERT_EQ(screen.size(), expected.size());
  for (std::size_t row = 0; row < screen.size(); ++row)
    EXPECT_EQ(screen[row], expected[row]) << "row " << row + 1 << term->dump();
  EXPECT_NE(rowIndex(*term, fileName(FILES - 1) + "   Not processed!"), -1)
      << term->dump();

  // The lines that would have scrolled past unseen were not drawn ...
  std::size_t lineBytes = fileName(0).size() + 40;
  EXPECT_LT(term->received().size(), FILES * lineBytes / 2);
  // ... and those drawn came in their order, whole.
  int last = -1;
  for (const std::string &row : term->transcript()) {
    if (row.find("   Not processed!") == std::string::npos)
      continue;
    int n = std::stoi(row.substr(1, 7));
    EXPECT_GT(n, last) << row;
    EXPECT_EQ(row, fileName(n) + "   Not processed! (extension not valid)");
    last = n;
  }
}

// What a terminal of this size shows once it has taken bytes: the screen
// and the cursor.
struct Shown {
  std::vector<std::string> screen;
  int row, column;
};

Shown shownAfter(const std::string &bytes, ScreenSize size) {
  ScratchTree tree;
  tree.writeFile("shown.txt", bytes);
  auto cat = tree.start({"/bin/cat", "shown.txt"}, {}, size);
  EXPECT_EQ(cat->waitForExit(), 0) << cat->dump();
  return {cat->screen(), cat->cursorRow(), cat->cursorColumn()};
}

// Without a screen to draw on (TERM=dumb), lines that would scroll past
// unseen while the terminal is behind are not sent: it ends as if it had
// taken every byte, whatever its size.
TEST(SlowTerminal, WithoutCursorAddressingEndsWithTheScreenOfEveryLine) {
  std::string expected = fileRunOutput();
  for (ScreenSize size : {ScreenSize{}, ScreenSize{3, 20}}) {
    ScratchTree tree;
    fill(tree);
    auto term = tree.run({"FRE"}, {{"TERM", "dumb"}}, size, writerWait());
    ASSERT_TRUE(term->waitForStopUnread()) << term->dump();
    term->resume();
    ASSERT_EQ(term->waitForExit(), 0) << term->dump();

    Shown oracle = shownAfter(expected, size);
    EXPECT_EQ(term->screen(), oracle.screen) << term->dump();
    EXPECT_EQ(term->cursorRow(), oracle.row);
    EXPECT_EQ(term->cursorColumn(), oracle.column);
    EXPECT_LT(term->received().size(), expected.size() / 2);
    // Those sent came in their order, whole.
    int last = -1;
    for (const std::string &row : term->transcript()) {
      if (size.columns < 80 ||
          row.find("   Not processed!") == std::string::npos)
        continue;
      int n = std::stoi(row.substr(1, 7));
      EXPECT_GT(n, last) << row;
      EXPECT_EQ(row, fileName(n) + "   Not processed! (extension not valid)");
      last = n;
    }
  }
}

// A terminal that takes the lines as they come gets every one: here all
// of them fit in the queue, so however slowly it reads nothing waits.
TEST(SlowTerminal, WithoutCursorAddressingKeepingUpGetsEveryByteInOrder) {
  const int few = 2000;
  std::string expected = fileRunOutput(few);
  ASSERT_LT(expected.size(), WriterThread::CAPACITY);
  ScratchTree tree;
  fill(tree, few);
  auto term = tree.run({"FRE"}, {{"TERM", "dumb"}});
  ASSERT_EQ(term->waitForExit(), 0) << term->dump();
  EXPECT_TRUE(term->received() == asOutputProcessed(expected, term->mode()))
      << term->received().size() << " bytes, expected " << expected.size();
}

// A command's result is data, never cut however far behind the terminal is.
TEST(SlowTerminal, WithoutCursorAddressingAResultGetsEveryByte) {
  ScratchTree tree;
  std::string records;
  for (int n = 0; n < 9000; ++n)
    records +=
        textRecord('A', "Prompt " + std::to_string(n) + std::string(60, 'x'));
  tree.writeFile(TEXT_FILE_NAME, records);
  auto shell = tree.start({"/bin/sh", "-c", "\"$0\" --export FRE >out.txt",
                           ScratchTree::program()});
  int status = shell->waitForExit();
  std::string expected = tree.readFile("out.txt");
  ASSERT_GT(expected.size(), 2 * WriterThread::CAPACITY);

  auto term =
      tree.run({"--export", "FRE"}, {{"TERM", "dumb"}}, {}, writerWait());
  ASSERT_TRUE(term->waitForStopUnread()) << term->dump();
  term->resume();
  ASSERT_EQ(term->waitForExit(), status) << term->dump();
  EXPECT_TRUE(term->received() == asOutputProcessed(expected, term->mode()))
      << term->received().size() << " bytes, expected " << expected.size();
}

TEST(SlowTerminal, APipeGetsEveryByteInOrder) {
  std::string expected = fileRunOutput();
  ScratchTree tree;
  fill(tree);
  auto shell = tree.start(
      {"/bin/sh", "-c", "\"$0\" FRE | cat >piped.txt", ScratchTree::program()});
  ASSERT_EQ(shell->waitForExit(), 0) << shell->dump();
  std::string piped = tree.readFile("piped.txt");
  EXPECT_TRUE(piped == expected)
      << piped.size() << " bytes, expected " << expected.size();
}

// A pipe whose reader is behind, held until the run waits on its full
// queue, still gets every line, with TERM=dumb too: only a terminal's
// unseen lines are left out.
TEST(SlowTerminal, APipeHeldBehindGetsEveryByteInOrder) {
  std::string expected = fileRunOutput();
  ASSERT_GT(expected.size(), 2 * WriterThread::CAPACITY);
  ScratchTree tree;
  fill(tree);
  std::string fifo = (tree.workDir() / "out.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto shell = tree.start(
      {"/bin/sh", "-c", "exec \"$0\" FRE >out.fifo", ScratchTree::program()},
      {{"TERM", "dumb"}}, {}, writerWait());
  ASSERT_TRUE(shell->waitForStop()) << shell->dump();
  shell->resume();
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
  std::string piped;
  char buffer[65536];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR)
      continue;
    ASSERT_GT(n, 0);
    piped.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  ASSERT_EQ(shell->waitForExit(), 0) << shell->dump();
  EXPECT_TRUE(piped == expected)
      << piped.size() << " bytes, expected " << expected.size();
}

// An interrupt while the queue is full: every byte queued, then the
// interrupt's words. A terminal without cursor addressing has had the lines
// no one would see left out by then, but is sent the run's last ones.
TEST(SlowTerminal, InterruptedWhileTheQueueIsFullEndsWithAllItHeld) {
  std::string expected = fileRunOutput();
  ScratchTree tree;
  fill(tree);
  auto term = tree.run({"FRE"}, {{"TERM", "dumb"}}, {}, writerWait());
  ASSERT_TRUE(term->waitForStopUnread()) << term->dump();
  term->signal(SIGTERM);
  term->resume();
  ASSERT_EQ(term->waitForExit(), 128 + SIGTERM) << term->dump();

  const std::string &received = term->received();
  std::string words = "Run interrupted by signal 15.";
  std::size_t at = received.rfind(words);
  ASSERT_NE(at, std::string::npos) << term->dump();
  std::string before = received.substr(0, at);
  std::string newline = asOutputProcessed("\r\n", term->mode());
  ASSERT_TRUE(before.ends_with(newline)) << term->dump();
  before.resize(before.size() - newline.size());
  std::string whole = asOutputProcessed(expected, term->mode());
  std::size_t last = whole.find(fileName(FILES - 10));
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(before.size(), whole.size() / 2);
  EXPECT_TRUE(before.ends_with(whole.substr(last))) << term->dump();
  EXPECT_TRUE(received.ends_with(newline)) << term->dump();
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE_NAME), textRecords(20)));
}

// A terminal that goes away while frames wait for it: the run ends as it
// does when a write to its terminal is refused, its file whole.
TEST(SlowTerminal, GoneWhileFramesWaitEndsTheRunAsEver) {
  ScratchTree tree;
  fill(tree);
  auto term = tree.run({"FRE"}, {}, {}, writerWait());
  ASSERT_TRUE(term->waitForStopUnread()) << term->dump();
  term->hangUp();
  term->resume();
  int status = term->waitForExit();
  EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
  EXPECT_TRUE(sameBytes(tree.readFile(TEXT_FILE_NAME), textRecords(20)));
}

} // namespace
} // namespace dizivav::e2e
