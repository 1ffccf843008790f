#include "platform/HostDrives.h"

#include "platform/DosName.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"

#include <map>
#include <vector>
#include <windows.h>

namespace dizivav {

namespace {

// The real path of a directory named in any form Windows accepts.
std::optional<std::string> realDirectory(const std::string &value,
                                         std::string &reason) {
  std::wstring given = wideFromUtf8(value);
  DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  DWORD n =
      size ? ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr) : 0;
  if (n == 0 || n >= size) {
    reason = win32Description(::GetLastError());
    return std::nullopt;
  }
  full.resize(n);
  HANDLE handle = openForQuery(longPath(utf8FromWide(full)));
  if (handle == INVALID_HANDLE_VALUE) {
    reason = win32Description(::GetLastError());
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  std::optional<std::string> real;
  if (!::GetFileInformationByHandle(handle, &info))
    reason = win32Description(::GetLastError());
  else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    reason = win32Description(ERROR_DIRECTORY);
  else if (!(real = realPathOf(handle)))
    reason = win32Description(::GetLastError());
  ::CloseHandle(handle);
  return real;
}

std::optional<std::vector<std::string>> namesBelow(const std::string &path,
                                                   const std::string &root) {
  if (!isUnderRoot(path, root))
    return std::nullopt;
  return splitHostPath(std::string_view(path).substr(root.size()), '\\');
}

} // namespace

bool isUnderRoot(std::string_view path, std::string_view root) {
  if (path.size() < root.size() ||
      toUpperDos(path.substr(0, root.size())) != toUpperDos(root))
    return false;
  return path.size() == root.size() || root.back() == '\\' ||
         path[root.size()] == '\\';
}

const HostDirectoryRules &hostDirectoryRules() {
  static const HostDirectoryRules rules{[](char letter) {
                                          return std::string{letter, ':', '\\'};
                                        },
                                        realDirectory, namesBelow};
  return rules;
}

EnvironmentLookup hostEnvironment() {
  return [](const char *name) -> const char * {
    // Kept for as long as the program runs, as getenv's answers are.
    static std::map<std::string, std::string> values;
    std::wstring wideName = wideFromUtf8(name);
    DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
      return nullptr;
    std::wstring value(size, L'\0');
    DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (n == 0 || n >= size)
      return nullptr;
    value.resize(n);
    std::string &kept = values[name];
    kept = utf8FromWide(value);
    return kept.c_str();
  };
}

} // namespace dizivav
