#pragma once

#include "platform/NativeHandle.h"
#include "platform/OutputQueue.h"
#include "platform/TextMode.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dizivav {

// Writes all of data to handle, finishing partial writes; false after a
// refused write (or one that wrote nothing). On POSIX it retries after
// EINTR unless the signal ends the run.
bool writeAll(NativeHandle handle, const char *data, std::size_t size);

// True when handle is a character device (a terminal or console, the null
// device, a port).
bool isCharacterDevice(NativeHandle handle);
// True when handle is a pipe (or, on POSIX, a socket): a reader such as a
// log or tee waits at its other end for each line as it is written.
bool isPipe(NativeHandle handle);

// The message channel on the standard output (on Windows when it is no
// console), DOS style: each line feed becomes CR LF; on a character device
// or a pipe (device true) every write is handed over before it returns, so
// that a countdown line reaches whoever waits on it; otherwise text is
// collected
// in a 512-byte buffer that is written when full and by flush(). After a
// refused write later text is dropped without notice. A partial write is
// finished, not taken as a refusal. The buffer is written by the ending of
// an interrupted run too (see InterruptCleanup). Given a queue, the same
// bytes are collected in blocks of QUEUED_BLOCK_SIZE and go through it
// (written behind the run), and flush() waits until they are written.
class MessageOutput {
public:
  static constexpr std::size_t BUFFER_SIZE = MESSAGE_BLOCK_SIZE;
  // What is collected for a queue before it is handed over.
  static constexpr std::size_t QUEUED_BLOCK_SIZE = 16 * 1024;

  MessageOutput(NativeHandle handle, bool device);
  ~MessageOutput();
  MessageOutput(const MessageOutput &) = delete;
  MessageOutput &operator=(const MessageOutput &) = delete;

  void write(std::string_view text);
  // A command's data: collected, each line feed as CR LF, and written in
  // blocks of DATA_BLOCK_SIZE or more, on a device or a pipe too; a
  // message written after it, and flush(), write what is collected first.
  void writeData(std::string_view text);
  // Writes what is buffered.
  void flush();
  // Hands what is buffered to the queue without waiting for it to be
  // written (flush() without a queue).
  void handOver();
  // From now on blocks go through queue, which outlives this object.
  void queueTo(OutputQueue *queue) { queue_ = queue; }

  bool device() const { return device_; }
  // The stream is taken for one that refuses every write (a standard output
  // that was closed when the program started): what is written is dropped,
  // and broken() tells it.
  void refuse() { broken_ = true; }
  bool broken() const { return broken_; }
  std::size_t pending() const { return pending_.size(); }

private:
  void emit(const char *data, std::size_t size);
  void handPending();

  NativeHandle handle_;
  bool device_;
  bool broken_ = false;
  bool dataPending_ = false; // pending_ holds data, not a message block
  std::string pending_;
  OutputQueue *queue_ = nullptr;
};

} // namespace dizivav
