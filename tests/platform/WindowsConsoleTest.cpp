// The Windows console on what the conformance rows cannot see: the key
// events' DOS codes, the cells drawn on a real console (a pseudo-console),
// the console's mode, an interrupted run, and the command line's bytes.

#include "PseudoConsole.h"
#include "WindowsScratch.h"

#include "platform/windows/ConsoleKeys.h"
#include "platform/windows/ConsoleScreen.h"
#include "platform/windows/DosCommandLine.h"
#include "platform/windows/WindowsConsole.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dizivav {
namespace {

using support::PseudoConsole;

struct KeyCase {
  const char *name;
  WORD virtualKey;
  WORD scanCode;
  wchar_t character;
  DWORD state;
  std::vector<int> codes;
};

KEY_EVENT_RECORD press(const KeyCase &c, bool down = true, WORD repeat = 1) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down;
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = c.virtualKey;
  key.wVirtualScanCode = c.scanCode;
  key.uChar.UnicodeChar = c.character;
  key.dwControlKeyState = c.state;
  return key;
}

constexpr DWORD SHIFT = SHIFT_PRESSED, CTRL = LEFT_CTRL_PRESSED;
constexpr DWORD ALT = LEFT_ALT_PRESSED, ALTGR = RIGHT_ALT_PRESSED | CTRL;

const KeyCase KEYS[] = {
    {"Letter", 'Q', 16, L'q', 0, {'q'}},
    {"Esc", VK_ESCAPE, 1, 0x1B, 0, {27}},
    {"EscWithoutACharacter", VK_ESCAPE, 1, 0, 0, {27}},
    {"UpWithoutAScanCode", VK_UP, 0, 0, ENHANCED_KEY, {0, 72}},
    {"F5WithoutAScanCode", VK_F5, 0, 0, 0, {0, 63}},
    {"Enter", VK_RETURN, 28, L'\r', 0, {13}},
    {"Backspace", VK_BACK, 14, L'\b', 0, {8}},
    {"CtrlC_AsAKey", 'C', 46, 3, CTRL, {3}},
    {"UpOfTheCursorBlock", VK_UP, 72, 0, ENHANCED_KEY, {0, 72}},
    {"UpOfTheNumericPad", VK_NUMPAD8, 72, 0, 0, {0, 72}},
    {"DigitOfTheNumericPad", VK_NUMPAD8, 72, L'8', NUMLOCK_ON, {'8'}},
    {"Delete", VK_DELETE, 83, 0, ENHANCED_KEY, {0, 83}},
    {"CtrlLeft", VK_LEFT, 75, 0, ENHANCED_KEY | CTRL, {0, 115}},
    {"F1", VK_F1, 59, 0, 0, {0, 59}},
    {"F10", VK_F10, 68, 0, 0, {0, 68}},
    {"F11", VK_F11, 87, 0, 0, {0, 133}},
    {"F12", VK_F12, 88, 0, 0, {0, 134}},
    {"ShiftF1", VK_F1, 59, 0, SHIFT, {0, 84}},
    {"AltF12", VK_F12, 88, 0, ALT, {0, 140}},
    {"AltLetter", 'Q', 16, L'q', ALT, {0, 16}},
    {"ShiftTab", VK_TAB, 15, L'\t', SHIFT, {0, 15}},
    {"AltGrMakesACharacter", 'Q', 16, L'@', ALTGR, {'@'}},
    {"Cp437Letter", 0, 0, L'\u00e9', 0, {0x82}},
    {"NoCp437Glyph", 0, 0, L'\u20ac', 0, {'?'}},
    {"ShiftAlone", VK_SHIFT, 42, 0, SHIFT, {}},
    {"WindowsKey", VK_LWIN, 91, 0, ENHANCED_KEY, {}},
};

TEST(WindowsKeys, KeyEventsGiveTheDosCodes) {
  for (const KeyCase &c : KEYS)
    EXPECT_EQ(dosKeyCodes(press(c)), c.codes) << c.name;
}

TEST(WindowsKeys, ARepeatGivesTheCodesAgainAndAReleaseNothing) {
  const KeyCase up{"Up", VK_UP, 72, 0, ENHANCED_KEY, {}};
  EXPECT_EQ(dosKeyCodes(press(up, true, 2)), (std::vector<int>{0, 72, 0, 72}));
  EXPECT_TRUE(dosKeyCodes(press(up, false)).empty());
}

TEST(WindowsCommandLine, ArgumentsAreCodePage437Bytes) {
  DosCommandLine line(
      {L"dizivav.exe", L"FRE", L"caf\u00e9", L"\u20ac\U0001F600"});
  ASSERT_EQ(line.argc(), 4);
  EXPECT_STREQ(line.argv()[1], "FRE");
  EXPECT_STREQ(line.argv()[2], "caf\x82");
  EXPECT_STREQ(line.argv()[3], "??");
  EXPECT_EQ(line.argv()[4], nullptr);
}

// A console on a pseudo-console of 80 x 25, with the standard output the
// console itself and the errors dropped.
class WindowsScreen : public ::testing::Test {
protected:
  WindowsScreen()
      : output_(PseudoConsole::openOutput()),
        console_(std::make_unique<WindowsConsole>(
            std::make_unique<ConsoleScreen>(PseudoConsole::openInput(),
                                            PseudoConsole::openOutput()),
            WindowsConsole::Streams{output_, INVALID_HANDLE_VALUE, false})) {}
  ~WindowsScreen() override {
    console_.reset();
    CloseHandle(output_);
  }

  PseudoConsole pseudo_{80, 25};
  HANDLE output_;
  std::unique_ptr<WindowsConsole> console_;
};

TEST_F(WindowsScreen, DosTextIsDrawnAsItsCodePage437Glyphs) {
  console_->clearScreen();
  console_->moveCursor(3, 2);
  console_->directOutput("\x01\xB0\x82\x7F|");
  console_->flushScreen();
  EXPECT_EQ(PseudoConsole::row(2), L"  \u263A\u2591\u00E9\u2302|");
  int column = 0, row = 0;
  PseudoConsole::cursor(column, row);
  EXPECT_EQ(column, 8);
  EXPECT_EQ(row, 2);
}

TEST_F(WindowsScreen, ClearingBlanksAndTheEndOfALineIsCleared) {
  console_->clearScreen();
  console_->directOutput("first line\nsecond");
  console_->moveCursor(6, 1);
  console_->clearToEndOfLine();
  console_->flushScreen();
  EXPECT_EQ(PseudoConsole::row(1), L"first");
  EXPECT_EQ(PseudoConsole::row(2), L"          second");
  console_->clearScreen();
  console_->flushScreen();
  EXPECT_EQ(PseudoConsole::row(2), L"");
}

TEST_F(WindowsScreen, TheScreenScrollsBelowTheLastRow) {
  console_->clearScreen();
  console_->moveCursor(1, 24);
  console_->directOutput("row 24\r\nrow 25\r\nnew");
  console_->flushScreen();
  EXPECT_EQ(PseudoConsole::row(23), L"row 24");
  EXPECT_EQ(PseudoConsole::row(24), L"row 25");
  EXPECT_EQ(PseudoConsole::row(25), L"new");
}

// With a buffer taller than the window, as Windows' consoles have, the
// window moves down and the row that scrolls off stays in the history.
TEST_F(WindowsScreen, AScrollKeepsTheTopRowInTheHistory) {
  HANDLE output = PseudoConsole::openOutput();
  ASSERT_TRUE(SetConsoleScreenBufferSize(output, COORD{80, 100}));
  console_->clearScreen();
  console_->directOutput("top row");
  console_->moveCursor(1, 25);
  console_->directOutput("last row\r\nnew");
  console_->flushScreen();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  std::wstring history(7, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, history.data(), 7, COORD{0, 0}, &read);
  CloseHandle(output);
  EXPECT_EQ(info.srWindow.Top, 1);
  EXPECT_EQ(history, L"top row");
  EXPECT_EQ(PseudoConsole::row(24), L"last row");
  EXPECT_EQ(PseudoConsole::row(25), L"new");
  EXPECT_EQ(console_->cursorRow(), 25);
}

// A window resized under the run is measured again: positions off the new
// screen are ignored, and the cursor is asked for where the model lost it.
TEST_F(WindowsScreen, AResizedWindowIsTheNewScreen) {
  console_->clearScreen();
  console_->moveCursor(1, 10);
  console_->directOutput("x");
  console_->flushScreen();
  HANDLE output = PseudoConsole::openOutput();
  SMALL_RECT smaller{0, 0, 79, 19};
  BOOL resized = SetConsoleWindowInfo(output, TRUE, &smaller);
  CloseHandle(output);
  ASSERT_TRUE(resized);
  console_->directOutput("y");
  console_->flushScreen();
  console_->moveCursor(1, 25);
  EXPECT_EQ(console_->cursorRow(), 10);
  console_->moveCursor(1, 20);
  EXPECT_EQ(console_->cursorRow(), 20);
}

TEST_F(WindowsScreen, MessagesAreDrawnWithTabsAsBlanks) {
  console_->clearScreen();
  console_->write("ab\tc\nline two");
  EXPECT_EQ(PseudoConsole::row(1), L"ab      c");
  EXPECT_EQ(PseudoConsole::row(2), L"line two");
  EXPECT_EQ(console_->cursorRow(), 2);
}

// The console's attributes when the run first looks, and those with the
// foreground red or green.
struct Colours {
  WORD normal;
  WORD red;
  WORD green;
};

Colours coloursNow() {
  HANDLE output = PseudoConsole::openOutput();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  CloseHandle(output);
  auto others = static_cast<WORD>(info.wAttributes & ~0x07);
  return {info.wAttributes, static_cast<WORD>(others | FOREGROUND_RED),
          static_cast<WORD>(others | FOREGROUND_GREEN)};
}

// A tinted line of data is drawn in red or green, up to its last character;
// the rest in the console's own colours.
TEST_F(WindowsScreen, TintedDataIsRedOrGreenAndTheRestTheNormalColours) {
  Colours colours = coloursNow();
  ASSERT_NE(colours.red, colours.normal);
  console_->clearScreen();
  console_->writeOutput("@@ record #12 @@\n");
  console_->writeOutput("-old\ttext\n", Tint::Removed);
  console_->writeOutput("+new\n", Tint::Added);
  console_->writeOutput("1 record would change\n");
  EXPECT_EQ(PseudoConsole::row(2), L"-old    text");
  EXPECT_EQ(PseudoConsole::row(3), L"+new");
  struct Cell {
    int column, row;
    WORD attribute;
  };
  for (Cell cell : {Cell{1, 1, colours.normal}, Cell{16, 1, colours.normal},
                    Cell{1, 2, colours.red}, Cell{6, 2, colours.red},
                    Cell{12, 2, colours.red}, Cell{13, 2, colours.normal},
                    Cell{1, 3, colours.green}, Cell{4, 3, colours.green},
                    Cell{5, 3, colours.normal}, Cell{1, 4, colours.normal}})
    EXPECT_EQ(PseudoConsole::attribute(cell.column, cell.row), cell.attribute)
        << "column " << cell.column << ", row " << cell.row;
}

// The colour scrolls with its line, and a cell drawn over in plain text is
// in the normal colours again.
TEST_F(WindowsScreen, AColourMovesWithItsLineAndGoesWhenDrawnOver) {
  Colours colours = coloursNow();
  console_->clearScreen();
  console_->moveCursor(1, 24);
  console_->writeOutput("-gone\n", Tint::Removed);
  console_->writeOutput("after\n");
  EXPECT_EQ(PseudoConsole::row(23), L"-gone");
  EXPECT_EQ(PseudoConsole::attribute(1, 23), colours.red);
  EXPECT_EQ(PseudoConsole::attribute(1, 24), colours.normal);
  EXPECT_EQ(PseudoConsole::attribute(1, 25), colours.normal);
  console_->moveCursor(1, 23);
  console_->directOutput("xyz");
  console_->flushScreen();
  EXPECT_EQ(PseudoConsole::row(23), L"xyzne");
  EXPECT_EQ(PseudoConsole::attribute(3, 23), colours.normal);
  EXPECT_EQ(PseudoConsole::attribute(4, 23), colours.red);
}

// Lines that scroll into the history within one write keep their colour
// there.
TEST_F(WindowsScreen, TintedLinesScrolledIntoTheHistoryKeepTheirColour) {
  Colours colours = coloursNow();
  HANDLE output = PseudoConsole::openOutput();
  ASSERT_TRUE(SetConsoleScreenBufferSize(output, COORD{80, 100}));
  console_->clearScreen();
  std::string lines;
  for (int n = 1; n <= 30; ++n)
    lines += "+line " + std::to_string(n) + "\n";
  console_->writeOutput(lines, Tint::Added);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  // Buffer row 0 is the window's first row before the scroll: line 1.
  std::wstring first(6, L' ');
  WORD attribute = 0;
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, first.data(), 6, COORD{0, 0}, &read);
  ReadConsoleOutputAttribute(output, &attribute, 1, COORD{0, 0}, &read);
  CloseHandle(output);
  EXPECT_EQ(info.srWindow.Top, 6);
  EXPECT_EQ(first, L"+line ");
  EXPECT_EQ(attribute, colours.green);
  EXPECT_EQ(PseudoConsole::row(24), L"+line 30");
  EXPECT_EQ(PseudoConsole::attribute(1, 24), colours.green);
  EXPECT_EQ(PseudoConsole::attribute(1, 25), colours.normal);
}

TEST_F(WindowsScreen, KeysAreNeverEchoedAndTheModeComesBack) {
  HANDLE input = PseudoConsole::openInput();
  DWORD before = 0, during = 0, after = 0;
  GetConsoleMode(input, &before);
  console_->clearScreen();
  PseudoConsole::type('X', 45, L'x');
  EXPECT_EQ(console_->readKey(), 'x');
  GetConsoleMode(input, &during);
  console_->finish();
  GetConsoleMode(input, &after);
  CloseHandle(input);
  EXPECT_EQ(PseudoConsole::row(1), L"");
  EXPECT_EQ(during & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  EXPECT_NE(during & ENABLE_PROCESSED_INPUT, 0u); // Ctrl-C interrupts
  EXPECT_EQ(after, before);
}

// A key typed at the pseudo-console's terminal is seen waiting without a
// read that blocks, once the console has made a key event of it. (Wine's
// console on a real terminal takes in typed keys only while its input is
// waited on; that shows in the end-to-end runs in a terminal, not here,
// where the console reads its pipe by itself.)
TEST_F(WindowsScreen, AKeyTypedAtTheTerminalIsSeenWaiting) {
  console_->clearScreen();
  pseudo_.send("\x1b");
  HANDLE input = PseudoConsole::openInput();
  DWORD events = 0;
  // A safety net for a console that never makes the key, never a measure.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (GetNumberOfConsoleInputEvents(input, &events) && events == 0 &&
         std::chrono::steady_clock::now() < end)
    Sleep(10);
  CloseHandle(input);
  ASSERT_NE(events, 0u);
  EXPECT_TRUE(console_->keyWaiting());
  EXPECT_EQ(console_->readKey(), KEY_ESC);
}

TEST(WindowsNoConsole, ScreenAndKeysDoNothingAndReadKeyGivesEsc) {
  WindowsConsole console(nullptr,
                         {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, false});
  console.clearScreen();
  console.directOutput("nowhere");
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), KEY_ESC);
}

// "> log 2>&1": an error report comes after the messages it belongs to,
// though they were still waiting in their block.
TEST(WindowsNoConsole, AnErrorReportFollowsTheMessagesBeforeIt) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 4096));
  {
    WindowsConsole console(nullptr, {write, write, false});
    console.write("\nError encountered opening file!\a\n");
    console.writeError("VRQTEXT.FR$: Write protected\n");
  }
  CloseHandle(write);
  std::string got;
  char buffer[256];
  DWORD n = 0;
  while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
    got.append(buffer, n);
  CloseHandle(read);
  EXPECT_EQ(got, "\r\nError encountered opening file!\a\r\n"
                 "VRQTEXT.FR$: Write protected\n");
}

// A run of interrupted_run on a pseudo-console of its own, in a scratch
// directory, ended by Ctrl-C once it is ready: all that its ending shows is
// in place by then, and its write to the pipe nobody reads has stalled.
class WindowsInterrupt : public ::testing::Test {
protected:
  // The exit status; mode is the console's input mode after the run.
  DWORD interrupt(const std::wstring &output, DWORD &mode) {
    return ctrlC(L"interrupted_run.exe",
                 L"\"" + scratch_.path("TMP1.$$$") + L"\" \"" + output + L"\"",
                 &mode);
  }

  // The exit status of program (beside the tests) with arguments and the
  // ready file last, ended by Ctrl-C once it has made that file; mode,
  // when given, the console's input mode after the run.
  DWORD ctrlC(const std::wstring &program, const std::wstring &arguments,
              DWORD *mode = nullptr) {
    std::wstring ready = scratch_.path("ready");
    PseudoConsole run(80, 25, PseudoConsole::besideTests(program),
                      arguments + L" \"" + ready + L"\"", ready);
    SetConsoleCtrlHandler(nullptr, TRUE); // this process lets it pass
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // A safety net for a run that never ends, never a measure.
    EXPECT_EQ(WaitForSingleObject(run.process(), 60000), WAIT_OBJECT_0);
    SetConsoleCtrlHandler(nullptr, FALSE);
    DWORD status = 0;
    GetExitCodeProcess(run.process(), &status);
    if (mode) {
      HANDLE input = PseudoConsole::openInput();
      GetConsoleMode(input, mode);
      CloseHandle(input);
    }
    return status;
  }

  support::WindowsScratch scratch_;
};

TEST_F(WindowsInterrupt, CtrlCEndsTheRunInOrder) {
  DWORD mode = 0;
  EXPECT_EQ(interrupt(scratch_.path("output"), mode), 130u);
  EXPECT_FALSE(scratch_.has("TMP1.$$$"));
  EXPECT_EQ(scratch_.read("output"),
            "pending\r\nRun interrupted by Ctrl-C. "
            "VRQTEXT.FR$ holds VRQTEXT.FRE as it was.\r\n");
  // The console's own mode again: lines edited and echoed.
  EXPECT_EQ(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT),
            static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

// Ctrl-C while the real backend builds its console, before any console
// can say a word: the handling installed first ends the run as an
// interrupt, its line on the standard error, never by the system's default
// or with status 0.
TEST_F(WindowsInterrupt, CtrlCWhileTheConsoleIsBuiltEndsTheRunAsAnInterrupt) {
  EXPECT_EQ(
      ctrlC(L"ctrl_c_at_console.exe", L"\"" + scratch_.path("errors") + L"\""),
      130u);
  EXPECT_EQ(scratch_.read("errors"), "\r\nRun interrupted by Ctrl-C.\r\n");
}

TEST_F(WindowsInterrupt, AWriteToAPipeNobodyReadsIsGivenUp) {
  DWORD mode = 0;
  EXPECT_EQ(interrupt(L"stall", mode), 130u);
  EXPECT_FALSE(scratch_.has("TMP1.$$$"));
}

} // namespace
} // namespace dizivav
