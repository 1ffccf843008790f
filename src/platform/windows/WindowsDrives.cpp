#include "platform/windows/WindowsDrives.h"

#include "platform/DosName.h"
#include "platform/windows/WideText.h"

#include <map>
#include <vector>
#include <windows.h>

namespace dizivav {

namespace {

constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";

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

void *openForQuery(const std::wstring &longPath) {
  return ::CreateFileW(longPath.c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

std::wstring longPath(std::string_view plainPath) {
  std::wstring wide = wideFromUtf8(plainPath);
  if (wide.rfind(LONG_PREFIX, 0) == 0)
    return wide;
  if (wide.rfind(L"\\\\", 0) == 0)
    return std::wstring(LONG_UNC_PREFIX) + wide.substr(2);
  return std::wstring(LONG_PREFIX) + wide;
}

std::wstring joinLongPath(const std::wstring &directory,
                          std::wstring_view name) {
  std::wstring joined = directory;
  if (joined.empty() || joined.back() != L'\\')
    joined += L'\\';
  joined += name;
  return joined;
}

std::optional<std::string> realPathOf(void *handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(),
                                          static_cast<DWORD>(path.size()),
                                          FILE_NAME_NORMALIZED);
    if (n == 0)
      return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  std::wstring plain;
  if (path.rfind(LONG_UNC_PREFIX, 0) == 0)
    plain = L"\\\\" + path.substr(LONG_UNC_PREFIX.size());
  else if (path.rfind(LONG_PREFIX, 0) == 0)
    plain = path.substr(LONG_PREFIX.size());
  else
    plain = path;
  // "D:\dos\" and "D:" are "D:\dos" and "D:\".
  while (plain.size() > 3 && plain.back() == L'\\')
    plain.pop_back();
  if (plain.size() == 2 && plain[1] == L':')
    plain += L'\\';
  return utf8FromWide(plain);
}

bool isUnderRoot(std::string_view path, std::string_view root) {
  if (path.size() < root.size() ||
      toUpperDos(path.substr(0, root.size())) != toUpperDos(root))
    return false;
  return path.size() == root.size() || root.back() == '\\' ||
         path[root.size()] == '\\';
}

const HostDirectoryRules &windowsDirectoryRules() {
  static const HostDirectoryRules rules{[](char letter) {
                                          return std::string{letter, ':', '\\'};
                                        },
                                        realDirectory, namesBelow};
  return rules;
}

EnvironmentLookup windowsEnvironment() {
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

Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup) {
  const HostDirectoryRules &rules = windowsDirectoryRules();
  auto drives = readDriveMap(lookup, rules);
  if (!drives.value)
    return {std::nullopt, drives.problem};
  std::string reason;
  auto cwd = rules.realDirectory(".", reason);
  if (!cwd)
    return {std::nullopt,
            "dizivav: the current directory cannot be read (" + reason + ")"};
  auto current = resolveCurrentDirectory(*cwd, *drives.value, rules);
  if (!current.value)
    return {std::nullopt, current.problem};
  return {Startup{std::move(*drives.value), std::move(*current.value)}, {}};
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
