// The real backend's world: a scratch directory that is drive C:, the
// current directory C:\VRQ\GEN in it, and other processes as open file
// descriptions of their own holding flock locks, as flock(1) would. The
// console's terminal is a pseudo-terminal of 80 x 25 whose other side this
// world plays; errors go to a scratch file.

#include "World.h"

#include "PtyTraffic.h"

#include "SharePeer.h"

#include "platform/InterruptCleanup.h"
#include "platform/unix/Terminal.h"
#include "platform/unix/UnixConsole.h"
#include "platform/unix/UnixFileSystem.h"
#include "platform/unix/UnixMemory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace dizivav::conformance {
namespace {

constexpr const char *DRIVE_VARIABLE = "DIZIVAV_DRIVE_C";

// A pseudo-terminal: master for this side, slave for the console.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
      throw std::runtime_error("no pseudo-terminal slave");
    winsize size{25, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    // Bytes pass unchanged, so that what arrives is what was sent.
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  Pty(const Pty &) = delete;
  Pty &operator=(const Pty &) = delete;
  // Everything sent so far.
  std::string drain() {
    received += pty::drainWritten(master, slave);
    return received;
  }
  int master = -1;
  int slave = -1;
  std::string received;
};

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
    console_.reset();
    files_.reset();
    dosPrograms_.clear();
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
    // The temporaries the rows left go with the tree: the process keeps no
    // slot for them, which the next world's runs need.
    for (auto it =
             std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator();
         it.increment(ignored))
      InterruptCleanup::forgetTemporary(it->path().string());
    std::filesystem::remove_all(root_, ignored);
  }

  FileSystem &files() override { return *files_; }
  Memory &memory() override { return unixMemory_; }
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
  void holdElsewhere(const std::string &path, bool exclusive,
                     Holder holder) override {
    if (holder == Holder::DosProgram) {
      using namespace peer;
      auto program = std::make_unique<peer::SharePeer>(
          host(path), exclusive ? Access::ReadWrite : Access::Read,
          exclusive ? Share::DenyAll : Share::DenyWrite);
      if (!program->opened())
        throw std::runtime_error("the DOS program cannot hold " + path);
      dosPrograms_.push_back(std::move(program));
      return;
    }
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
      throw std::runtime_error("cannot hold " + path);
    holders_.push_back(fd);
  }
  void addLeftover(const std::string &hostName) override {
    write(hostName, "leftover", 0644);
  }
  void holdLeftover(const std::string &hostName) override {
    int fd = ::open(host(hostName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("cannot hold " + hostName);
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
  std::vector<std::string> hostNames(const std::string &directory) override {
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(host(directory).c_str())) {
      while (dirent *entry = ::readdir(dir))
        if (std::string name = entry->d_name; name != "." && name != "..")
          names.push_back(name);
      ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The run is a child with this world's file system and the signals'
  // handling installed; it says through a pipe that it got there, and
  // waits for the signal.
  int interruptAt(Point point) override {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      InterruptCleanup::install();
      char there = reachPoint(*files_, point) ? 1 : 0;
      [[maybe_unused]] ssize_t ignored = ::write(ready[1], &there, 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char there = 0;
    ssize_t n;
    while ((n = ::read(ready[0], &there, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    ::kill(child, n == 1 && there ? SIGINT : SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Console &console(Output output) override {
    if (!console_) {
      output_ = output;
      int errorFd = openScratch("errors");
      int outputFd = output == Output::Screen   ? ::dup(screen_.slave)
                     : output == Output::Device ? ::dup(device_.slave)
                                                : openScratch("output");
      console_ = std::make_unique<UnixConsole>(
          std::make_unique<Terminal>(::dup(screen_.slave)), outputFd, errorFd);
    }
    return *console_;
  }
  void type(Key key) override {
    std::string bytes = key == Key::Letter ? "q"
                        : key == Key::Esc  ? "\x1b"
                                           : "\x1b[A";
    pty::typeAndDeliver(screen_.master, screen_.slave, bytes);
  }
  std::string outputReceived() override {
    screen_.drain(); // never let the terminal's side fill up
    return output_ == Output::Device ? device_.drain()
           : output_ == Output::File ? readScratch("output")
                                     : std::string();
  }
  std::string errorsReceived() override { return readScratch("errors"); }
  int runToEnd(Output output,
               const std::function<void(Console &)> &body) override {
    Console &c = console(output);
    pid_t child = ::fork();
    if (child == 0) {
      body(c);
      ::_exit(99); // the body did not end the program
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  int openScratch(const std::string &name) const {
    return ::open((root_ + "/" + name).c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  std::string readScratch(const std::string &name) const {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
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
  std::vector<std::unique_ptr<peer::SharePeer>> dosPrograms_;
  std::unique_ptr<UnixFileSystem> files_;
  UnixMemory unixMemory_;
  Pty screen_;
  Pty device_;
  Output output_ = Output::Screen;
  std::unique_ptr<UnixConsole> console_;
};

} // namespace

std::unique_ptr<World> makeUnixWorld() { return std::make_unique<UnixWorld>(); }

} // namespace dizivav::conformance
