#include "platform/windows/WindowsFile.h"

#include "platform/InterruptCleanup.h"
#include "platform/windows/Win32ToDos.h"

#include <algorithm>
#include <windows.h>

namespace dizivav {

namespace {

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return o;
}

constexpr std::size_t LARGEST_TRANSFER = std::size_t{1} << 30;

} // namespace

FileIdentity identityOf(void *handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle || !::GetFileInformationByHandle(handle, &info))
    return {};
  return {info.dwVolumeSerialNumber,
          (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

WindowsFile::WindowsFile(int &lastError, void *handle,
                         std::set<WindowsFile *> *holds)
    : FileIo(lastError), handle_(handle), holds_(holds) {
  if (holds_)
    holds_->insert(this);
}

WindowsFile::~WindowsFile() { close(); }

int WindowsFile::failWin32(unsigned long error, bool writing) {
  return fail(dosErrorFromWin32(error, writing ? IoDirection::Write
                                               : IoDirection::None));
}

long WindowsFile::readAt(std::int64_t offset, char *bytes, std::size_t size) {
  OVERLAPPED o = at(offset);
  DWORD n = 0;
  DWORD wanted = static_cast<DWORD>(std::min(size, LARGEST_TRANSFER));
  if (::ReadFile(handle_, bytes, wanted, &n, &o))
    return static_cast<long>(n);
  DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF)
    return 0; // a read by offset past the end
  return fail(dosErrorFromWin32(error, IoDirection::Read));
}

long WindowsFile::writeAt(std::int64_t offset, const char *bytes,
                          std::size_t size) {
  // An interrupt waits until the data is all written: never half a record.
  InterruptCleanup::Critical critical;
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED o = at(offset + static_cast<std::int64_t>(done));
    DWORD chunk = static_cast<DWORD>(std::min(size - done, LARGEST_TRANSFER));
    DWORD n = 0;
    if (!::WriteFile(handle_, bytes + done, chunk, &n, &o))
      return failWin32(::GetLastError(), true);
    if (n == 0)
      return failWin32(ERROR_WRITE_FAULT, true);
    done += n;
  }
  return static_cast<long>(size);
}

std::int64_t WindowsFile::length() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_, &size))
    return failWin32(::GetLastError());
  return size.QuadPart;
}

int WindowsFile::sync() {
  return ::FlushFileBuffers(handle_) ? 0 : failWin32(::GetLastError(), true);
}

void WindowsFile::forgetHold() {
  if (holds_)
    holds_->erase(this);
  holds_ = nullptr;
}

int WindowsFile::close() {
  forgetHold();
  HANDLE h = release();
  if (!h)
    return 0; // never opened, or a hold a commit let go
  // Never a handle that an interrupt closes again, perhaps another file's.
  InterruptCleanup::Critical critical;
  InterruptCleanup::handleClosing(h);
  return ::CloseHandle(h) ? 0 : failWin32(::GetLastError(), true);
}

void WindowsFile::letGo() {
  forgetHold();
  if (HANDLE h = release())
    ::CloseHandle(h);
}

void *WindowsFile::release() {
  void *h = handle_;
  handle_ = nullptr;
  return h;
}

FileIdentity WindowsFile::identity() { return identityOf(handle_); }

} // namespace dizivav
