// The Windows backend's world: a scratch directory under the temporary
// directory that is drive C: (DIZIVAV_DRIVE_C), the current directory
// C:\VRQ\GEN in it, and other processes as opens of their own with the share
// modes they would ask for: the system judges each open by its share mode,
// whichever process made it. Under DOS emulators on Windows a DOS program's
// share mode becomes the share mode of its open, so a DOS program is such a
// holder too.

#include "World.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsDrives.h"
#include "platform/windows/WindowsFileSystem.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace dizivav::conformance {
namespace {

constexpr const wchar_t *DRIVE_VARIABLE = L"DIZIVAV_DRIVE_C";

std::wstring environmentValue(const wchar_t *name, bool &set) {
  wchar_t value[32768];
  DWORD n = ::GetEnvironmentVariableW(name, value, 32768);
  set = n > 0 && n < 32768;
  return set ? std::wstring(value, n) : std::wstring();
}

// Removes a scratch tree, read-only and hidden files included.
void removeTree(const std::wstring &path) {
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

class WindowsWorld final : public World {
public:
  WindowsWorld() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH)
      throw std::runtime_error("no temporary directory");
    for (unsigned attempt = 0;; ++attempt) {
      root_ = std::wstring(temp, n) + L"dizivav-conformance-" +
              std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(attempt);
      if (::CreateDirectoryW(root_.c_str(), nullptr))
        break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
        throw std::runtime_error("no scratch directory");
    }
    addDirectory(".");
    savedDrive_ = environmentValue(DRIVE_VARIABLE, driveWasSet_);
    wchar_t cwd[MAX_PATH + 1];
    savedCwd_ = std::wstring(cwd, ::GetCurrentDirectoryW(MAX_PATH + 1, cwd));
    ::SetEnvironmentVariableW(DRIVE_VARIABLE, root_.c_str());
    if (!::SetCurrentDirectoryW(host(".").c_str()))
      throw std::runtime_error("cannot enter the scratch directory");
    auto startup = resolveStartup(windowsEnvironment());
    if (!startup.value)
      throw std::runtime_error(startup.problem);
    files_ = std::make_unique<WindowsFileSystem>(std::move(*startup.value));
  }
  ~WindowsWorld() override {
    files_.reset();
    for (HANDLE h : holders_)
      ::CloseHandle(h);
    ::SetEnvironmentVariableW(DRIVE_VARIABLE,
                              driveWasSet_ ? savedDrive_.c_str() : nullptr);
    ::SetCurrentDirectoryW(savedCwd_.c_str());
    removeTree(root_);
  }

  FileSystem &files() override { return *files_; }
  void addFile(const std::string &path, const std::string &bytes) override {
    write(host(path), bytes, FILE_ATTRIBUTE_NORMAL);
  }
  void addReadOnlyFile(const std::string &path,
                       const std::string &bytes) override {
    write(host(path), bytes, FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW(host(path).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  void addHiddenFile(const std::string &directory,
                     const std::string &name) override {
    write(host(directory + "\\" + name), "hidden", FILE_ATTRIBUTE_HIDDEN);
  }
  void addDirectory(const std::string &path) override {
    std::wstring full = host(path);
    for (std::size_t at = root_.size() + 1; at <= full.size(); ++at)
      if (at == full.size() || full[at] == L'\\')
        ::CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  }
  void holdElsewhere(const std::string &path, bool exclusive,
                     Holder holder) override {
    // A Lock holder reads deny-none or holds deny-all; a DOS program reads
    // deny-write or holds deny-all, as its share mode says.
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (exclusive) {
      share = 0;
      if (holder == Holder::DosProgram)
        access |= GENERIC_WRITE;
    } else if (holder == Holder::DosProgram) {
      share = FILE_SHARE_READ;
    }
    HANDLE h = ::CreateFileW(host(path).c_str(), access, share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot hold " + path);
    holders_.push_back(h);
  }
  bool has(const std::string &path) override {
    return ::GetFileAttributesW(host(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string bytes(const std::string &path) override {
    HANDLE h =
        ::CreateFileW(host(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return "(cannot read " + path + ")";
    std::string all;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
      all.append(buffer, n);
    ::CloseHandle(h);
    return all;
  }

  // The console is not part of this world yet: its rows skip.
  bool hasConsole() const override { return false; }
  Console &console(Output) override { throw noConsole(); }
  void type(Key) override { throw noConsole(); }
  std::string outputReceived() override { throw noConsole(); }
  std::string errorsReceived() override { throw noConsole(); }
  int runToEnd(Output, const std::function<void(Console &)> &) override {
    throw noConsole();
  }

private:
  static std::logic_error noConsole() {
    return std::logic_error("the Windows world has no console yet");
  }
  // The host path of a path relative to C:\VRQ\GEN, as spelt.
  std::wstring host(const std::string &path) const {
    std::wstring full = root_ + L"\\vrq\\gen";
    if (path != ".")
      full += L"\\" + wideFromUtf8(path);
    return full;
  }
  static void write(const std::wstring &path, const std::string &bytes,
                    DWORD attributes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot write a scratch file");
    DWORD n = 0;
    bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n,
                          nullptr) &&
              n == bytes.size();
    ::CloseHandle(h);
    if (!ok)
      throw std::runtime_error("cannot write a scratch file");
  }

  std::wstring root_;
  std::wstring savedDrive_;
  bool driveWasSet_ = false;
  std::wstring savedCwd_;
  std::vector<HANDLE> holders_;
  std::unique_ptr<WindowsFileSystem> files_;
};

} // namespace

std::unique_ptr<World> makeWindowsWorld() {
  return std::make_unique<WindowsWorld>();
}

} // namespace dizivav::conformance
