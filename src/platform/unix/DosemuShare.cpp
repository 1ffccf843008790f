#include "platform/unix/DosemuShare.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

// The two folders of the file share modes, by the index parent() takes.
constexpr int OPEN_DIRECTORY = 0;
constexpr int MUTEX_DIRECTORY = 1;
const char *const PARENT_NAMES[] = {"dosemu2_sh", "dosemu2_ex"};
const std::string LOCK_PREFIX = "LCK..";
// The longest name dosemu2 makes from a key: key ".noncompat" ".XXXXXX".
constexpr std::size_t LONGEST_SUFFIX = 10 + 7;
constexpr std::size_t NAME_MAX_BYTES = 255;
constexpr int RENAME_ATTEMPTS = 100;

// Where dosemu2's folder is no business of its own (the root of the names
// below): what the layout check reports as not this revision's.
const char *const DOSEMU2_FOLDERS[] = {"dosemu2_sh", "dosemu2_ex",
                                       "dosemu2_shm", "dosemu2_shmex",
                                       "dosemu2_shmsh"};
// Folders dosemu2 names after its DPMI shared memory's, "dosemu2_pshm_"
// and a random tail: that folder, and "dosemu2_shmsh_" and its name.
bool isSharedMemoryFolder(std::string_view name);

int flockRetry(int fd, int operation) {
  int result;
  do
    result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// A directory in the one open on at, never through a link.
int openDirectoryAt(int at, const std::string &name) {
  int fd;
  do
    fd = ::openat(at, name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The answer for a name that a link or a file holds where dosemu2 keeps a
// directory.
int directoryError(int error) {
  return error == ELOOP || error == ENOTDIR ? DosemuShare::LAYOUT_UNKNOWN
                                            : error;
}

// Six letters or digits, as mkdtemp(3) and mkstemp(3) draw them. The names
// are made in a folder nobody else may write to, so a guessable one costs
// only a retry.
std::string randomTail() {
  static std::uint64_t state = 0;
  if (state == 0)
    state = static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(::getpid()) << 32) ^ 1;
  static const char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string tail(6, 'X');
  for (char &c : tail) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = LETTERS[state % 62];
  }
  return tail;
}

bool isTail(std::string_view name, std::size_t at) {
  if (name.size() != at + 6)
    return false;
  for (std::size_t i = at; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

bool isSharedMemoryFolder(std::string_view name) {
  constexpr std::string_view MEMORY = "dosemu2_pshm_";
  constexpr std::string_view ITS_LOCKS = "dosemu2_shmsh_";
  if (name.substr(0, ITS_LOCKS.size()) == ITS_LOCKS)
    name.remove_prefix(ITS_LOCKS.size());
  return name.substr(0, MEMORY.size()) == MEMORY && isTail(name, MEMORY.size());
}

// "<name>.XXXXXX": a lock directory being made, before it is renamed into
// place.
bool isBeingMade(std::string_view name) {
  return name.size() > 7 && name[name.size() - 7] == '.' &&
         isTail(name, name.size() - 6);
}

// Whether an entry is a directory, from its type or a look at it.
bool isDirectoryEntry(int at, const dirent64 *entry) {
  if (entry->d_type != DT_UNKNOWN)
    return entry->d_type == DT_DIR;
  struct stat st;
  return ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

bool isDotEntry(const char *name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads the directory open on fd (which stays open) entry by entry, from
// its start: false once action says to stop. Read on fd itself, as nothing
// else reads these descriptors: no second descriptor to open, look at and
// close for each reading.
template <class Action> bool forEachEntry(int fd, Action action) {
  if (::lseek(fd, 0, SEEK_SET) != 0)
    return true;
  alignas(dirent64) char buffer[4096];
  for (;;) {
    ssize_t got;
    do
      got = ::getdents64(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
      return true;
    for (ssize_t at = 0; at < got;) {
      const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
      at += entry->d_reclen;
      if (!isDotEntry(entry->d_name) && !action(fd, entry))
        return false;
    }
  }
}

// What dosemu2 does wherever it takes or tests a directory: deletes every
// lock file in it that it can lock, as their holders died. Spares ours. The
// number of lock files others hold, or -1 when something other than lock
// files is in the directory.
int clearDeadHolders(int directoryFd, const std::string &ours = {}) {
  int live = 0;
  bool stranger = false;
  forEachEntry(directoryFd, [&](int at, const dirent64 *entry) {
    std::string name = entry->d_name;
    if (name.compare(0, LOCK_PREFIX.size(), LOCK_PREFIX) != 0) {
      stranger = true;
      return true;
    }
    if (name == ours)
      return true;
    FileDescriptor fd(::openat(at, name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd && flockRetry(fd.get(), LOCK_SH | LOCK_NB) == 0)
      ::unlinkat(at, name.c_str(), 0);
    else if (fd)
      ++live;
    return true;
  });
  return stranger ? -1 : live;
}

// A lock directory that a run left while it made it ("<name>.XXXXXX", not
// yet renamed into place): removed once each of its lock files belongs to
// a process that is gone and nobody holds it. One without a lock file is
// left: its maker may be between making it and its lock file.
void clearLeftover(int rootFd, const std::string &name) {
  FileDescriptor fd(openDirectoryAt(rootFd, name));
  if (!fd)
    return;
  bool keep = false;
  std::vector<std::string> lockFiles;
  forEachEntry(fd.get(), [&](int, const dirent64 *entry) {
    std::string lock = entry->d_name;
    if (lock.compare(0, LOCK_PREFIX.size(), LOCK_PREFIX) != 0) {
      keep = true;
      return false;
    }
    pid_t pid =
        static_cast<pid_t>(std::atol(lock.c_str() + LOCK_PREFIX.size()));
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) {
      keep = true;
      return false;
    }
    lockFiles.push_back(lock);
    return true;
  });
  if (keep || lockFiles.empty())
    return;
  for (const std::string &lock : lockFiles) {
    FileDescriptor lockFd(
        ::openat(fd.get(), lock.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lockFd || flockRetry(lockFd.get(), LOCK_SH | LOCK_NB) != 0)
      return;
    ::unlinkat(fd.get(), lock.c_str(), 0);
  }
  ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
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

// Async-signal-safe: what the release of one lock removes.
void removeLock(const DosemuShare::Hold::Lock &lock) {
  ::unlinkat(lock.directoryFd.get(), lock.lockName.c_str(), 0);
  // Fails while other holders' lock files are in it.
  ::unlinkat(lock.parent->get(), lock.name.c_str(), AT_REMOVEDIR);
  ::unlinkat(lock.root->get(), lock.parentName.c_str(), AT_REMOVEDIR);
}

} // namespace

DosemuShare::Hold::~Hold() {
  if (auto parked = parkIn_.lock(); parked && !locks_.empty()) {
    parked->hold.release();
    parked->key = key_;
    parked->hold.locks_ = std::move(locks_);
    locks_.clear();
    return;
  }
  release();
}

DosemuShare::Hold &DosemuShare::Hold::operator=(Hold &&other) noexcept {
  if (this != &other) {
    release();
    locks_ = std::move(other.locks_);
    other.locks_.clear();
    parkIn_ = std::move(other.parkIn_);
    key_ = std::move(other.key_);
  }
  return *this;
}

void DosemuShare::Hold::Lock::release() {
  if (!directoryFd)
    return;
  ::unlinkat(directoryFd.get(), lockName.c_str(), 0);
  lockFd.reset();
  ::unlinkat(parent->get(), name.c_str(), AT_REMOVEDIR);
  directoryFd.reset();
  // dosemu2_sh and dosemu2_ex stay until the program ends: made and removed
  // at every open, they cost each open two more changes of the folder.
}

namespace {

// The folders this process used, removed at its end once empty, as
// dosemu2 removes them when it lets go of their last directory. Changed
// only where Changing says so.
using UsedParents =
    std::vector<std::pair<std::shared_ptr<const FileDescriptor>, const char *>>;
UsedParents &usedParents() {
  static auto *const used = new UsedParents;
  return *used;
}
const UsedParents *volatile g_usedParents = nullptr;

} // namespace

void DosemuShare::letGoOfEveryLockAtSignal() {
  const Hold::Locks *locks = g_everyLock;
  if (!locks || g_changing)
    return;
  for (auto lock = locks->rbegin(); lock != locks->rend(); ++lock)
    if (lock->directoryFd)
      removeLock(*lock);
  if (const UsedParents *used = g_usedParents)
    for (const auto &[root, name] : *used)
      ::unlinkat(root->get(), name, AT_REMOVEDIR);
}

namespace {

// exit() ends the program on every failure, past every destructor.
void letGoAtExit() {
  Changing changing;
  DosemuShare::Hold::Locks &locks = DosemuShare::Hold::everyLock();
  for (auto lock = locks.rbegin(); lock != locks.rend(); ++lock)
    lock->release();
  for (const auto &[root, name] : usedParents())
    ::unlinkat(root->get(), name, AT_REMOVEDIR);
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

DosemuShare::DosemuShare(std::string root)
    : root_(std::move(root)), pid_(std::to_string(::getpid())) {}

int DosemuShare::reopenRoot() {
  openDirectoryAbsent_ = false;
  parents_[MUTEX_DIRECTORY].reset();
  parents_[OPEN_DIRECTORY].reset();
  rootFd_.reset();
  FileDescriptor fd(openDirectoryAt(AT_FDCWD, root_));
  if (!fd)
    return errno;
  // Never a folder someone else made, nor one others may change.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0)
    return errno;
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return EPERM;
  rootFd_ = std::make_shared<const FileDescriptor>(std::move(fd));
  return 0;
}

bool DosemuShare::active() {
  if (refused_)
    return false;
  if (rootFd_)
    return true;
  if (::faccessat(AT_FDCWD, root_.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  // Met for the first time during the run: checked as at its start.
  std::string problem = checkLayout();
  if (!problem.empty())
    say(problem);
  return !refused_ && rootFd_;
}

std::string DosemuShare::keyOf(std::string_view hostPath) {
  std::string key(hostPath);
  for (char &c : key)
    if (c == '/')
      c = '\\';
  return key;
}

bool DosemuShare::outOfReach(const std::string &key) {
  // dosemu2 gives a host name that starts with a dot (the tool's hidden
  // replacements) no DOS name: no DOS program can open it.
  std::size_t last = key.rfind('\\');
  bool hidden = last != std::string::npos && last + 1 < key.size() &&
                key[last + 1] == '.';
  return hidden || key.size() + LONGEST_SUFFIX > NAME_MAX_BYTES || !active();
}

namespace {

std::string keyLine(const std::string &root, std::string_view hostPath) {
  return "dosemu2 lock folder " + root + ": the lock directories of " +
         DosemuShare::keyOf(hostPath) +
         " are not as dosemu2 50ee2fd leaves them";
}

} // namespace

void DosemuShare::freshOpenDirectory() {
  // Under the file's mutex, no state of the file can be taken but by this
  // process: the dosemu2_sh already open stays the one to look in unless it
  // was removed (which only an empty one can be), and one found absent
  // holds none of them until this process makes it.
  openDirectoryAbsent_ = false;
  struct stat st;
  if (parents_[OPEN_DIRECTORY] &&
      (::fstat(parents_[OPEN_DIRECTORY]->get(), &st) != 0 || st.st_nlink == 0))
    parents_[OPEN_DIRECTORY].reset();
}

std::shared_ptr<const FileDescriptor>
DosemuShare::parent(int which, bool create, int &error) {
  if (parents_[which])
    return parents_[which];
  if (which == OPEN_DIRECTORY && !create && openDirectoryAbsent_) {
    error = ENOENT;
    return nullptr;
  }
  const char *name = PARENT_NAMES[which];
  FileDescriptor fd;
  if (which == OPEN_DIRECTORY && openDirectoryAbsent_)
    errno = ENOENT; // made at once
  else
    fd.reset(openDirectoryAt(rootFd_->get(), name));
  if (!fd && errno == ENOENT && !create && which == OPEN_DIRECTORY)
    openDirectoryAbsent_ = true;
  // Another holder may remove it, once empty, between making and opening.
  for (int attempt = 0;
       !fd && errno == ENOENT && create && attempt < RENAME_ATTEMPTS;
       ++attempt) {
    if (::mkdirat(rootFd_->get(), name, 0775) != 0 && errno != EEXIST) {
      error = errno;
      return nullptr;
    }
    fd.reset(openDirectoryAt(rootFd_->get(), name));
  }
  if (!fd) {
    error = directoryError(errno);
    return nullptr;
  }
  parents_[which] = std::make_shared<const FileDescriptor>(std::move(fd));
  if (create) {
    Hold::everyLock(); // so that the exit handler is there
    // One entry for each folder, however often it was opened.
    struct stat st;
    if (::fstat(rootFd_->get(), &st) == 0) {
      Changing changing;
      auto &used = usedParents();
      auto same = std::find_if(used.begin(), used.end(), [&](const auto &e) {
        struct stat other;
        return e.second == PARENT_NAMES[which] &&
               ::fstat(e.first->get(), &other) == 0 &&
               other.st_dev == st.st_dev && other.st_ino == st.st_ino;
      });
      if (same != used.end())
        same->first = rootFd_;
      else
        used.emplace_back(rootFd_, PARENT_NAMES[which]);
      g_usedParents = &used;
    }
  }
  return parents_[which];
}

bool DosemuShare::folderWent(int error) {
  // Removed whole (/tmp emptied): no dosemu2 can open a file through it
  // any more, and one made anew is met as at the start.
  struct stat st;
  if (error != ENOENT || ::fstat(rootFd_->get(), &st) != 0 || st.st_nlink != 0)
    return false;
  parents_[OPEN_DIRECTORY].reset();
  parents_[MUTEX_DIRECTORY].reset();
  openDirectoryAbsent_ = false;
  rootFd_.reset();
  return true;
}

int DosemuShare::take(int which, const std::string &name, bool exclusive,
                      Hold::Lock &lock) {
  int root = rootFd_->get();
  // Made beside the folders, with its lock file locked before anyone can
  // see it.
  std::string made;
  int attempts = 0;
  for (;;) {
    made = name + "." + randomTail();
    if (::mkdirat(root, made.c_str(), 0700) == 0)
      break;
    if (errno != EEXIST || ++attempts == RENAME_ATTEMPTS)
      return errno;
  }
  FileDescriptor madeFd(openDirectoryAt(root, made));
  std::string lockName = LOCK_PREFIX + pid_ + "_" + randomTail();
  FileDescriptor lockFd;
  int error = 0;
  if (!madeFd)
    error = errno;
  else
    lockFd.reset(::openat(madeFd.get(), lockName.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
  if (!error && !lockFd)
    error = errno;
  if (!error && flockRetry(lockFd.get(), LOCK_EX | LOCK_NB) != 0)
    error = errno;
  std::shared_ptr<const FileDescriptor> into;
  if (!error)
    into = parent(which, true, error);
  // The held directory is never made empty: the whole new one is renamed
  // into place, or only its lock file where the directory is there.
  FileDescriptor heldFd;
  bool joined = false;
  for (attempts = 0; !error && !heldFd; ++attempts) {
    if (attempts == RENAME_ATTEMPTS) {
      error = EBUSY;
      break;
    }
    if (::renameat(root, made.c_str(), into->get(), name.c_str()) == 0) {
      heldFd = std::move(madeFd);
      break;
    }
    if (errno == ENOENT) { // the folder went meanwhile: made anew
      parents_[which].reset();
      into = parent(which, true, error);
      continue;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      error = directoryError(errno); // ENOTDIR: no directory at the name
      break;
    }
    FileDescriptor there(openDirectoryAt(into->get(), name));
    if (!there) {
      if (errno != ENOENT) // gone meanwhile, or never a directory
        error = directoryError(errno);
      continue;
    }
    if (::renameat(madeFd.get(), lockName.c_str(), there.get(),
                   lockName.c_str()) == 0) {
      ::unlinkat(root, made.c_str(), AT_REMOVEDIR);
      heldFd = std::move(there);
      joined = true;
    } else if (errno != ENOENT) { // ENOENT: it went meanwhile
      error = errno;
    }
  }
  if (error) {
    if (madeFd)
      ::unlinkat(madeFd.get(), lockName.c_str(), 0);
    ::unlinkat(root, made.c_str(), AT_REMOVEDIR);
    if (into)
      ::unlinkat(root, PARENT_NAMES[which], AT_REMOVEDIR);
    return error;
  }
  lock.root = rootFd_;
  lock.parent = into;
  lock.parentName = PARENT_NAMES[which];
  lock.name = name;
  lock.lockName = lockName;
  lock.lockFd = std::move(lockFd);
  lock.directoryFd = std::move(heldFd);
  // Ours keeps the directory from going from here on; one just made holds
  // only ours.
  if (joined && clearDeadHolders(lock.directoryFd.get(), lockName) < 0)
    error = LAYOUT_UNKNOWN;
  else if (flockRetry(lock.directoryFd.get(),
                      (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    error = errno;
  if (error)
    lock.release();
  return error;
}

int DosemuShare::held(const std::string &name) {
  // Asked under the file's mutex, which every taker holds: a directory that
  // is not there has no holder, and one whose flock is free only dead ones.
  // So no lock file of ours is needed to ask, as dosemu2 makes one.
  int error = 0;
  std::shared_ptr<const FileDescriptor> in =
      parent(OPEN_DIRECTORY, false, error);
  if (!in)
    return error == ENOENT ? 0 : error;
  FileDescriptor fd(openDirectoryAt(in->get(), name));
  if (!fd)
    return errno == ENOENT ? 0 : directoryError(errno);
  if (flockRetry(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
  // What the dead left goes, as dosemu2 clears it when it asks. A lock file
  // that someone holds in a directory nobody holds is no holder of this
  // revision's.
  if (clearDeadHolders(fd.get()) != 0)
    return LAYOUT_UNKNOWN;
  ::unlinkat(in->get(), name.c_str(), AT_REMOVEDIR);
  return 0;
}

int DosemuShare::hold(const std::string &name, Hold &hold) {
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
  // The update after the backup's read of the same file keeps its
  // directories; anything else lets them go first.
  Hold &parked = parked_->hold;
  auto parkedLock = [&](const char *state, int which = OPEN_DIRECTORY) {
    std::string name = state ? stateName(key, state) : key;
    for (Hold::Locks::iterator lock : parked.locks_)
      if (lock->name == name && lock->parentName == PARENT_NAMES[which])
        return std::optional<Hold::Locks::iterator>(lock);
    return std::optional<Hold::Locks::iterator>();
  };
  std::optional<Hold::Locks::iterator> keptMutex, keptNoncompat, keptRead,
      keptMarker;
  if (parked_->key == key && access == Access::ReadWrite &&
      share == Share::DenyAll && parked.locks_.size() == 4) {
    keptMutex = parkedLock(nullptr, MUTEX_DIRECTORY);
    keptNoncompat = parkedLock("noncompat");
    keptRead = parkedLock("R");
    keptMarker = parkedLock(nullptr);
  }
  bool takeOver = keptMutex && keptNoncompat && keptRead && keptMarker;
  if (!takeOver)
    parked.release();
  if (outOfReach(key))
    return 0;
  if (unknown_ && !goOn_)
    return LAYOUT_UNKNOWN;
  Hold mutex;
  if (takeOver) {
    // The read's mutex directory, where its lock file stayed as a waiting
    // dosemu2's stays: taken again by its flock alone, as dosemu2's waiter
    // takes it, in place of a directory made and removed anew. The mutex
    // itself is needed again: between the read and the update any DOS
    // program may have opened the file, and the update's tests and takes
    // are one step only under it.
    if (flockRetry((*keptMutex)->directoryFd.get(), LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      parked.release();
      return error;
    }
    mutex.locks_ = {*keptMutex};
    std::erase(parked.locks_, *keptMutex);
  } else {
    Hold::Lock lock;
    if (int error = take(MUTEX_DIRECTORY, key, true, lock))
      return folderWent(error) ? 0 : error;
    mutex.add(std::move(lock));
  }
  freshOpenDirectory();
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
  // The read state this process keeps: held by anyone else whose lock file
  // in it is held.
  auto isReadHeld = [&] {
    if (!takeOver)
      return isHeld("R");
    int others =
        clearDeadHolders((*keptRead)->directoryFd.get(), (*keptRead)->lockName);
    if (others < 0 && !error)
      error = LAYOUT_UNKNOWN;
    return others != 0;
  };
  bool refused;
  if (compatibility) {
    refused = isHeld("noncompat");
  } else {
    refused = isHeld("compat") || (reads && isHeld("denyR")) ||
              (writes && isHeld("denyW")) || (denyRead && isReadHeld()) ||
              (denyWrite && isHeld("W"));
  }
  // Refused, the kept directories go, lest two runs that each keep their
  // read keep each other's update out for good.
  if (takeOver && (refused || (error && error != EWOULDBLOCK)))
    parked.release();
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
  if (takeOver) {
    // Kept in the order they are let go of: the marker first. The read's
    // R is kept, as letting it go would be a removal more; W is not taken
    // (see deniesAll below).
    Hold added;
    error = this->hold(stateName(key, "denyR"), added);
    if (!error)
      error = this->hold(stateName(key, "denyW"), added);
    if (error) {
      parked.release();
      return error;
    }
    hold.locks_ = {*keptNoncompat, *keptRead};
    hold.locks_.insert(hold.locks_.end(), added.locks_.begin(),
                       added.locks_.end());
    hold.locks_.push_back(*keptMarker);
    added.locks_.clear();
    parked.locks_.clear();
    return 0;
  }
  // A deny-all holder's R and W decide no open, its own or dosemu2's: R is
  // asked only by an open that denies reading and W only by one that
  // denies writing, each after denyR is asked (if it reads) and denyW (if
  // it writes), and every open reads or writes, so denyR or denyW refuses
  // it first; a compatibility open stops at noncompat, and its read-only
  // exception at denyR; the sharing exception needs compat held, which
  // none holds beside noncompat. So it takes neither: two lock directories
  // fewer for each deny-all open.
  bool deniesAll = denyRead && denyWrite;
  error =
      this->hold(stateName(key, compatibility ? "compat" : "noncompat"), hold);
  if (!error && reads && !deniesAll)
    error = this->hold(stateName(key, "R"), hold);
  if (!error && writes && !deniesAll)
    error = this->hold(stateName(key, "W"), hold);
  if (!error && denyRead)
    error = this->hold(stateName(key, "denyR"), hold);
  if (!error && denyWrite)
    error = this->hold(stateName(key, "denyW"), hold);
  if (!error)
    error = this->hold(key, hold);
  if (error) {
    hold.release();
    return error;
  }
  // A read that lets others read and write may be the backup's, which the
  // update follows: its mutex directory stays with this process's lock file
  // in it, its flock let go, as a dosemu2 that waits for the mutex leaves
  // its own. dosemu2 asks no more of the mutex than its flock, and clears
  // no lock file that is held, so nothing is decided differently meanwhile.
  if (access == Access::Read && share == Share::DenyNone &&
      flockRetry(mutex.locks_.front()->directoryFd.get(), LOCK_UN) == 0) {
    hold.locks_.insert(hold.locks_.begin(), mutex.locks_.front());
    mutex.locks_.clear();
  }
  return 0;
}

int DosemuShare::lockIfUnopened(std::string_view hostPath, Hold &mutex) {
  std::string key = keyOf(hostPath);
  // The deny-all write just closed (a temporary file deleted at once) still
  // keeps every DOS program from opening the file, so none has it open: its
  // states are held on through the delete instead of the mutex.
  Hold &parked = parked_->hold;
  auto parks = [&](const char *state) {
    std::string name = state ? stateName(key, state) : key;
    return std::any_of(parked.locks_.begin(), parked.locks_.end(),
                       [&](Hold::Locks::iterator lock) {
                         return lock->name == name &&
                                lock->parentName ==
                                    PARENT_NAMES[OPEN_DIRECTORY];
                       });
  };
  struct stat st;
  if (parked_->key == key && parks("noncompat") && parks("denyR") &&
      parks("denyW") && parks(nullptr) && rootFd_ &&
      ::fstat(rootFd_->get(), &st) == 0 && st.st_nlink != 0) {
    mutex = std::move(parked);
    parked_->key.clear();
    return 0;
  }
  parked.release();
  if (outOfReach(key))
    return 0;
  if (unknown_ && !goOn_)
    return LAYOUT_UNKNOWN;
  Hold::Lock lock;
  if (int error = take(MUTEX_DIRECTORY, key, true, lock))
    return folderWent(error) ? 0 : error;
  mutex.add(std::move(lock));
  freshOpenDirectory();
  int error = held(key);
  if (error)
    mutex.release();
  return error;
}

std::string DosemuShare::checkLayout() {
  refused_ = false;
  unknown_ = false;
  struct stat st;
  if (::fstatat(AT_FDCWD, root_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return {}; // no dosemu2 has run here
  std::string folder = "dosemu2 lock folder " + root_;
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    refused_ = true;
    return folder + ": " +
           (S_ISLNK(st.st_mode) ? "a link" : "not a directory") +
           ", not the folder dosemu2 makes";
  }
  if (st.st_uid != ::geteuid()) {
    refused_ = true;
    return folder + ": belongs to user " + std::to_string(st.st_uid) +
           ", not to this one";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refused_ = true;
    return folder + ": others may write to it";
  }
  if (!rootFd_ && reopenRoot() != 0)
    return {}; // gone meanwhile
  int root = rootFd_->get();
  std::vector<std::string> unexpected;
  auto expect = [&](bool known, const std::string &what) {
    if (!known && unexpected.size() < 3)
      unexpected.push_back(what);
  };
  std::vector<std::string> leftovers;
  forEachEntry(root, [&](int at, const dirent64 *entry) {
    std::string_view name = entry->d_name;
    bool known = isBeingMade(name);
    for (const char *folderName : DOSEMU2_FOLDERS)
      known = known || name == folderName;
    known = known || isSharedMemoryFolder(name);
    expect(known && isDirectoryEntry(at, entry),
           std::string(name) + (known ? " (not a directory)" : ""));
    if (known && isBeingMade(name))
      leftovers.emplace_back(name);
    return true;
  });
  for (const char *parentName : PARENT_NAMES) {
    FileDescriptor fd(openDirectoryAt(root, parentName));
    if (!fd) {
      if (errno != ENOENT && errno != ENOTDIR) // ENOTDIR: said above
        expect(false, std::string(parentName) + " (not a directory)");
      continue;
    }
    forEachEntry(fd.get(), [&](int at, const dirent64 *entry) {
      expect(isDirectoryEntry(at, entry), std::string(parentName) + "/" +
                                              entry->d_name +
                                              " (not a directory)");
      return unexpected.size() < 3;
    });
  }
  // What runs killed while they made a lock directory left.
  for (const std::string &name : leftovers)
    clearLeftover(root, name);
  if (unexpected.empty())
    return {};
  unknown_ = true;
  std::string problem = folder + ": unexpected ";
  for (std::size_t i = 0; i < unexpected.size(); ++i)
    problem += (i ? ", " : "") + unexpected[i];
  return problem + "; not the layout of dosemu2 50ee2fd";
}

std::vector<std::string>
DosemuShare::foldersOutOfReach(const std::string &parent) {
  std::vector<std::string> folders;
  FileDescriptor fd(openDirectoryAt(AT_FDCWD, parent));
  if (!fd)
    return folders;
  std::string own = "dosemu2_" + std::to_string(::getuid());
  forEachEntry(fd.get(), [&](int, const dirent64 *entry) {
    std::string_view name = entry->d_name;
    const std::string_view prefix = "dosemu2_";
    if (name.substr(0, prefix.size()) != prefix || name == own)
      return true;
    // dosemu2_<uid> or, for a setuid dosemu2, dosemu2_<uid>_<suid>.
    std::string_view rest = name.substr(prefix.size());
    std::size_t digits = 0, separators = 0;
    for (char c : rest)
      if (c >= '0' && c <= '9')
        ++digits;
      else if (c == '_' && digits > 0 && separators == 0)
        ++separators;
      else
        return true;
    if (digits > 0 && rest.back() != '_')
      folders.push_back(parent + "/" + std::string(name));
    return true;
  });
  return folders;
}

std::string DosemuShare::checkBeforeRun(bool goOnRegardless,
                                        std::vector<std::string> &notes) {
  goOn_ = goOnRegardless;
  for (const std::string &folder : foldersOutOfReach())
    notes.push_back("dosemu2 lock folder " + folder +
                    " is another user's or a setuid dosemu2's: DOS programs "
                    "under that dosemu2 and this run do not see each other's "
                    "share modes");
  return checkLayout();
}

void DosemuShare::sayOnce(int error, const std::string &hostPath) {
  // Once for each file: a failed open may be tried again.
  if (error == LAYOUT_UNKNOWN && !unknown_ && said_.insert(hostPath).second)
    say(keyLine(root_, hostPath));
}

int DosemuShare::open(int, const std::string &hostPath, Access access,
                      Share share, Holds &holds) {
  auto made = std::make_unique<Hold>();
  int error = open(hostPath, access, share, *made);
  sayOnce(error, hostPath);
  if (error || made->empty())
    return error;
  if ((access == Access::Read && share == Share::DenyNone) ||
      (access == Access::Write && share == Share::DenyAll)) {
    made->parkIn_ = parked_;
    made->key_ = keyOf(hostPath);
  }
  holds.push_back(std::move(made));
  return 0;
}

int DosemuShare::keepUnopened(int, const std::string &hostPath, Holds &kept) {
  auto mutex = std::make_unique<Hold>();
  int error = lockIfUnopened(hostPath, *mutex);
  sayOnce(error, hostPath);
  if (!error && !mutex->empty())
    kept.push_back(std::move(mutex));
  return error;
}

} // namespace dizivav
