#pragma once

#include "platform/ConsoleDevice.h"
#include "platform/EndOfRun.h"
#include "platform/MessageStreams.h"
#include "platform/ScreenModel.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dizivav {

// The key that aborts a wait.
inline constexpr int KEY_ESC = 27;

// The text console and the process, as the rest of the program sees them:
// an 80 x 25 screen whose rows and columns count from 1, the keyboard, the
// standard output and error streams, and the way out of the program.
//
// The console keeps a model of its device's screen: what its own
// operations drew, and the messages shown there when the standard output or
// error is that screen. So it knows the cursor without asking; it asks
// only while it cannot know (before the screen is first cleared, or after
// text of unknown width). Drawing and messages for the screen are collected
// and sent as one frame of the differences where they must be visible:
// before a wait, a key test or read, error output to the screen, and the
// end, and otherwise at most every frame interval of the device, or once
// FRAME_LIMIT bytes wait. While the device has not yet taken the frames
// sent (a terminal slower than the run), no frame goes unforced; a frame
// whose messages scroll more rows through the screen than it has is then
// drawn as the screen it leaves, without the lines that entered and left
// within it.
class Console {
public:
  // Collected frame bytes beyond which the frame goes out at once.
  static constexpr std::size_t FRAME_LIMIT = 16 * 1024;
  // Data writes to a paced output (see MessageStreams::paced) per look at
  // the clock.
  static constexpr int DATA_WRITES_PER_CLOCK = 64;

  virtual ~Console() = default;
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;

  // Blanks the screen and puts the cursor at column 1, row 1.
  void clearScreen();
  // The row of the cursor; message output moves the same cursor.
  int cursorRow();
  // A position off the screen is ignored.
  void moveCursor(int column, int row);
  // Blanks from the cursor to the right edge; the cursor stays.
  void clearToEndOfLine();
  // Draws text at the cursor, bypassing the standard output: bell sounds,
  // backspace stops at column 1, line feed goes one row down in the same
  // column, carriage return goes to column 1, every other byte is drawn;
  // wraps at the right edge and scrolls below the last row.
  void directOutput(std::string_view text);
  bool keyWaiting();
  // Without echo; ESC is 27, an extended key gives 0 and then its scan code.
  int readKey();
  void waitOneSecond();

  // Message output on the standard output; each line feed reaches the device
  // as carriage return + line feed.
  void write(std::string_view text);
  // From here on message output (write, writeData, writeNumber) goes to the
  // standard error, in DOS text as ever: the standard output carries only
  // what writeOutput writes, the data of a command.
  void sendMessagesToError() { messagesToError_ = true; }
  // Data on the standard output: drawn as message output is on the
  // console's own screen, elsewhere handed over in large blocks (see
  // MessageStreams::writeData).
  void writeOutput(std::string_view data);
  // Data as writeOutput writes it, in tint's colour on a terminal or a
  // console window; a file or a pipe gets the bytes alone.
  void writeOutput(std::string_view data, Tint tint);
  // Written at once to the standard error.
  void writeError(std::string_view text);
  // A line for the standard error that nothing waits on as it is written:
  // to a file or a pipe of its own it goes in blocks, handed over before
  // every wait, before any writeError and at the end; elsewhere as
  // writeError.
  void writeNote(std::string_view text);
  // Undoes what the run leaves to its end (endOfRun), whose teller says
  // what stays, writes all pending
  // output and ends the process with the low 8 bits of status. Every failure
  // of the program ends here, and so does a run.
  [[noreturn]] void endProgram(int status) {
    endOfRun_.run();
    endProcess(status);
    std::abort(); // a backend's endProcess never returns
  }
  // What the end of the run undoes.
  EndOfRun &endOfRun() { return endOfRun_; }

  // Writes the message output collected so far: false once some of it was
  // refused (a full disk, a closed pipe), which later writes do not undo.
  bool deliverMessages();

  void writeNumber(long long value);
  void writeUnsigned(unsigned long long value);

  using Stream = dizivav::Stream;
  // True when the stream is a terminal that draws UTF-8: DOS text is shown
  // there as its code page 437 glyphs.
  bool showsGlyphs(Stream stream) const { return streams_.showsGlyphs(stream); }

  // Message output of data: DOS text (names, list lines, records) and the
  // host's own text (a name without a DOS form). No byte of it reaches the
  // stream as a control byte (PrintableText.h).
  void writeData(std::string_view dosText);
  void writeHostText(std::string_view hostText);
  // DOS text as it is shown on the stream.
  std::string printable(std::string_view dosText, Stream stream) const;
  // The same, appended to shown (a line built record by record).
  void appendPrintable(std::string &shown, std::string_view dosText,
                       Stream stream) const;

  // Sends the pending frame and the buffered messages and gives the device
  // its mode back.
  void finish();
  // Sends the pending frame now, and waits until the device has taken it
  // and every frame before it.
  void flushScreen();

protected:
  // Both belong to the backend, which outlives every call; the console
  // only keeps them.
  Console(ConsoleDevice &device, MessageStreams &streams)
      : device_(device), streams_(streams) {}

  // The device's cursor was moved behind the console's back: asked for
  // again.
  void forgetCursor() { cursorKnown_ = false; }

  // The backend's end of the program, which endProgram is the way to: it
  // never returns (the in-memory one throws).
  [[noreturn]] virtual void endProcess(int status) = 0;

private:
  class Update;

  // Message output (data false) or a command's data on the standard output.
  void toOutput(std::string_view text, bool data, Tint tint = Tint::None);

  // True when the screen operations draw. The first call starts the device
  // and the model.
  bool screenReady();
  // Makes the model's cursor known, asking the device if need be.
  void locateCursor();
  // Something was drawn into the model: sent at the next frame, or now
  // when a frame is due.
  void drawn();
  void sendIfDue();
  // Hands the pending frame to the device now.
  void sendFrame();
  // While the device is behind, a frame whose messages scrolled more rows
  // than the screen has becomes the screen as it stands (ConsoleDevice::
  // redraw): true when it did.
  bool merge();
  // Paced message output (see MessageStreams::paced): handed over when a
  // frame would be due, and before every wait, so that whoever waits sees
  // the line they wait on.
  void deliverPacedIfDue(bool data);
  void deliverPaced();
  // Writes out what is drawn before paced output is handed over.
  void drawingFirst();
  // Hands the model's changes to the device, to go out with the frame.
  void render();
  // Text the device draws itself (with its CR LF), followed in the model.
  void follow(std::string_view deviceText);
  // Message text drawn into the model as a console device shows it: each
  // line feed as CR LF, a tab as blanks to the next multiple of 8.
  void drawText(std::string_view text, Tint tint = Tint::None);
  void startOver(int columns, int rows);

  ConsoleDevice &device_;
  MessageStreams &streams_;
  bool started_ = false;
  // What the console has drawn, and what the device shows of it.
  ScreenModel model_{80, 25, ScreenModel::UNKNOWN};
  ScreenModel shown_{80, 25, ScreenModel::UNKNOWN};
  bool cursorKnown_ = false;
  bool pending_ = false; // drawn into the model, not yet rendered
  int bellsSent_ = 0;
  ConsoleDevice::Clock::time_point lastFrame_{};
  // Where the frame collected since the last send started.
  struct FrameStart {
    int scrolled = 0;    // the model's scrolled rows then (or at a merge)
    int bells = 0;       // the model's bells then
    bool tinted = false; // coloured text since
  } frameStart_;
  bool messagesToError_ = false;
  ConsoleDevice::Clock::time_point lastPaced_{};
  // Data writes to a paced stream since the clock was last asked.
  int dataWritesUnclocked_ = 0;
  EndOfRun endOfRun_;
};

} // namespace dizivav
