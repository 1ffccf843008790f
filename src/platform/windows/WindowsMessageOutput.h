#pragma once

#include "platform/TextMode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <windows.h>

namespace dizivav {

// Writes all of data to handle; false after a refused write (or one that
// wrote nothing).
bool writeAll(HANDLE handle, const char *data, std::size_t size);

// True when handle is a character device (a console, NUL, a port).
bool isCharacterDevice(HANDLE handle);

// The message channel on the standard output when it is no console, DOS
// style: each line feed becomes CR LF; on a character device every write is
// handed over before it returns, otherwise text is collected in a 512-byte
// buffer that is written when full and by flush(). After a refused write
// later text is dropped without notice.
class WindowsMessageOutput {
public:
  static constexpr std::size_t BUFFER_SIZE = MESSAGE_BLOCK_SIZE;

  WindowsMessageOutput(HANDLE handle, bool device);
  ~WindowsMessageOutput();
  WindowsMessageOutput(const WindowsMessageOutput &) = delete;
  WindowsMessageOutput &operator=(const WindowsMessageOutput &) = delete;

  void write(std::string_view text);
  // Writes what is buffered.
  void flush();

  bool broken() const { return broken_; }

private:
  void emit(const char *data, std::size_t size);

  HANDLE handle_;
  bool device_;
  bool broken_ = false;
  std::string pending_;
};

} // namespace dizivav
