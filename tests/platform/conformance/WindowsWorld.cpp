// The Windows backend's world: a scratch directory under the temporary
// directory that is drive C: (DIZIVAV_DRIVE_C), the current directory
// C:\VRQ\GEN in it, and other processes as opens of their own with the share
// modes they would ask for: the system judges each open by its share mode,
// whichever process made it. Under DOS emulators on Windows a DOS program's
// share mode becomes the share mode of its open, so a DOS program is such a
// holder too. The console's screen and keyboard are a pseudo-console of
// 80 x 25 that this process is attached to while the console lives; the
// standard output is that console, a pipe taken for a character device, or
// a scratch file, and errors go to a scratch file.

#include "World.h"

#include "PseudoConsole.h"
#include "WindowsScratch.h"

#include "platform/HostDrives.h"
#include "platform/windows/ConsoleScreen.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/Win32ToDos.h"
#include "platform/windows/WindowsConsole.h"
#include "platform/windows/WindowsFileSystem.h"

#include <algorithm>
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
    auto startup = resolveStartup(hostEnvironment());
    if (!startup.value)
      throw std::runtime_error(startup.problem);
    files_ = std::make_unique<WindowsFileSystem>(std::move(*startup.value));
  }
  ~WindowsWorld() override {
    console_.reset();
    for (HANDLE h : streams_)
      ::CloseHandle(h);
    pseudoConsole_.reset();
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
  void addLeftover(const std::string &hostName) override {
    scratch_.write(below(hostName), "leftover", FILE_ATTRIBUTE_HIDDEN);
  }
  // As the run writes it: sharing nothing.
  void holdLeftover(const std::string &hostName) override {
    HANDLE h =
        ::CreateFileW(scratch_.path(below(hostName)).c_str(), GENERIC_WRITE, 0,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot hold " + hostName);
    holders_.push_back(h);
  }
  bool has(const std::string &path) override {
    return scratch_.has(below(path));
  }
  std::string bytes(const std::string &path) override {
    return scratch_.read(below(path));
  }
  std::vector<std::string> hostNames(const std::string &directory) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(
        (scratch_.path(below(directory)) + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do
        if (std::wstring_view name = data.cFileName;
            name != L"." && name != L"..")
          names.push_back(utf8FromWide(data.cFileName));
      while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The run is interrupted_point on a pseudo-console of its own, which
  // inherits the drive and the current directory; it makes the ready file
  // once it got there and waits for the Ctrl-C.
  int interruptAt(Point point) override {
    std::wstring ready = scratch_.path("ready");
    ::DeleteFileW(ready.c_str());
    support::PseudoConsole run(
        80, 25, support::PseudoConsole::besideTests(L"interrupted_point.exe"),
        std::wstring(point == Point::WritingReplacement ? L"replacement"
                                                        : L"temporary") +
            L" \"" + ready + L"\"",
        ready);
    ::SetConsoleCtrlHandler(nullptr, TRUE); // this process lets it pass
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
      throw std::runtime_error("no Ctrl-C for the run");
    // A safety net for a run that never ends, never a measure.
    DWORD waited = ::WaitForSingleObject(run.process(), 60000);
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    DWORD status = 0;
    if (waited != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(run.process(), &status))
      return -1;
    return static_cast<int>(status);
  }

  Console &console(Output output) override {
    if (!console_) {
      output_ = output;
      pseudoConsole_ = std::make_unique<support::PseudoConsole>(80, 25);
      HANDLE errors = openScratch("errors");
      HANDLE out = output == Output::Screen
                       ? support::PseudoConsole::openOutput()
                   : output == Output::File ? openScratch("output")
                                            : devicePipe();
      streams_.push_back(out);
      streams_.push_back(errors);
      console_ = std::make_unique<WindowsConsole>(
          std::make_unique<ConsoleScreen>(support::PseudoConsole::openInput(),
                                          support::PseudoConsole::openOutput()),
          WindowsConsole::Streams{out, errors, output == Output::Device},
          endThread);
    }
    return *console_;
  }
  void type(Key key) override {
    using support::PseudoConsole;
    if (key == Key::Letter)
      PseudoConsole::type('Q', 16, L'q');
    else if (key == Key::Esc)
      PseudoConsole::type(VK_ESCAPE, 1, L'\x1b');
    else
      PseudoConsole::type(VK_UP, 72, 0, ENHANCED_KEY);
  }
  std::string outputReceived() override {
    if (output_ == Output::File)
      return scratch_.read("output");
    if (output_ == Output::Device) {
      DWORD available = 0;
      while (::PeekNamedPipe(deviceRead_, nullptr, 0, nullptr, &available,
                             nullptr) &&
             available > 0) {
        std::string chunk(available, '\0');
        DWORD n = 0;
        if (!::ReadFile(deviceRead_, chunk.data(), available, &n, nullptr))
          break;
        device_.append(chunk, 0, n);
      }
      return device_;
    }
    return {};
  }
  std::string errorsReceived() override { return scratch_.read("errors"); }
  // The body runs on a thread of its own, which the console's ending ends
  // with the status, as the process would end.
  int runToEnd(Output output,
               const std::function<void(Console &)> &body) override {
    struct Run {
      const std::function<void(Console &)> *body;
      Console *console;
    } run{&body, &console(output)};
    HANDLE thread = ::CreateThread(
        nullptr, 0,
        [](void *argument) -> DWORD {
          auto *r = static_cast<Run *>(argument);
          (*r->body)(*r->console);
          return 99; // the body did not end the program
        },
        &run, 0, nullptr);
    if (thread == nullptr)
      throw std::runtime_error("no thread for the run");
    ::WaitForSingleObject(thread, INFINITE);
    DWORD status = 0;
    ::GetExitCodeThread(thread, &status);
    ::CloseHandle(thread);
    return static_cast<int>(status);
  }

private:
  static void endThread(unsigned status) { ::ExitThread(status); }
  // In the scratch root, beside the drive's tree.
  HANDLE openScratch(const std::string &name) const {
    HANDLE h = ::CreateFileW(scratch_.path(name).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot make a scratch file");
    return h;
  }
  // A pipe's writing end: Windows has no character device whose other side
  // a test reads, so the pipe stands for one and the console is told so.
  HANDLE devicePipe() {
    HANDLE write = nullptr;
    if (!::CreatePipe(&deviceRead_, &write, nullptr, 1 << 16))
      throw std::runtime_error("no pipe");
    streams_.push_back(deviceRead_);
    return write;
  }
  // A path relative to C:\VRQ\GEN, as one below the scratch root.
  static std::string below(const std::string &path) {
    return path == "." ? "vrq\\gen" : "vrq\\gen\\" + path;
  }

  support::WindowsScratch scratch_;
  support::CurrentDirectoryGuard guard_;
  std::vector<HANDLE> holders_;
  std::unique_ptr<WindowsFileSystem> files_;
  std::unique_ptr<support::PseudoConsole> pseudoConsole_;
  std::vector<HANDLE> streams_;
  HANDLE deviceRead_ = nullptr;
  std::string device_;
  Output output_ = Output::Screen;
  std::unique_ptr<WindowsConsole> console_;
};

} // namespace

std::unique_ptr<World> makeWindowsWorld() {
  return std::make_unique<WindowsWorld>();
}

} // namespace dizivav::conformance
