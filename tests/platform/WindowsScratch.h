#pragma once

// A scratch directory on the real file system for the Windows backend's
// tests, and a guard that puts the environment and the current directory
// back.

#include "platform/windows/WideText.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace dizivav::support {

class WindowsScratch {
public:
  WindowsScratch() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH)
      throw std::runtime_error("no temporary directory");
    for (unsigned attempt = 0;; ++attempt) {
      root_ = std::wstring(temp, n) + L"dizivav-windows-" +
              std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(attempt);
      if (::CreateDirectoryW(root_.c_str(), nullptr))
        break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
        throw std::runtime_error("no scratch directory");
    }
  }
  ~WindowsScratch() { removeTree(root_); }
  WindowsScratch(const WindowsScratch &) = delete;
  WindowsScratch &operator=(const WindowsScratch &) = delete;

  const std::wstring &root() const { return root_; }
  std::string rootUtf8() const { return utf8FromWide(root_); }
  // A path below the root, with backslashes, as spelt.
  std::wstring path(const std::string &relative) const {
    return relative.empty() ? root_ : root_ + L"\\" + wideFromUtf8(relative);
  }
  // Makes the directory and those above it.
  void makeDir(const std::string &relative) const {
    std::wstring full = path(relative);
    for (std::size_t at = root_.size() + 1; at <= full.size(); ++at)
      if (at == full.size() || full[at] == L'\\')
        ::CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  }
  void write(const std::string &relative, const std::string &bytes,
             DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
    HANDLE h =
        ::CreateFileW(longForm(relative).c_str(), GENERIC_WRITE, 0, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    bool ok = h != INVALID_HANDLE_VALUE &&
              ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n,
                          nullptr) &&
              n == bytes.size();
    if (h != INVALID_HANDLE_VALUE)
      ::CloseHandle(h);
    if (!ok || !::SetFileAttributesW(longForm(relative).c_str(), attributes))
      throw std::runtime_error("cannot write " + relative);
  }
  std::string read(const std::string &relative) const {
    HANDLE h =
        ::CreateFileW(longForm(relative).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return "(cannot read " + relative + ")";
    std::string all;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
      all.append(buffer, n);
    ::CloseHandle(h);
    return all;
  }
  bool has(const std::string &relative) const {
    return attributes(relative) != INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes(const std::string &relative) const {
    return ::GetFileAttributesW(longForm(relative).c_str());
  }

  // Removes a tree, read-only and hidden files included; a link is removed,
  // never what it leads to.
  static void removeTree(const std::wstring &path) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
          continue;
        std::wstring child = path + L"\\" + name;
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          removeTree(child);
        else if (!::DeleteFileW(child.c_str()))
          ::RemoveDirectoryW(child.c_str());
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
  }

private:
  // The form in which "NUL" is a name, not the device.
  std::wstring longForm(const std::string &relative) const {
    return L"\\\\?\\" + path(relative);
  }

  std::wstring root_;
};

// Restores the current directory and one environment variable.
class CurrentDirectoryGuard {
public:
  explicit CurrentDirectoryGuard(std::wstring variable)
      : variable_(std::move(variable)) {
    wchar_t value[32768];
    DWORD n = ::GetEnvironmentVariableW(variable_.c_str(), value, 32768);
    had_ = n > 0 && n < 32768;
    if (had_)
      saved_.assign(value, n);
    wchar_t cwd[MAX_PATH + 1];
    cwd_.assign(cwd, ::GetCurrentDirectoryW(MAX_PATH + 1, cwd));
  }
  ~CurrentDirectoryGuard() {
    ::SetEnvironmentVariableW(variable_.c_str(),
                              had_ ? saved_.c_str() : nullptr);
    ::SetCurrentDirectoryW(cwd_.c_str());
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
  CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;

private:
  std::wstring variable_;
  std::wstring saved_;
  bool had_ = false;
  std::wstring cwd_;
};

} // namespace dizivav::support
