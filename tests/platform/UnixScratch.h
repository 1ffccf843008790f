#pragma once

// A scratch directory on the real file system for the backend tests, and
// guards that put the environment and the working directory back.

#include "platform/unix/FileDescriptor.h"
#include "platform/unix/UnixFileSystem.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav::support {

// The real file system as a run starts it: the drive mapping that the
// environment gives, and the current directory.
inline std::unique_ptr<UnixFileSystem> fileSystemAsStarted() {
  auto startup = resolveStartup([](const char *n) { return std::getenv(n); });
  if (!startup.value)
    throw std::runtime_error(startup.problem);
  return std::make_unique<UnixFileSystem>(std::move(*startup.value));
}

class ScratchDir {
public:
  ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/dizivav-unix-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern).string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &root() const { return root_; }
  std::string path(const std::string &relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  void makeDir(const std::string &relative) const {
    std::filesystem::create_directories(path(relative));
  }
  void write(const std::string &relative, const std::string &bytes,
             mode_t mode = 0644) const {
    std::ofstream(path(relative), std::ios::binary) << bytes;
    ::chmod(path(relative).c_str(), mode);
  }
  std::string read(const std::string &relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool has(const std::string &relative) const {
    struct stat st;
    return ::lstat(path(relative).c_str(), &st) == 0;
  }

private:
  std::string root_;
};

// Restores the working directory and one environment variable.
class CwdAndVariableGuard {
public:
  explicit CwdAndVariableGuard(std::string variable)
      : variable_(std::move(variable)), cwd_(::open(".", O_RDONLY)) {
    if (const char *value = std::getenv(variable_.c_str()))
      saved_ = value, had_ = true;
  }
  ~CwdAndVariableGuard() {
    if (had_)
      ::setenv(variable_.c_str(), saved_.c_str(), 1);
    else
      ::unsetenv(variable_.c_str());
    if (cwd_) {
      [[maybe_unused]] int ignored = ::fchdir(cwd_.get());
    }
  }
  CwdAndVariableGuard(const CwdAndVariableGuard &) = delete;
  CwdAndVariableGuard &operator=(const CwdAndVariableGuard &) = delete;

private:
  std::string variable_;
  FileDescriptor cwd_;
  std::string saved_;
  bool had_ = false;
};

} // namespace dizivav::support
