#include "platform/windows/WindowsMessageOutput.h"

#include "platform/InterruptCleanup.h"
#include "platform/TextMode.h"

#include <algorithm>

namespace dizivav {

bool writeAll(HANDLE handle, const char *data, std::size_t size) {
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

bool isCharacterDevice(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_CHAR;
}

WindowsMessageOutput::WindowsMessageOutput(HANDLE handle, bool device)
    : handle_(handle), device_(device) {
  pending_.reserve(BUFFER_SIZE);
}

WindowsMessageOutput::~WindowsMessageOutput() { flush(); }

void WindowsMessageOutput::emit(const char *data, std::size_t size) {
  if (!broken_ && !writeAll(handle_, data, size))
    broken_ = true;
}

void WindowsMessageOutput::write(std::string_view text) {
  InterruptCleanup::Critical critical; // the ending writes pending_
  if (broken_)
    return;
  if (device_) {
    std::string translated = withCrLf(text);
    emit(translated.data(), translated.size());
    return;
  }
  collectMessage(pending_, text, [this] { flush(); });
}

void WindowsMessageOutput::flush() {
  InterruptCleanup::Critical critical;
  if (!pending_.empty())
    emit(pending_.data(), pending_.size());
  pending_.clear();
}

} // namespace dizivav
