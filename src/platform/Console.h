#pragma once

#include "platform/EndOfRun.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace dizivav {

// The key that aborts a wait.
inline constexpr int KEY_ESC = 27;

// The text console and the process, as the rest of the program sees them:
// an 80 x 25 screen whose rows and columns count from 1, the keyboard, the
// standard output and error streams, and the way out of the program.
class Console {
public:
  virtual ~Console() = default;

  // Blanks the screen and puts the cursor at column 1, row 1.
  virtual void clearScreen() = 0;
  // The row of the cursor; message output moves the same cursor.
  virtual int cursorRow() = 0;
  // A position off the screen is ignored.
  virtual void moveCursor(int column, int row) = 0;
  // Blanks from the cursor to the right edge; the cursor stays.
  virtual void clearToEndOfLine() = 0;
  // Draws text at the cursor, bypassing the standard output: bell sounds,
  // backspace stops at column 1, line feed goes one row down in the same
  // column, carriage return goes to column 1, every other byte is drawn;
  // wraps at the right edge and scrolls below the last row.
  virtual void directOutput(std::string_view text) = 0;
  virtual bool keyWaiting() = 0;
  // Without echo; ESC is 27, an extended key gives 0 and then its scan code.
  virtual int readKey() = 0;
  virtual void waitOneSecond() = 0;

  // Message output on the standard output; each line feed reaches the device
  // as carriage return + line feed.
  virtual void write(std::string_view text) = 0;
  // Written at once to the standard error.
  virtual void writeError(std::string_view text) = 0;
  // Undoes what the run leaves to its end (endOfRun), writes all pending
  // output and ends the process with the low 8 bits of status. Every failure
  // of the program ends here, and so does a run.
  [[noreturn]] void endProgram(int status) {
    endOfRun_.run(*this);
    endProcess(status);
    std::abort(); // a backend's endProcess never returns
  }
  // What the end of the run undoes.
  EndOfRun &endOfRun() { return endOfRun_; }

  void writeNumber(long long value);
  void writeUnsigned(unsigned long long value);

  enum class Stream { Output, Error };
  // True when the stream is a terminal that draws UTF-8: DOS text is shown
  // there as its code page 437 glyphs.
  virtual bool showsGlyphs(Stream) const { return false; }

  // Message output of data: DOS text (names, list lines, records) and the
  // host's own text (a name without a DOS form). No byte of it reaches the
  // stream as a control byte (PrintableText.h).
  void writeData(std::string_view dosText);
  void writeHostText(std::string_view hostText);
  // DOS text as it is shown on the stream.
  std::string printable(std::string_view dosText, Stream stream) const;

protected:
  // The backend's end of the program, which endProgram is the way to: it
  // never returns (the in-memory one throws).
  [[noreturn]] virtual void endProcess(int status) = 0;

private:
  EndOfRun endOfRun_;
};

} // namespace dizivav
