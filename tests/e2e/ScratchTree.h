#pragma once

#include "PtySession.h"
#include "Records.h"
#include "ScratchFiles.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace dizivav::e2e {

class FileHolder;

// A drive C of its own for one test, removed at the end: a scratch directory
// that DIZIVAV_DRIVE_C maps to C:\, holding the working directory
// C:\VRQ\GEN where the text files live.
class ScratchTree : public ScratchFiles {
public:
  ScratchTree();
  // With the working directory at workBelowC (host names, "/" between
  // them) in place of VRQ/GEN.
  explicit ScratchTree(const std::string &workBelowC);
  ~ScratchTree();
  ScratchTree(const ScratchTree &) = delete;
  ScratchTree &operator=(const ScratchTree &) = delete;

  // The host directory that stands for C:\.
  const std::filesystem::path &driveC() const { return root_; }
  // The built tool.
  static std::string program();
  // Runs the tool with args in the working directory, held at stop if one
  // is given.
  std::unique_ptr<PtySession>
  run(const std::vector<std::string> &args,
      const std::map<std::string, std::string> &env = {}, ScreenSize size = {},
      const std::optional<SyscallStop> &stop = std::nullopt) const;
  // Runs any program (argv[0] a path) there, with the same drive mapping.
  std::unique_ptr<PtySession>
  start(const std::vector<std::string> &argv,
        const std::map<std::string, std::string> &env = {},
        ScreenSize size = {},
        const std::optional<SyscallStop> &stop = std::nullopt) const;

  // Another process holding a file of the working directory with flock(1),
  // from when this returns until it is released or destroyed.
  enum class Lock { Shared, Exclusive };
  std::unique_ptr<FileHolder> hold(const std::string &name, Lock lock);

private:
  ScratchTree(const std::filesystem::path &driveC,
              const std::string &workBelowC);

  std::filesystem::path root_;
  int holders_ = 0;
};

class FileHolder {
public:
  FileHolder(const std::filesystem::path &file, ScratchTree::Lock lock,
             const std::filesystem::path &flagDir);
  // Kills the holder if it is still holding.
  ~FileHolder();
  FileHolder(const FileHolder &) = delete;
  FileHolder &operator=(const FileHolder &) = delete;

  // Lets go of the file and waits until the holder has ended.
  void release();

private:
  pid_t pid_ = -1;
  std::filesystem::path release_;
};

} // namespace dizivav::e2e
