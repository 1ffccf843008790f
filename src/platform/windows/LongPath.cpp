#include "platform/windows/LongPath.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace dizivav {

namespace {

constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";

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

} // namespace dizivav
