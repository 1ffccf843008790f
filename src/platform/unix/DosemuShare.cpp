#include "platform/unix/DosemuShare.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

const char *const OPEN_DIRECTORY = "dosemu2_sh";
const char *const MUTEX_DIRECTORY = "dosemu2_ex";
const std::string LOCK_PREFIX = "LCK..";
// The longest name dosemu2 makes from a key: key ".noncompat" ".XXXXXX".
constexpr std::size_t LONGEST_SUFFIX = 10 + 7;
constexpr std::size_t NAME_MAX_BYTES = 255;

int flockRetry(int fd, int operation) {
  int result;
  do
    result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// dosemu2 clears lock files that nobody holds: their holders died.
void clearDeadHolders(const std::string &directory) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(directory.c_str()),
                                           ::closedir);
  if (!dir)
    return;
  while (dirent *entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name.compare(0, LOCK_PREFIX.size(), LOCK_PREFIX) != 0)
      continue;
    FileDescriptor fd(::openat(::dirfd(dir.get()), name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0)
      ::unlinkat(::dirfd(dir.get()), name.c_str(), 0);
  }
}

// Every lock of the process, for the signal handler: set once it exists,
// and left alone by the handler while g_changing says it is being changed.
const std::list<DosemuShare::Hold::Lock> *volatile g_everyLock = nullptr;
volatile sig_atomic_t g_changing = 0;

// Marks a change of the list of every lock for its lifetime.
class Changing {
public:
  Changing() {
    g_changing = g_changing + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Changing() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_changing = g_changing - 1;
  }
  Changing(const Changing &) = delete;
  Changing &operator=(const Changing &) = delete;
};

// The name of a lock directory for one of the open's states.
std::string stateName(const std::string &key, const char *state) {
  return key + "." + state;
}

} // namespace

DosemuShare::Hold &DosemuShare::Hold::operator=(Hold &&other) noexcept {
  if (this != &other) {
    release();
    locks_ = std::move(other.locks_);
    other.locks_.clear();
  }
  return *this;
}

void DosemuShare::Hold::Lock::release() {
  if (held.empty())
    return;
  ::unlink(lockFile.c_str());
  lockFd.reset();
  // Fails while other holders' lock files are in it.
  ::rmdir(held.c_str());
  directoryFd.reset();
  ::rmdir(directory.c_str());
  held.clear();
}

void DosemuShare::letGoAtSignal() {
  const Hold::Locks *locks = g_everyLock;
  if (!locks || g_changing)
    return;
  for (auto lock = locks->rbegin(); lock != locks->rend(); ++lock) {
    ::unlink(lock->lockFile.c_str());
    ::rmdir(lock->held.c_str());
    ::rmdir(lock->directory.c_str());
  }
}

namespace {

// exit() ends the program on every failure, past every destructor.
void letGoAtExit() {
  Changing changing;
  DosemuShare::Hold::Locks &locks = DosemuShare::Hold::everyLock();
  for (auto lock = locks.rbegin(); lock != locks.rend(); ++lock)
    lock->release();
}

} // namespace

DosemuShare::Hold::Locks &DosemuShare::Hold::everyLock() {
  // Never destroyed, so that a hold that outlives the exit handler still
  // finds its locks, let go of by then.
  static Locks *const locks = [] {
    auto *made = new Locks;
    g_everyLock = made;
    std::atexit(letGoAtExit);
    return made;
  }();
  return *locks;
}

void DosemuShare::Hold::add(Lock lock) {
  Locks &all = everyLock();
  Changing changing;
  locks_.push_back(all.insert(all.end(), std::move(lock)));
}

void DosemuShare::Hold::release() {
  // Newest first: the marker goes before the states it stands for, as
  // dosemu2 closes them.
  Locks &all = everyLock();
  Changing changing;
  for (auto lock = locks_.rbegin(); lock != locks_.rend(); ++lock) {
    (*lock)->release();
    all.erase(*lock);
  }
  locks_.clear();
}

std::string DosemuShare::userRoot() {
  return "/tmp/dosemu2_" + std::to_string(::getuid());
}

DosemuShare::DosemuShare(std::string root) : root_(std::move(root)) {}

bool DosemuShare::active() const {
  // Never a folder someone else made, nor one reached through a link.
  struct stat st;
  return ::lstat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

std::string DosemuShare::keyOf(std::string_view hostPath) {
  std::string key(hostPath);
  for (char &c : key)
    if (c == '/')
      c = '\\';
  return key;
}

bool DosemuShare::outOfReach(const std::string &key) const {
  return key.size() + LONGEST_SUFFIX > NAME_MAX_BYTES || !active();
}

int DosemuShare::take(const char *directory, const std::string &name,
                      bool exclusive, Hold::Lock &lock) const {
  std::string parent = root_ + "/" + directory;
  std::string held = parent + "/" + name;
  std::string made = root_ + "/" + name + ".XXXXXX";
  if (!::mkdtemp(made.data()))
    return errno;
  int error = 0;
  std::string lockName = LOCK_PREFIX + std::to_string(::getpid()) + "_XXXXXX";
  std::string madeLock = made + "/" + lockName;
  FileDescriptor lockFd;
  if (::chmod(made.c_str(), S_IRWXU | S_IRWXG) != 0)
    error = errno;
  if (!error) {
    lockFd.reset(::mkostemp(madeLock.data(), O_CLOEXEC));
    if (!lockFd)
      error = errno;
  }
  // Locked before anyone can see it.
  if (!error && flockRetry(lockFd.get(), LOCK_EX) != 0)
    error = errno;
  if (error) {
    if (lockFd)
      ::unlink(madeLock.c_str());
    ::rmdir(made.c_str());
    return error;
  }
  std::string lockFile = held + "/" + madeLock.substr(madeLock.rfind('/') + 1);
  // The held directory is never made empty: the whole new one is renamed
  // into place, or only its lock file where the directory is there.
  bool joined = false;
  for (;;) {
    if (::rename(made.c_str(), held.c_str()) == 0)
      break;
    if (errno == ENOENT) { // no parent, or it went meanwhile
      if (::mkdir(parent.c_str(), 0775) != 0 && errno != EEXIST) {
        error = errno;
        break;
      }
      continue;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      error = errno;
      break;
    }
    if (::rename(madeLock.c_str(), lockFile.c_str()) == 0) {
      ::rmdir(made.c_str());
      joined = true;
      break;
    }
    if (errno != ENOENT) {
      error = errno;
      break;
    }
  }
  if (error) {
    ::unlink(madeLock.c_str());
    ::rmdir(made.c_str());
    ::rmdir(parent.c_str());
    return error;
  }
  // Ours keeps the directory from going from here on; one just made holds
  // only ours.
  if (joined)
    clearDeadHolders(held);
  FileDescriptor directoryFd(
      ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd)
    error = errno;
  else if (flockRetry(directoryFd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0)
    error = errno;
  if (error) {
    directoryFd.reset();
    ::unlink(lockFile.c_str());
    ::rmdir(held.c_str());
    ::rmdir(parent.c_str());
    return error;
  }
  lock.directory = std::move(parent);
  lock.held = std::move(held);
  lock.lockFile = std::move(lockFile);
  lock.lockFd = std::move(lockFd);
  lock.directoryFd = std::move(directoryFd);
  return 0;
}

int DosemuShare::held(const std::string &name) const {
  // Asked under the file's mutex, which every taker holds: a directory that
  // is not there has no holder, and one whose flock is free only dead ones.
  // So no lock file of ours is needed to ask, as dosemu2 makes one.
  std::string parent = root_ + "/" + OPEN_DIRECTORY;
  std::string path = parent + "/" + name;
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT ? 0 : errno;
  if (flockRetry(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
  // What the dead left goes, as dosemu2 clears it when it asks.
  clearDeadHolders(path);
  ::rmdir(path.c_str());
  ::rmdir(parent.c_str());
  return 0;
}

int DosemuShare::hold(const std::string &name, Hold &hold) const {
  Hold::Lock lock;
  if (int error = take(OPEN_DIRECTORY, name, false, lock))
    return error;
  hold.add(std::move(lock));
  return 0;
}

int DosemuShare::open(std::string_view hostPath, Access access, Share share,
                      Hold &hold) {
  hold.release();
  std::string key = keyOf(hostPath);
  if (outOfReach(key))
    return 0;
  Hold mutex;
  {
    Hold::Lock lock;
    if (int error = take(MUTEX_DIRECTORY, key, true, lock))
      return error;
    mutex.add(std::move(lock));
  }
  bool reads = access != Access::Write;
  bool writes = access != Access::Read;
  bool compatibility = share == Share::Compatibility;
  bool denyRead = share == Share::DenyAll || share == Share::DenyRead;
  bool denyWrite = share == Share::DenyAll || share == Share::DenyWrite;

  // Each test answers 0 (nobody holds the state), EWOULDBLOCK or an errno;
  // the first that is not 0 decides.
  int error = 0;
  auto isHeld = [&](const char *state) {
    if (!error)
      error = held(stateName(key, state));
    return error == EWOULDBLOCK;
  };
  auto isFree = [&](const char *state) {
    int answer = held(stateName(key, state));
    if (answer != 0 && answer != EWOULDBLOCK && !error)
      error = answer;
    return answer == 0;
  };
  bool refused;
  if (compatibility) {
    refused = isHeld("noncompat");
  } else {
    refused = isHeld("compat") || (reads && isHeld("denyR")) ||
              (writes && isHeld("denyW")) || (denyRead && isHeld("R")) ||
              (denyWrite && isHeld("W"));
  }
  if (error && error != EWOULDBLOCK)
    return error;
  error = 0;
  if (refused) {
    // DOS 7 lets through a read-only open that DOS 6.22 refused; it holds
    // none of the open's states.
    bool excepted =
        !writes &&
        (compatibility ? isFree("denyR") && isFree("W")
                       : !denyRead && !isFree("compat") && isFree("W"));
    if (error)
      return error;
    if (!excepted)
      return EWOULDBLOCK;
    error = this->hold(key, hold);
    if (error)
      hold.release();
    return error;
  }
  error =
      this->hold(stateName(key, compatibility ? "compat" : "noncompat"), hold);
  if (!error && reads)
    error = this->hold(stateName(key, "R"), hold);
  if (!error && writes)
    error = this->hold(stateName(key, "W"), hold);
  if (!error && denyRead)
    error = this->hold(stateName(key, "denyR"), hold);
  if (!error && denyWrite)
    error = this->hold(stateName(key, "denyW"), hold);
  if (!error)
    error = this->hold(key, hold);
  if (error)
    hold.release();
  return error;
}

int DosemuShare::lockIfUnopened(std::string_view hostPath, Hold &mutex) {
  std::string key = keyOf(hostPath);
  if (outOfReach(key))
    return 0;
  Hold::Lock lock;
  if (int error = take(MUTEX_DIRECTORY, key, true, lock))
    return error;
  mutex.add(std::move(lock));
  int error = held(key);
  if (error)
    mutex.release();
  return error;
}

} // namespace dizivav
