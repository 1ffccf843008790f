#pragma once

#include <string>
#include <windows.h>

namespace dizivav::support {

// A console of its own for a test, columns x rows, that this process is
// attached to while the object lives: a pseudo-console, held open by a
// helper process (console_holder, beside the test program) whose console
// this process attaches to, or by the program given (a path beside the test
// program, and its arguments), once it has made the file ready. What the
// console sends to its terminal is read and dropped, so that the console
// never waits for it.
class PseudoConsole {
public:
  PseudoConsole(short columns, short rows);
  PseudoConsole(short columns, short rows, const std::wstring &program,
                const std::wstring &arguments, const std::wstring &ready);

  // A program beside the test program.
  static std::wstring besideTests(const std::wstring &name);
  HANDLE process() const { return holder_.hProcess; }
  ~PseudoConsole();
  PseudoConsole(const PseudoConsole &) = delete;
  PseudoConsole &operator=(const PseudoConsole &) = delete;

  // Bytes as a terminal sends them for typed keys.
  void send(const std::string &bytes);

  // New handles of the console's input and screen buffer.
  static HANDLE openInput();
  static HANDLE openOutput();

  // A key pressed and let go: its virtual key, scan code, character and
  // control-key state, as the keyboard gives them.
  static void type(WORD virtualKey, WORD scanCode, wchar_t character,
                   DWORD state = 0);

  // The text of one screen row (1-based), right-trimmed.
  static std::wstring row(int row);
  // The attributes of the cell at column and row (1-based).
  static WORD attribute(int column, int row);
  // The cursor, 1-based.
  static void cursor(int &column, int &row);

private:
  HANDLE inputRead_ = nullptr, inputWrite_ = nullptr;
  HANDLE outputRead_ = nullptr, outputWrite_ = nullptr;
  void *console_ = nullptr;
  PROCESS_INFORMATION holder_{};
  HANDLE drain_ = nullptr;
};

} // namespace dizivav::support
