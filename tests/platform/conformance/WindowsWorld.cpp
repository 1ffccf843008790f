// The Windows backend's world: a scratch directory under the temporary
// directory that is drive C: (DIZIVAV_DRIVE_C), the current directory
// C:\VRQ\GEN in it, and other processes as opens of their own with the share
// modes they would ask for: the system judges each open by its share mode,
// whichever process made it. Under DOS emulators on Windows a DOS program's
// share mode becomes the share mode of its open, so a DOS program is such a
// holder too.

#include "World.h"

#include "WindowsScratch.h"

#include "platform/windows/WindowsDrives.h"
#include "platform/windows/WindowsFileSystem.h"

#include <stdexcept>
#include <windows.h>

namespace dizivav::conformance {
namespace {

constexpr const wchar_t *DRIVE_VARIABLE = L"DIZIVAV_DRIVE_C";

class WindowsWorld final : public World {
public:
  WindowsWorld() : guard_(DRIVE_VARIABLE) {
    scratch_.makeDir(below("."));
    ::SetEnvironmentVariableW(DRIVE_VARIABLE, scratch_.root().c_str());
    if (!::SetCurrentDirectoryW(scratch_.path(below(".")).c_str()))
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
  }

  FileSystem &files() override { return *files_; }
  void addFile(const std::string &path, const std::string &bytes) override {
    scratch_.write(below(path), bytes);
  }
  void addReadOnlyFile(const std::string &path,
                       const std::string &bytes) override {
    scratch_.write(below(path), bytes, FILE_ATTRIBUTE_READONLY);
  }
  void addHiddenFile(const std::string &directory,
                     const std::string &name) override {
    scratch_.write(below(directory + "\\" + name), "hidden",
                   FILE_ATTRIBUTE_HIDDEN);
  }
  void addDirectory(const std::string &path) override {
    scratch_.makeDir(below(path));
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
    HANDLE h =
        ::CreateFileW(scratch_.path(below(path)).c_str(), access, share,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot hold " + path);
    holders_.push_back(h);
  }
  bool has(const std::string &path) override {
    return scratch_.has(below(path));
  }
  std::string bytes(const std::string &path) override {
    return scratch_.read(below(path));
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
  // A path relative to C:\VRQ\GEN, as one below the scratch root.
  static std::string below(const std::string &path) {
    return path == "." ? "vrq\\gen" : "vrq\\gen\\" + path;
  }

  support::WindowsScratch scratch_;
  support::CurrentDirectoryGuard guard_;
  std::vector<HANDLE> holders_;
  std::unique_ptr<WindowsFileSystem> files_;
};

} // namespace

std::unique_ptr<World> makeWindowsWorld() {
  return std::make_unique<WindowsWorld>();
}

} // namespace dizivav::conformance
