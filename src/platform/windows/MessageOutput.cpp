#include "platform/MessageOutput.h"

#include <algorithm>
#include <windows.h>

namespace dizivav {

bool writeAll(NativeHandle handle, const char *data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

bool isCharacterDevice(NativeHandle handle) {
  return GetFileType(handle) == FILE_TYPE_CHAR;
}

bool isPipe(NativeHandle handle) {
  return GetFileType(handle) == FILE_TYPE_PIPE;
}

// The console's finish writes what is buffered at an interrupt's ending.
MessageOutput::MessageOutput(NativeHandle handle, bool device)
    : handle_(handle), device_(device) {
  pending_.reserve(BUFFER_SIZE);
}

MessageOutput::~MessageOutput() { flush(); }

} // namespace dizivav
