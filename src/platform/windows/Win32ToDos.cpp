#include "platform/windows/Win32ToDos.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace dizivav {

int dosErrorFromWin32(std::uint32_t error, IoDirection direction) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_DIRECTORY:
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_CANT_RESOLVE_FILENAME:
    return DOS_FILE_NOT_FOUND;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_INVALID_ACCESS:
  case ERROR_CURRENT_DIRECTORY:
  case ERROR_NETWORK_ACCESS_DENIED:
  case ERROR_DELETE_PENDING:
  case ERROR_USER_MAPPED_FILE:
  case ERROR_CANT_ACCESS_FILE:
    return DOS_ACCESS_DENIED;
  case ERROR_TOO_MANY_OPEN_FILES:
    return DOS_TOO_MANY_OPEN_FILES;
  case ERROR_INVALID_HANDLE:
    return DOS_BAD_HANDLE;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return DOS_NOT_ENOUGH_MEMORY;
  case ERROR_NOT_SAME_DEVICE:
    return DOS_OUTSIDE_DRIVE;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return DOS_DISK_FULL;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return DOS_FILE_EXISTS;
  case ERROR_FILE_TOO_LARGE:
    return DOS_FILE_TOO_LARGE;
  case ERROR_WRITE_PROTECT: // never clears, so nothing waits for it
    return DOS_WRITE_PROTECTED;
  case ERROR_INVALID_FUNCTION:
  case ERROR_INVALID_PARAMETER:
  case ERROR_NEGATIVE_SEEK:
  case ERROR_NOT_SUPPORTED:
  case ERROR_CALL_NOT_IMPLEMENTED:
    return DOS_INVALID_FUNCTION;
  case ERROR_NOT_READY:
  case ERROR_DEV_NOT_EXIST:
  case ERROR_NETNAME_DELETED:
  case ERROR_UNEXP_NET_ERR:
    return DOS_DRIVE_NOT_READY;
  case ERROR_READ_FAULT:
  case ERROR_WRITE_FAULT:
  case ERROR_CRC:
  case ERROR_IO_DEVICE:
  case ERROR_SEEK:
    return direction == IoDirection::Write ? DOS_WRITE_FAULT : DOS_READ_FAULT;
  default: // every error has a number and a description
    return direction == IoDirection::Write ? DOS_WRITE_FAULT : DOS_READ_FAULT;
  }
}

std::string win32Description(unsigned long error) {
  wchar_t *text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string description =
      n && text ? utf8FromWide(std::wstring_view(text, n)) : std::string();
  if (text)
    ::LocalFree(text);
  while (!description.empty() &&
         (description.back() == '\n' || description.back() == '\r' ||
          description.back() == ' ' || description.back() == '.'))
    description.pop_back();
  for (char &c : description)
    if (c == '\r' || c == '\n')
      c = ' ';
  if (description.empty())
    description = "Windows error " + std::to_string(error);
  return description;
}

} // namespace dizivav
