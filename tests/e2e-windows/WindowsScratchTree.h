#pragma once

#include "ChildProcess.h"
#include "Records.h"
#include "ScratchFiles.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav::e2e {

// What a run of the tool left: its exit status and its two streams' bytes.
struct RunResult {
  long status = -1;
  std::string out;
  std::string err;
};

// A drive C of its own for one test, removed at the end: a scratch Windows
// directory that DIZIVAV_DRIVE_C maps to C:\, holding the working directory
// C:\VRQ\GEN where the text files live.
class WindowsScratchTree : public ScratchFiles {
public:
  WindowsScratchTree();
  ~WindowsScratchTree();
  WindowsScratchTree(const WindowsScratchTree &) = delete;
  WindowsScratchTree &operator=(const WindowsScratchTree &) = delete;

  // The Windows directory that stands for C:\.
  const std::filesystem::path &driveC() const { return drive_; }
  // The working directory's entries, upper-cased, in name order.
  std::vector<std::string> workDirNames() const;

  // The built tool, beside which the test programs are found.
  static std::filesystem::path program();
  // Starts the tool with args in the working directory, with no console or
  // with the given one.
  std::unique_ptr<ChildProcess>
  start(const std::vector<std::string> &args,
        const std::map<std::wstring, std::wstring> &env = {},
        const PseudoConsole *console = nullptr) const;
  // Runs the tool there to its end (or the deadline).
  RunResult run(const std::vector<std::string> &args,
                const std::map<std::wstring, std::wstring> &env = {}) const;

  // A second Windows process, on the given console or none, opening a file
  // of the working directory with no sharing (Share::None) or as a reader
  // that lets others read (Share::Read), or as a run holds its mark
  // (Share::Mark: writes, lets others read), returned once it has answered: its
  // output starts with "held" while it holds the file, until the test lets
  // go, or with "error N" when the open failed with Windows error N.
  enum class Share { None, Read, Mark };
  class Holder;
  std::unique_ptr<Holder> hold(const std::string &name, Share share,
                               const PseudoConsole *console = nullptr) const;
  // That process's open and close at once, to its end: status 1 and
  // "error N" when the open failed, status 0 and "held" when it passed.
  RunResult probe(const std::string &name, Share share) const;

private:
  explicit WindowsScratchTree(const std::filesystem::path &root);

  std::filesystem::path root_;  // the scratch directory
  std::filesystem::path drive_; // root_\C, the drive
  std::filesystem::path logs_;  // root_\logs, the programs' output files
  mutable int holders_ = 0;
};

// A second process holding a file until the test lets go; one still
// holding is let go of when it goes.
class WindowsScratchTree::Holder {
public:
  Holder(std::unique_ptr<ChildProcess> process, std::filesystem::path release);
  ~Holder();
  Holder(const Holder &) = delete;
  Holder &operator=(const Holder &) = delete;

  ChildProcess &process() const { return *process_; }
  std::string output() const { return process_->output(); }
  // Lets go: the holder closes the file and ends. Its exit status, or -1
  // once the deadline passed first.
  long release();

private:
  std::unique_ptr<ChildProcess> process_;
  std::filesystem::path release_;
  bool released_ = false;
};

} // namespace dizivav::e2e
