// The real backend's world: a scratch directory that is drive C:, the
// current directory C:\VRQ\GEN in it, and other processes as open file
// descriptions of their own holding flock locks, as flock(1) would.

#include "World.h"

#include "platform/unix/UnixFileSystem.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav::conformance {
namespace {

constexpr const char *DRIVE_VARIABLE = "DIZIVAV_DRIVE_C";

class UnixWorld final : public World {
public:
  UnixWorld() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/dizivav-conformance-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(root_ + "/vrq/gen");
    if (const char *value = std::getenv(DRIVE_VARIABLE))
      savedDrive_ = value;
    savedCwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::setenv(DRIVE_VARIABLE, root_.c_str(), 1);
    if (::chdir((root_ + "/vrq/gen").c_str()) != 0)
      throw std::runtime_error("chdir failed");
    auto startup = resolveStartup([](const char *n) { return std::getenv(n); });
    if (!startup.value)
      throw std::runtime_error(startup.problem);
    files_ = std::make_unique<UnixFileSystem>(std::move(*startup.value));
  }
  ~UnixWorld() override {
    files_.reset();
    for (int fd : holders_)
      ::close(fd);
    if (savedDrive_)
      ::setenv(DRIVE_VARIABLE, savedDrive_->c_str(), 1);
    else
      ::unsetenv(DRIVE_VARIABLE);
    if (savedCwd_ >= 0) {
      [[maybe_unused]] int ignored = ::fchdir(savedCwd_);
      ::close(savedCwd_);
    }
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  FileSystem &files() override { return *files_; }
  void addFile(const std::string &path, const std::string &bytes) override {
    write(path, bytes, 0644);
  }
  void addReadOnlyFile(const std::string &path,
                       const std::string &bytes) override {
    write(path, bytes, 0444);
  }
  void addHiddenFile(const std::string &directory,
                     const std::string &name) override {
    write(directory + "\\." + name, "hidden", 0644);
  }
  void addDirectory(const std::string &path) override {
    std::filesystem::create_directories(host(path));
  }
  void holdElsewhere(const std::string &path, bool exclusive) override {
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
      throw std::runtime_error("cannot hold " + path);
    holders_.push_back(fd);
  }
  bool has(const std::string &path) override {
    struct stat st;
    return ::lstat(host(path).c_str(), &st) == 0;
  }
  std::string bytes(const std::string &path) override {
    std::ifstream in(host(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

private:
  std::string host(std::string path) const {
    for (char &c : path)
      if (c == '\\')
        c = '/';
    return root_ + "/vrq/gen/" + path;
  }
  void write(const std::string &path, const std::string &bytes, mode_t mode) {
    std::ofstream(host(path), std::ios::binary) << bytes;
    ::chmod(host(path).c_str(), mode);
  }

  std::string root_;
  std::optional<std::string> savedDrive_;
  int savedCwd_ = -1;
  std::vector<int> holders_;
  std::unique_ptr<UnixFileSystem> files_;
};

} // namespace

std::unique_ptr<World> makeUnixWorld() { return std::make_unique<UnixWorld>(); }

} // namespace dizivav::conformance
