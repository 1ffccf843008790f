#pragma once

#include "platform/TextMode.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dizivav {

// Writes all of data to fd, retrying after EINTR and partial writes; false
// after a refused write (or one that wrote nothing).
bool writeAll(int fd, const char *data, std::size_t size);

// True when fd is a character device (a terminal, /dev/null).
bool isCharacterDevice(int fd);

// The message channel on the standard output, DOS style: each line feed
// becomes CR LF; on a character device every write is handed over before it
// returns, otherwise text is collected in a 512-byte buffer that is written
// when full and by flush(). After a refused write later text is dropped
// without notice. A partial write is finished, not taken as a refusal.
class MessageOutput {
public:
  static constexpr std::size_t BUFFER_SIZE = MESSAGE_BLOCK_SIZE;

  MessageOutput(int fd, bool device);
  ~MessageOutput();
  MessageOutput(const MessageOutput &) = delete;
  MessageOutput &operator=(const MessageOutput &) = delete;

  void write(std::string_view text);
  // Writes what is buffered.
  void flush();

  bool device() const { return device_; }
  bool broken() const { return broken_; }
  std::size_t pending() const { return pending_.size(); }

private:
  void emit(const char *data, std::size_t size);

  int fd_;
  bool device_;
  bool broken_ = false;
  std::string pending_;
};

} // namespace dizivav
