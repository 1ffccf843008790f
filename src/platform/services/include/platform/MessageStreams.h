#pragma once

#include "platform/ConsoleDevice.h"

#include <string_view>

namespace dizivav {

// The standard output and error where they are not drawn on the console's
// own screen: the output by the DOS rules of message output (in 512-byte
// blocks, paced on a character device), the error at once.
class MessageStreams {
public:
  virtual ~MessageStreams() = default;

  virtual void write(std::string_view text) = 0;
  // A command's data, in the same stream after what write gave it, but
  // handed over in large blocks (each line feed as CR LF) whatever the
  // stream leads to: nothing waits on a line of it. flush() and every
  // message written after it hand it over.
  virtual void writeData(std::string_view text) { write(text); }
  // Writes what write has buffered.
  virtual void flush() = 0;
  // Hands what write has buffered over to be written, without waiting for
  // a slow reader to take it (flush where nothing writes behind the run).
  virtual void handOver() { flush(); }
  // False when the stream refused it.
  virtual bool writeError(std::string_view text) = 0;
  // True when the error is a file or a pipe of its own (not the output's,
  // whose combined log keeps its order line by line): lines for it that
  // nothing waits on as they are written (a record an export leaves out)
  // are collected by writeNote in blocks, and handed over by flush(),
  // writeError and deliverNotes.
  virtual bool notesInBlocks() const { return false; }
  // False when the stream refused it.
  virtual bool writeNote(std::string_view text) { return writeError(text); }
  // Hands over the notes collected: before every wait and at the end.
  virtual void deliverNotes() {}
  // True when the output is a character device that is not drawn on (the
  // null device, a serial line, a terminal that addresses no cursor): its
  // messages are collected in blocks as for a file, and the console hands
  // them over as it would a frame and before every wait.
  virtual bool paced() const { return false; }
  // True once the output refused some of what was written to it.
  virtual bool broken() const { return false; }

  // True when the stream leads to the console's own screen: what is
  // written there is shown by the console, in its frames.
  virtual bool isScreen(Stream stream) const = 0;
  // True when the stream is a terminal that draws UTF-8.
  virtual bool showsGlyphs(Stream) const { return false; }
};

} // namespace dizivav
