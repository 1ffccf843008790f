#include "WindowsScratchTree.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dizivav::e2e {

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string &text) {
  return std::wstring(text.begin(), text.end()); // the tests' names are ASCII
}

// The directory of this test program.
fs::path testDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(),
                                 static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return fs::path(path).parent_path();
}

// A path the build gives relative to this test program's directory.
fs::path besideTests(const char *relative) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return (testDirectory() / path).lexically_normal();
}

// The long form of a directory, as the tool sees the current directory.
fs::path longForm(const fs::path &path) {
  std::wstring out(32768, L'\0');
  DWORD n = GetLongPathNameW(path.c_str(), out.data(),
                             static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size())
    return path;
  out.resize(n);
  return out;
}

// A new scratch directory in the temporary one.
fs::path makeRoot() {
  static int made = 0;
  fs::path temp = longForm(fs::temp_directory_path());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path root =
        temp / ("dizivav-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++made));
    if (fs::create_directory(root))
      return root;
  }
  throw std::runtime_error("no scratch directory in " + temp.string());
}

// The holder's argument for a share mode.
const wchar_t *shareArgument(WindowsScratchTree::Share share) {
  switch (share) {
  case WindowsScratchTree::Share::None:
    return L"none";
  case WindowsScratchTree::Share::Read:
    return L"read";
  default:
    return L"mark";
  }
}

} // namespace

WindowsScratchTree::WindowsScratchTree() : WindowsScratchTree(makeRoot()) {}

WindowsScratchTree::WindowsScratchTree(const fs::path &root)
    : ScratchFiles(root / "C" / "VRQ" / "GEN"), root_(root), drive_(root / "C"),
      logs_(root / "logs") {
  fs::create_directories(workDir());
  fs::create_directories(logs_);
}

WindowsScratchTree::~WindowsScratchTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> WindowsScratchTree::workDirNames() const {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(workDir())) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path WindowsScratchTree::program() {
  return besideTests(DIZIVAV_PROGRAM_FROM_TESTS);
}

std::unique_ptr<ChildProcess>
WindowsScratchTree::start(const std::vector<std::string> &args,
                          const std::map<std::wstring, std::wstring> &env,
                          const PseudoConsole *console) const {
  std::vector<std::wstring> argv{program().wstring()};
  for (const std::string &arg : args)
    argv.push_back(wide(arg));
  std::map<std::wstring, std::wstring> environment = env;
  environment.try_emplace(L"DIZIVAV_DRIVE_C", drive_.wstring());
  return std::make_unique<ChildProcess>(argv, workDir(), environment, logs_,
                                        console);
}

RunResult
WindowsScratchTree::run(const std::vector<std::string> &args,
                        const std::map<std::wstring, std::wstring> &env) const {
  auto child = start(args, env);
  RunResult result;
  result.status = child->waitForExit();
  result.out = child->output();
  result.err = child->errors();
  return result;
}

std::unique_ptr<WindowsScratchTree::Holder>
WindowsScratchTree::hold(const std::string &name, Share share,
                         const PseudoConsole *console) const {
  // Its flag files lie outside the drive, where the run never looks.
  fs::path flags = logs_ / ("holder" + std::to_string(++holders_));
  fs::path ready = flags.wstring() + L".ready";
  fs::path release = flags.wstring() + L".release";
  std::vector<std::wstring> argv{
      besideTests(HOLD_PEER_FROM_TESTS).wstring(), (workDir() / name).wstring(),
      shareArgument(share), ready.wstring(), release.wstring()};
  auto holder = std::make_unique<Holder>(
      std::make_unique<ChildProcess>(
          argv, root_, std::map<std::wstring, std::wstring>{}, logs_, console),
      release);
  // Its answer: the ready file once it holds the file, or its end.
  auto end = std::chrono::steady_clock::now() + DEADLINE;
  while (!fs::exists(ready) && holder->process().running() &&
         std::chrono::steady_clock::now() < end)
    Sleep(10);
  return holder;
}

RunResult WindowsScratchTree::probe(const std::string &name,
                                    Share share) const {
  std::vector<std::wstring> argv{besideTests(HOLD_PEER_FROM_TESTS).wstring(),
                                 (workDir() / name).wstring(),
                                 shareArgument(share)};
  ChildProcess prober(argv, root_, {}, logs_);
  RunResult result;
  result.status = prober.waitForExit();
  result.out = prober.output();
  result.err = prober.errors();
  return result;
}

WindowsScratchTree::Holder::Holder(std::unique_ptr<ChildProcess> process,
                                   fs::path release)
    : process_(std::move(process)), release_(std::move(release)) {}

WindowsScratchTree::Holder::~Holder() {
  if (!released_)
    release();
}

long WindowsScratchTree::Holder::release() {
  released_ = true;
  std::ofstream(release_).close();
  return process_->waitForExit();
}

} // namespace dizivav::e2e
