// The console backend: code page 437, keys, direct output, messages, and
// the terminal itself on a pseudo-terminal.

#include "platform/unix/UnixConsole.h"
#include "platform/Cp437.h"
#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/PrintableText.h"
#include "platform/ScreenModel.h"
#include "platform/unix/FileDescriptor.h"
#include "platform/unix/KeyDecoder.h"
#include "platform/unix/ScreenRendering.h"
#include "platform/unix/Terminal.h"

#include "PtyTraffic.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace dizivav {
namespace {

struct GlyphCase {
  unsigned char byte;
  std::string utf8;
};
void PrintTo(const GlyphCase &c, std::ostream *os) {
  *os << "byte " << static_cast<int>(c.byte);
}

class Cp437 : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437, DrawsEveryByteAsItsGlyph) {
  std::string out;
  appendCp437Glyph(out, GetParam().byte);
  EXPECT_EQ(out, GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp437,
    ::testing::Values(
        GlyphCase{0x00, " "}, GlyphCase{0x01, "☺"}, GlyphCase{0x07, "•"},
        GlyphCase{0x0A, "◙"}, GlyphCase{0x1A, "→"}, GlyphCase{0x1B, "←"},
        GlyphCase{'A', "A"}, GlyphCase{0x7F, "⌂"}, GlyphCase{0x80, "Ç"},
        GlyphCase{0x9E, "₧"}, GlyphCase{0xB3, "│"}, GlyphCase{0xDB, "█"},
        GlyphCase{0xE1, "ß"}, GlyphCase{0xFE, "■"}, GlyphCase{0xFF, "\u00A0"}));

TEST(Cp437Table, EveryGlyphLeadsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(
        cp437FromUnicode(cp437ToUnicode(static_cast<unsigned char>(byte))),
        byte);
  EXPECT_EQ(cp437FromUnicode(U'€'), -1);
}

struct KeyCase {
  std::string bytes;
  bool final;
  std::vector<int> codes;
  std::size_t consumed;
};
void PrintTo(const KeyCase &c, std::ostream *os) {
  for (unsigned char b : c.bytes)
    *os << (b >= 0x21 && b < 0x7F ? std::string(1, static_cast<char>(b))
                                  : "<" + std::to_string(b) + ">");
  *os << (c.final ? " final" : "");
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, DecodeToDosCodes) {
  DecodedKey key = decodeKey(GetParam().bytes, GetParam().final);
  EXPECT_EQ(key.codes, GetParam().codes);
  EXPECT_EQ(key.consumed, GetParam().consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"\x1b", true, {27}, 1}, KeyCase{"\x1b", false, {}, 0},
        KeyCase{"\x1bx", false, {27}, 1}, KeyCase{"\x1b[", false, {}, 0},
        KeyCase{"\x1b[", true, {27}, 1}, KeyCase{"\x1b[A", false, {0, 72}, 3},
        KeyCase{"\x1b[B", false, {0, 80}, 3},
        KeyCase{"\x1b[C", false, {0, 77}, 3},
        KeyCase{"\x1b[D", false, {0, 75}, 3},
        KeyCase{"\x1bOA", false, {0, 72}, 3},
        KeyCase{"\x1b[H", false, {0, 71}, 3},
        KeyCase{"\x1b[F", false, {0, 79}, 3},
        KeyCase{"\x1b[1~", false, {0, 71}, 4},
        KeyCase{"\x1b[4~", false, {0, 79}, 4},
        KeyCase{"\x1b[3~", false, {0, 83}, 4},
        KeyCase{"\x1b[6~", false, {0, 81}, 4},
        KeyCase{"\x1bOP", false, {0, 59}, 3},
        KeyCase{"\x1b[11~", false, {0, 59}, 5},
        KeyCase{"\x1b[21~", false, {0, 68}, 5},
        KeyCase{"\x1b[24~", false, {0, 134}, 5},
        KeyCase{"\x1b[[A", false, {0, 59}, 4},
        KeyCase{"\x1b[1;5A", false, {0, 72}, 6},
        KeyCase{"\x1b[12;40R", false, {}, 8},
        KeyCase{"\x1b[99~x", false, {}, 5}, KeyCase{"a\x1b", false, {'a'}, 1},
        KeyCase{"\r", false, {13}, 1}, KeyCase{"\x7f", false, {8}, 1},
        KeyCase{"\xc3\xa9", false, {0x82}, 2}, KeyCase{"\xc3", false, {}, 0},
        KeyCase{"\xc3", true, {'?'}, 1},
        KeyCase{"\xe2\x82\xac", false, {'?'}, 3}));

std::string rowText(const ScreenModel &model, int row) {
  const ScreenModel::Row &cells = model.cells(row);
  std::string text(cells.begin(), cells.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(DirectOutput, FollowsTheDosConsoleRules) {
  ScreenModel model(80, 25);
  model.setCursor(5, 3);
  model.directOutput("ab\ncd\rX\b\b\bY\a");
  EXPECT_EQ(rowText(model, 3), "    ab");
  EXPECT_EQ(rowText(model, 4), "Y     cd");
  EXPECT_EQ(model.column(), 2);
  EXPECT_EQ(model.row(), 4);
  EXPECT_EQ(model.bells(), 1);
}

TEST(DirectOutput, WrapsAtOnceAfterTheLastColumnAndScrollsAtTheBottom) {
  ScreenModel model(80, 25);
  model.directOutput("top");
  model.setCursor(79, 25);
  model.directOutput("abc");
  EXPECT_EQ(model.column(), 2);
  EXPECT_EQ(model.row(), 25);
  EXPECT_EQ(rowText(model, 1), "");
  EXPECT_EQ(rowText(model, 24), std::string(78, ' ') + "ab");
  EXPECT_EQ(rowText(model, 25), "c");
  model.directOutput("\n");
  EXPECT_EQ(model.row(), 25);
  EXPECT_EQ(model.column(), 2);
  EXPECT_EQ(rowText(model, 24), "c");
}

TEST(DirectOutput, NoControlByteReachesTheTerminalRaw) {
  ScreenModel shown(80, 25), model(80, 25);
  model.directOutput(std::string("\x1b\x00\x09\x1a\x7f", 5));
  std::string frame;
  renderFrame(shown, true, model, 0, frame);
  EXPECT_EQ(frame, "← ○→⌂");
}

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
  }
  std::string drain() {
    std::string all;
    char buffer[4096];
    pollfd p{readEnd.get(), POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
      if (n <= 0)
        break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
  FileDescriptor readEnd, writeEnd;
};

// A log file: what was written to it since the last drain.
struct LogFile {
  LogFile() {
    FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    writeEnd.reset(::dup(::fileno(file)));
    std::fclose(file);
  }
  std::string drain() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::pread(writeEnd.get(), buffer, sizeof buffer, read_)) > 0) {
      all.append(buffer, static_cast<std::size_t>(n));
      read_ += n;
    }
    return all;
  }
  FileDescriptor writeEnd;
  off_t read_ = 0;
};

TEST(Messages, ToAFileGoThroughA512ByteBufferWithCrLf) {
  Pipe pipe;
  MessageOutput out(pipe.writeEnd.get(), false);
  out.write("a\nb");
  EXPECT_EQ(pipe.drain(), "");
  out.flush();
  EXPECT_EQ(pipe.drain(), "a\r\nb");
  out.write(std::string(600, 'x'));
  EXPECT_EQ(pipe.drain(), std::string(512, 'x'));
  out.flush();
  EXPECT_EQ(pipe.drain(), std::string(88, 'x'));
}

TEST(Messages, ToADeviceAreHandedOverAtOnce) {
  Pipe pipe;
  MessageOutput out(pipe.writeEnd.get(), true);
  out.write("\r\n");
  EXPECT_EQ(pipe.drain(), "\r\r\n");
}

// A command's data goes out in large blocks, on a device or a pipe too,
// each line feed as CR LF: the same bytes, in a few writes. A message after
// it follows it.
TEST(Messages, DataGoesOutInLargeBlocksAndBeforeALaterMessage) {
  for (bool device : {false, true}) {
    LogFile log;
    MessageOutput out(log.writeEnd.get(), device);
    out.writeData("a\nb");
    EXPECT_EQ(log.drain(), "");
    out.write("!\n");
    out.flush();
    EXPECT_EQ(log.drain(), "a\r\nb!\r\n");

    // Less than a block waits; a text larger than a block in one call goes
    // out in blocks.
    std::string data, expected;
    for (std::size_t n = 0; data.size() < 3 * DATA_BLOCK_SIZE; ++n) {
      data += std::string(n % 97, 'x') + "\n";
      expected += std::string(n % 97, 'x') + "\r\n";
    }
    out.writeData(data.substr(0, DATA_BLOCK_SIZE / 2));
    EXPECT_EQ(log.drain(), "");
    out.writeData(data.substr(DATA_BLOCK_SIZE / 2));
    std::string first = log.drain();
    EXPECT_GE(first.size(), DATA_BLOCK_SIZE);
    out.flush();
    EXPECT_EQ(first + log.drain(), expected);
  }
}

TEST(Messages, AfterARefusedWriteLaterOnesAreDropped) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.readEnd.reset();
  MessageOutput out(pipe.writeEnd.get(), true);
  out.write("lost");
  EXPECT_TRUE(out.broken());
  out.write("dropped");
  EXPECT_EQ(out.pending(), 0u);
}

TEST(ConsoleWithoutTerminal, DoesNothingOnScreenAndNeverHasAKey) {
  LogFile out;
  Pipe err;
  UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
  console.clearScreen();
  console.moveCursor(3, 3);
  console.directOutput("x");
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), 27);
  console.write("line\n");
  console.writeNumber(-12);
  EXPECT_EQ(out.drain(), "");
  console.finish();
  EXPECT_EQ(out.drain(), "line\r\n-12");
}

// "> log 2>&1": an error report comes after the messages it belongs to,
// though they were still waiting in their block.
TEST(ConsoleWithoutTerminal, AnErrorReportFollowsTheMessagesBeforeIt) {
  LogFile log;
  UnixConsole console(nullptr, log.writeEnd.get(), log.writeEnd.get());
  console.write("\nError encountered opening file!\a\n");
  console.writeError("VRQTEXT.FR$: Write protected\n");
  console.write("after");
  EXPECT_EQ(log.drain(), "\r\nError encountered opening file!\a\r\n"
                         "VRQTEXT.FR$: Write protected\n");
  console.finish();
  EXPECT_EQ(log.drain(), "after");
}

// "2> left-out.txt": thousands of notes (an export's records left out) go
// to a file of their own in blocks, yet each is there before the next wait,
// before an error report and at the end; where the error is the output's
// file ("> log 2>&1"), each goes at once, after the data before it.
TEST(ConsoleWithoutTerminal, NotesGoInBlocksAndBeforeEveryWait) {
  {
    LogFile out, err;
    UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
    console.writeNote("Record #7 has no list line\n");
    console.writeNote("Record #9 has no list line\n");
    EXPECT_EQ(err.drain(), "");
    EXPECT_FALSE(console.keyWaiting());
    EXPECT_EQ(err.drain(),
              "Record #7 has no list line\nRecord #9 has no list line\n");
    console.writeNote("Record #12 has no list line\n");
    console.writeError("2 of 19 records are not in the export\n");
    EXPECT_EQ(err.drain(), "Record #12 has no list line\n2 of 19 records "
                           "are not in the export\n");
    console.writeNote("Record #13 has no list line\n");
    console.finish();
    EXPECT_EQ(err.drain(), "Record #13 has no list line\n");
  }
  LogFile out, err;
  UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
  std::string many;
  for (int n = 1; many.size() < 70 * 1024; ++n) {
    std::string note = "Record #" + std::to_string(n) + " has no list line\n";
    console.writeNote(note);
    many += note;
  }
  std::string first = err.drain();
  EXPECT_GE(first.size(), 64u * 1024);
  console.finish();
  EXPECT_EQ(first + err.drain(), many);

  LogFile log;
  UnixConsole combined(nullptr, log.writeEnd.get(), log.writeEnd.get());
  combined.sendMessagesToError();
  combined.writeOutput("0001A Text\n");
  combined.writeNote("Record #2 has no list line\n");
  EXPECT_EQ(log.drain(), "0001A Text\r\nRecord #2 has no list line\n");
}

// "| tee run.log": a countdown line goes out before the wait it announces
// (here the key test that comes with it), its bytes as they would reach a
// file, though no block is full.
TEST(ConsoleWithoutTerminal, APipeGetsTheMessagesBeforeEveryWait) {
  Pipe out, err;
  UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
  console.write("\nVRQTEXT.FRE is busy.  Abort in ");
  console.writeNumber(30);
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(out.drain(), "\r\nVRQTEXT.FRE is busy.  Abort in 30");
}

// A command's data alone on the standard output: its messages go to the
// standard error, still DOS text.
TEST(ConsoleWithoutTerminal, MessagesSentToTheErrorLeaveTheOutputToData) {
  LogFile out, err;
  UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
  console.sendMessagesToError();
  console.write("\nVRQTEXT.FRE busy\n");
  console.writeOutput("0001A Text\n");
  console.finish();
  EXPECT_EQ(out.drain(), "0001A Text\r\n");
  EXPECT_EQ(err.drain(), "\r\nVRQTEXT.FRE busy\r\n");
}

TEST(ConsoleWithoutTerminal, EndProgramWritesPendingOutputAndExits) {
  Pipe out, err;
  pid_t child = ::fork();
  if (child == 0) {
    UnixConsole console(nullptr, out.writeEnd.get(), err.writeEnd.get());
    console.write("bye\n");
    console.endProgram(257);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out.drain(), "bye\r\n");
}

// A pseudo-terminal: the test plays the terminal on the master side.
struct Pty {
  Pty() {
    master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    EXPECT_GE(master.get(), 0);
    EXPECT_EQ(::grantpt(master.get()), 0);
    EXPECT_EQ(::unlockpt(master.get()), 0);
    slave.reset(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY));
    EXPECT_GE(slave.get(), 0);
    winsize ws{25, 80, 0, 0};
    ::ioctl(slave.get(), TIOCSWINSZ, &ws);
  }
  // Once the terminal has them to read; it is without canonical mode then.
  void type(const std::string &bytes) {
    pty::typeAndDeliver(master.get(), slave.get(), bytes);
  }
  std::string screenBytes() {
    return pty::drainWritten(master.get(), slave.get());
  }
  bool canonical() {
    termios mode{};
    ::tcgetattr(slave.get(), &mode);
    return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
  }
  FileDescriptor master, slave;
};

// "> /dev/null", a serial line, a terminal that addresses no cursor: the
// messages go in blocks, yet each one is there before the run waits, for
// a key or a second of a countdown, and at the end.
TEST(ConsoleWithoutTerminal, ACharacterDeviceHasEveryMessageBeforeAWait) {
  Pty device;
  termios mode{};
  ::tcgetattr(device.slave.get(), &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(device.slave.get(), TCSANOW, &mode);
  Pipe err;
  UnixConsole console(nullptr, device.slave.get(), err.writeEnd.get());
  std::string line = "\r\nVRQTEXT.FRE is busy.  Abort in 30 seconds. <ESC> "
                     "ABORTS";
  for (const auto &wait : std::vector<std::function<void()>>{
           [&] { console.keyWaiting(); }, [&] { console.readKey(); },
           [&] { console.waitOneSecond(); }, [&] { console.finish(); }}) {
    console.write("\nVRQTEXT.FRE is busy.  Abort in ");
    console.writeNumber(30);
    console.write(" seconds. <ESC> ABORTS");
    wait();
    EXPECT_EQ(device.screenBytes(), line);
  }
}

TEST(TerminalOnPty, ReadsKeysAndTellsAloneEscFromSequences) {
  Pty pty;
  Terminal terminal(::dup(pty.slave.get()));
  EXPECT_FALSE(terminal.keyWaiting());
  EXPECT_FALSE(pty.canonical());
  pty.type("\x1b[Aq\x1b");
  EXPECT_TRUE(terminal.keyWaiting());
  EXPECT_EQ(terminal.readKey(), 0);
  EXPECT_EQ(terminal.readKey(), 72);
  EXPECT_EQ(terminal.readKey(), 'q');
  EXPECT_EQ(terminal.readKey(), 27);
  EXPECT_FALSE(terminal.keyWaiting());
  EXPECT_EQ(pty.screenBytes(), "") << "no echo";
  terminal.restore();
  EXPECT_TRUE(pty.canonical());
}

TEST(TerminalOnPty, AsksForTheCursorAndKeepsKeysTypedMeanwhile) {
  Pty pty;
  Terminal terminal(::dup(pty.slave.get()));
  terminal.keyWaiting();
  pty.type("x\x1b[7;12R"); // the answer is already on its way
  auto position = terminal.cursorPosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->first, 12);
  EXPECT_EQ(position->second, 7);
  EXPECT_EQ(pty.screenBytes(), "\x1b[6n");
  EXPECT_TRUE(terminal.keyWaiting());
  EXPECT_EQ(terminal.readKey(), 'x');
}

TEST(TerminalOnPty, ASignalGivesTheTerminalItsModeBack) {
  Pty pty;
  for (int signal : {SIGINT, SIGTERM}) {
    pid_t child = ::fork();
    if (child == 0) {
      Terminal terminal(::dup(pty.slave.get()));
      InterruptCleanup::install();
      terminal.keyWaiting(); // now non-canonical
      ::raise(signal);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(pty.canonical());
  }
}

TEST(ConsoleOnPty, DrawsWithVtSequencesAndWrapsAtOnce) {
  Pty pty;
  Pipe out, err;
  UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                      out.writeEnd.get(), err.writeEnd.get());
  console.clearScreen();
  console.moveCursor(79, 2);
  console.moveCursor(81, 2); // off the screen: ignored
  EXPECT_EQ(console.cursorRow(), 2);
  console.directOutput("abc");
  console.clearToEndOfLine();
  console.flushScreen();
  // The wrap after the last column is made at once, by addressing the next
  // row: a VT terminal would defer it until the next character.
  EXPECT_EQ(pty.screenBytes(), "\x1b[H\x1b[2J"
                               "\x1b[2;79Hab"
                               "\x1b[3;1Hc");
}

TEST(ConsoleOnPty, DrawsABurstAsOneFrameOfWhatItLeaves) {
  Pty pty;
  Pipe out, err;
  UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                      out.writeEnd.get(), err.writeEnd.get());
  console.clearScreen();
  console.flushScreen();
  EXPECT_EQ(pty.screenBytes(), "\x1b[H\x1b[2J");
  // Lines shown in turn on one row, faster than a frame: only the last one
  // is drawn, over the first.
  for (int n = 100; n < 200; ++n) {
    console.moveCursor(1, 3);
    console.clearToEndOfLine();
    console.directOutput("Line " + std::to_string(n) + "\n");
  }
  console.moveCursor(1, 3);
  console.clearToEndOfLine();
  console.directOutput("End\n");
  console.flushScreen();
  EXPECT_EQ(pty.screenBytes(), "\x1b[3;1HEnd\x1b[4;4H");
}

TEST(ConsoleOnPty, FollowsMessagesOnTheSameTerminalWithoutAsking) {
  Pty pty;
  Pipe err;
  int output = ::dup(pty.slave.get());
  {
    UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                        output, err.writeEnd.get());
    console.clearScreen();
    console.write("\nBacking up\nPlease be patient...");
    EXPECT_EQ(console.cursorRow(), 3);
    console.moveCursor(1, console.cursorRow());
    console.clearToEndOfLine();
    console.write("Processing data in VRQLST\n");
    EXPECT_EQ(console.cursorRow(), 4);
  }
  std::string bytes = pty.screenBytes();
  EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos) << bytes;
  // The row is cleared before the next message goes out.
  EXPECT_NE(bytes.find("patient...\r\x1b[KProcessing"), std::string::npos)
      << bytes;
  ::close(output);
}

// Messages for the terminal go out with the frame, behind the drawing made
// before them; each line feed as CR and index, which the line discipline
// passes on with the rest of the write.
TEST(ConsoleOnPty, MessagesGoOutWithTheFrameEachLineFeedAsAnIndex) {
  Pty pty;
  Pipe err;
  int output = ::dup(pty.slave.get());
  {
    UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                        output, err.writeEnd.get());
    console.clearScreen();
    console.flushScreen();
    EXPECT_EQ(pty.screenBytes(), "\x1b[H\x1b[2J");
    console.moveCursor(1, 3);
    console.write("one\n");
    console.directOutput("x");
    console.write("two\r\n");
    EXPECT_EQ(console.cursorRow(), 5);
    console.flushScreen();
    EXPECT_EQ(pty.screenBytes(), "\x1b[3;1Hone\r\x1b"
                                 "Dxtwo\r\r\x1b"
                                 "D");
  }
  ::close(output);
}

TEST(ConsoleOnPty, AsksForAnUnknownCursorOnceAndNotForEver) {
  Pty pty;
  Pipe out, err;
  UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                      out.writeEnd.get(), err.writeEnd.get());
  EXPECT_EQ(console.cursorRow(), 1); // nobody answers
  // A late answer is not waited for again, nor taken for a new one.
  pty.type("\x1b[5;7R");
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(pty.screenBytes(), "\x1b[6n");
}

TEST(ConsoleOnPty, ShowsDataWithoutControlBytesAndHighBytesAsGlyphs) {
  Pty pty;
  Pipe err;
  int output = ::dup(pty.slave.get());
  {
    UnixConsole console(std::make_unique<Terminal>(::dup(pty.slave.get())),
                        output, err.writeEnd.get());
    EXPECT_TRUE(console.showsGlyphs(Console::Stream::Output));
    EXPECT_FALSE(console.showsGlyphs(Console::Stream::Error));
    console.writeData("A\x1b[2J\x82\x9b\n");
    console.writeHostText("b\xc3\xa9\xff\xc2\x9b");
  }
  EXPECT_EQ(pty.screenBytes(), "A?[2J\u00e9\u00a2?b\u00e9\ufffd?");
  ::close(output);
}

struct PrintableCase {
  std::string data;
  bool glyphs;
  std::string dos;
  std::string host;
};
void PrintTo(const PrintableCase &c, std::ostream *os) {
  *os << ::testing::PrintToString(c.data) << (c.glyphs ? " glyphs" : "");
}

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, LeavesNoControlByte) {
  const PrintableCase &c = GetParam();
  EXPECT_EQ(printableDosText(c.data, c.glyphs), c.dos);
  EXPECT_EQ(printableHostText(c.data), c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Printable,
    ::testing::Values(
        PrintableCase{"VRQTEXT.FRE", true, "VRQTEXT.FRE", "VRQTEXT.FRE"},
        PrintableCase{std::string("\x00\x07\x1b\x7f\n\r\t", 7), false,
                      "???????", "???????"},
        PrintableCase{"\x82\x9b", false, "\x82\x9b", "\ufffd\ufffd"},
        PrintableCase{"\x82\x9b", true, "\u00e9\u00a2", "\ufffd\ufffd"},
        PrintableCase{"caf\xc3\xa9", false, "caf\xc3\xa9", "caf\u00e9"},
        // C1 controls, an overlong slash, a surrogate, a cut sequence.
        PrintableCase{"\xc2\x9b\xc2\x85", false, "\xc2\x9b\xc2\x85", "??"},
        PrintableCase{"\xc0\xaf\xed\xa0\x80", false, "\xc0\xaf\xed\xa0\x80",
                      "\ufffd\ufffd\ufffd\ufffd\ufffd"},
        PrintableCase{"\xe2\x82", false, "\xe2\x82", "\ufffd\ufffd"},
        PrintableCase{"\xf0\x9f\x98\x80", false, "\xf0\x9f\x98\x80",
                      "\U0001F600"}));

} // namespace
} // namespace dizivav
