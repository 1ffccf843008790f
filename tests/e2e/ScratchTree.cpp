#include "ScratchTree.h"

#include "platform/unix/DosemuShare.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dizivav::e2e {

namespace fs = std::filesystem;

namespace {

// A new scratch directory that stands for drive C.
fs::path makeDriveC() {
  std::string pattern = (fs::temp_directory_path() / "dizivav-e2e-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  return fs::canonical(pattern);
}

// A run a test killed leaves dosemu2's lock directories of the tree's files
// behind, as a killed dosemu2 does, for dosemu2 to clear once it meets them;
// it never meets a scratch tree's again, so they go here, as it would clear
// them: the lock files nobody holds, then the directories left empty.
void clearDeadDosemuLocks(const fs::path &root) {
  std::string key = DosemuShare::keyOf(root.string()) + "\\";
  fs::path folder = DosemuShare::userRoot();
  for (const char *sub : {"dosemu2_sh", "dosemu2_ex"}) {
    std::error_code ignored;
    std::vector<fs::path> held;
    for (const auto &entry : fs::directory_iterator(folder / sub, ignored))
      if (entry.path().filename().string().starts_with(key))
        held.push_back(entry.path());
    for (const fs::path &directory : held) {
      std::vector<fs::path> lockFiles;
      for (const auto &entry : fs::directory_iterator(directory, ignored))
        lockFiles.push_back(entry.path());
      for (const fs::path &lockFile : lockFiles) {
        int fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
          ::unlink(lockFile.c_str());
        if (fd >= 0)
          ::close(fd);
      }
      ::rmdir(directory.c_str());
    }
    ::rmdir((folder / sub).c_str());
  }
}

} // namespace

ScratchTree::ScratchTree() : ScratchTree("VRQ/GEN") {}

ScratchTree::ScratchTree(const std::string &workBelowC)
    : ScratchTree(makeDriveC(), workBelowC) {}

ScratchTree::ScratchTree(const fs::path &driveC, const std::string &workBelowC)
    : ScratchFiles(driveC / workBelowC), root_(driveC) {
  fs::create_directories(workDir());
}

ScratchTree::~ScratchTree() {
  clearDeadDosemuLocks(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchTree::program() { return DIZIVAV_PROGRAM; }

std::unique_ptr<PtySession>
ScratchTree::run(const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &env, ScreenSize size,
                 const std::optional<SyscallStop> &stop) const {
  std::vector<std::string> argv{program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return start(argv, env, size, stop);
}

std::unique_ptr<PtySession>
ScratchTree::start(const std::vector<std::string> &argv,
                   const std::map<std::string, std::string> &env,
                   ScreenSize size,
                   const std::optional<SyscallStop> &stop) const {
  std::map<std::string, std::string> environment = env;
  environment.try_emplace("DIZIVAV_DRIVE_C", root_.string());
  return std::make_unique<PtySession>(argv, workDir(), environment, size, stop);
}

std::unique_ptr<FileHolder> ScratchTree::hold(const std::string &name,
                                              Lock lock) {
  // The holder's flag files stay outside C:\VRQ\GEN and its subdirectories.
  fs::path flags = root_ / ("holder" + std::to_string(++holders_));
  fs::create_directories(flags);
  return std::make_unique<FileHolder>(workDir() / name, lock, flags);
}

FileHolder::FileHolder(const fs::path &file, ScratchTree::Lock lock,
                       const fs::path &flagDir)
    : release_(flagDir / "RELEASE") {
  fs::path ready = flagDir / "READY";
  std::string path = file.string();
  std::string readyPath = ready.string();
  std::string releasePath = release_.string();
  const char *mode = lock == ScratchTree::Lock::Shared ? "-s" : "-x";
  // It also lets go once the test is gone, killed before it could say so.
  std::string script = "touch \"$1\" && while [ ! -e \"$2\" ] && "
                       "kill -0 \"$3\" 2>/dev/null; do sleep 0.05; done";
  std::string test = std::to_string(::getpid());

  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // A group of its own, so that flock, sh and sleep can be ended together.
    ::setpgid(0, 0);
    // With -o only flock itself holds the lock: once it is reaped, the file
    // is free.
    ::execlp("flock", "flock", "-o", mode, path.c_str(), "sh", "-c",
             script.c_str(), "holder", readyPath.c_str(), releasePath.c_str(),
             test.c_str(), static_cast<char *>(nullptr));
    std::perror("flock");
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);

  auto end = std::chrono::steady_clock::now() + DEADLINE;
  while (!fs::exists(ready)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("flock ended before it held " + path);
    }
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("flock did not get hold of " + path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FileHolder::~FileHolder() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void FileHolder::release() {
  if (pid_ <= 0)
    return;
  writeBytes(release_, "");
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

} // namespace dizivav::e2e
