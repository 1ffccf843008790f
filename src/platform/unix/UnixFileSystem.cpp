#include "platform/unix/UnixFileSystem.h"

#include "platform/DosName.h"
#include "platform/unix/MessageOutput.h"
#include "platform/unix/SignalCleanup.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

constexpr char CTRL_Z = 26;
constexpr std::size_t STREAM_BUFFER_SIZE = 4096;
constexpr std::size_t TEXT_CHUNK = 4096; // caller bytes translated at a time
constexpr int MAX_TEMPORARY = 99999;     // "TMP99999.$$$" still is 8.3

int openRetry(const std::string &path, int flags, mode_t mode = 0666) {
  int fd;
  do
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int flockRetry(int fd, int operation) {
  int result;
  do
    result = ::flock(fd, operation | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result;
}

ssize_t readRetry(int fd, void *buffer, std::size_t size) {
  ssize_t n;
  do
    n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

bool ownerMayWrite(const struct stat &st) {
  return (st.st_mode & S_IWUSR) != 0;
}

int fsyncRetry(int fd) {
  int result;
  do
    result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  return result;
}

// Hands a directory's entries to stable storage: 0 or an errno value.
int syncDirectory(const std::string &directory) {
  int fd = openRetry(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return errno;
  int error = fsyncRetry(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// A hidden name beside a file's: ".NAME" + suffix.
std::string besideName(const HostFile &file, std::string_view suffix) {
  HostFile beside = file;
  beside.name = "." + file.name + std::string(suffix);
  return beside.path();
}

constexpr int MAX_REPLACEMENT = 99;

} // namespace

UnixFileSystem::UnixFileSystem(DriveMap drives, Location current)
    : paths_(std::move(drives), std::move(current)) {}

UnixFileSystem::UnixFileSystem(Startup startup)
    : UnixFileSystem(std::move(startup.drives), std::move(startup.current)) {}

UnixFileSystem::~UnixFileSystem() {
  for (auto &[fd, d] : descriptors_)
    ::close(fd);
}

int UnixFileSystem::fail(int error, IoDirection direction) {
  lastError_ = dosErrorFromErrno(error, direction);
  return -1;
}

UnixFileSystem::Descriptor *UnixFileSystem::descriptor(int fd) {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : &it->second;
}

UnixFileSystem::Stream *UnixFileSystem::stream(int handle) {
  auto it = streams_.find(handle);
  return it == streams_.end() ? nullptr : &it->second;
}

// --- Names ----------------------------------------------------------------

bool UnixFileSystem::exists(std::string_view path) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (!error && !file.exists)
    error = ENOENT;
  struct stat st;
  if (!error && ::stat(file.path().c_str(), &st) != 0)
    error = errno;
  if (error) {
    fail(error);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(ENOENT);
    return false;
  }
  return true;
}

std::string UnixFileSystem::currentDirectory() {
  return paths_.current().dosPath();
}

int UnixFileSystem::remove(std::string_view path) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (error)
    return fail(error);
  if (!file.exists)
    return fail(ENOENT);
  std::string host = file.path();
  struct stat st;
  if (::stat(host.c_str(), &st) != 0)
    return fail(errno);
  if (!S_ISREG(st.st_mode) || !ownerMayWrite(st))
    return fail(EACCES); // a directory, or the DOS read-only attribute
  // DOS refuses to delete a file another process has open: so does a file
  // another open holds locked.
  int probe = openRetry(host, O_RDONLY | O_NONBLOCK);
  if (probe >= 0 && flockRetry(probe, LOCK_EX) != 0) {
    int lockError = errno;
    ::close(probe);
    return fail(lockError);
  }
  int result;
  int unlinkError;
  {
    // Forgotten first: a signal must never unlink a name that another run
    // may have taken since.
    SignalCleanup::Blocked blocked;
    bool temporary = SignalCleanup::forgetTemporary(host);
    result = ::unlink(host.c_str());
    unlinkError = errno;
    if (result != 0 && temporary)
      SignalCleanup::rememberTemporary(host);
  }
  if (probe >= 0)
    ::close(probe);
  return result == 0 ? 0 : fail(unlinkError);
}

// --- Opening --------------------------------------------------------------

int UnixFileSystem::finishOpen(int fd, int lock, FileMode mode, bool truncate) {
  int error = 0;
  if (flockRetry(fd, lock) != 0)
    error = errno; // EWOULDBLOCK: another open holds the file
  else if (truncate && ::ftruncate(fd, 0) != 0)
    error = errno;
  if (error) {
    ::close(fd);
    return fail(error);
  }
  descriptors_[fd] = Descriptor{mode, false, 0};
  return fd;
}

int UnixFileSystem::openPath(std::string_view path,
                             const OpenRequest &request) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (error)
    return fail(error);
  bool create = (request.flags & O_CREAT) != 0;
  if (!file.exists && !create)
    return fail(ENOENT);
  // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
  int fd = openRetry(file.path(), request.flags | O_NONBLOCK);
  if (fd < 0)
    return fail(errno);
  struct stat st;
  error = ::fstat(fd, &st) != 0 ? errno : 0;
  bool writes = (request.flags & O_ACCMODE) != O_RDONLY;
  if (!error && !S_ISREG(st.st_mode))
    error = EACCES;
  else if (!error && writes && file.exists && !ownerMayWrite(st))
    error = EACCES; // read-only, also for root
  if (!error && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error) {
    ::close(fd);
    return fail(error);
  }
  return finishOpen(fd, request.lock, request.mode, request.truncate);
}

int UnixFileSystem::openExclusiveUpdate(std::string_view path) {
  return openPath(path, {O_RDWR, LOCK_EX, FileMode::Binary, false});
}

int UnixFileSystem::openSharedRead(std::string_view path) {
  return openPath(path, {O_RDONLY, LOCK_SH, FileMode::Text, false});
}

int UnixFileSystem::openExclusiveOutput(std::string_view path) {
  // Created without O_TRUNC: emptied only once the lock is held.
  return openPath(path, {O_WRONLY | O_CREAT, LOCK_EX, FileMode::Text, true});
}

int UnixFileSystem::openExclusiveHold(std::string_view path) {
  return openPath(path, {O_WRONLY, LOCK_EX, FileMode::Binary, false});
}

int UnixFileSystem::createReplacement(std::string_view path, int modelFd) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (error)
    return fail(error);
  struct stat model;
  if (!descriptor(modelFd))
    return fail(EBADF);
  if (::fstat(modelFd, &model) != 0)
    return fail(errno);
  // The copy of a private file must not be readable by more people.
  mode_t bits = model.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  for (int n = 1; n <= MAX_REPLACEMENT; ++n) {
    std::string host =
        besideName(file, n == 1 ? ".new" : ".new" + std::to_string(n));
    SignalCleanup::Blocked blocked;
    int fd = openRetry(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, bits);
    if (fd < 0) {
      if (errno == EEXIST)
        continue; // a leftover of a run that was killed
      return fail(errno);
    }
    // The umask may have taken bits away; the copy gets the model's own.
    if (::fchmod(fd, bits) != 0) {
      int chmodError = errno;
      ::unlink(host.c_str());
      ::close(fd);
      return fail(chmodError);
    }
    SignalCleanup::rememberTemporary(host);
    descriptors_[fd] = Descriptor{FileMode::Binary, false, 0};
    replacements_[fd] = {host, file.path(), file.directory};
    return fd;
  }
  return fail(EEXIST);
}

int UnixFileSystem::commitReplacement(int fd) {
  auto it = replacements_.find(fd);
  if (it == replacements_.end())
    return fail(EBADF);
  Replacement r = it->second;
  replacements_.erase(it);
  descriptors_.erase(fd);
  // A deferred write error shows at close; the replacement then is no copy.
  int error = ::close(fd) != 0 && errno != EINTR ? errno : 0;
  {
    SignalCleanup::Blocked blocked;
    SignalCleanup::forgetTemporary(r.hostPath);
    if (!error && ::rename(r.hostPath.c_str(), r.target.c_str()) != 0)
      error = errno;
    if (error)
      ::unlink(r.hostPath.c_str());
  }
  if (!error)
    error = syncDirectory(r.directory);
  return error ? fail(error, IoDirection::Write) : 0;
}

int UnixFileSystem::discardReplacement(int fd) {
  auto it = replacements_.find(fd);
  if (it == replacements_.end())
    return fail(EBADF);
  std::string host = it->second.hostPath;
  replacements_.erase(it);
  descriptors_.erase(fd);
  ::close(fd);
  SignalCleanup::Blocked blocked;
  if (::unlink(host.c_str()) != 0) {
    int error = errno;
    return fail(error); // still remembered: a signal tries once more
  }
  SignalCleanup::forgetTemporary(host);
  return 0;
}

int UnixFileSystem::markPath(std::string_view path, std::string &mark,
                             std::string &directory) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (error)
    return error;
  mark = besideName(file, ".unfinished");
  directory = file.directory;
  return 0;
}

int UnixFileSystem::placeMark(std::string_view path,
                              std::string_view backupPath) {
  std::string mark, directory;
  int error = markPath(path, mark, directory);
  if (error)
    return fail(error);
  // Says, to whoever finds it, what it keeps.
  std::string line = std::string(backupPath) + " holds " + std::string(path) +
                     " as it was before the unfinished run\n";
  int fd = openRetry(mark, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return fail(errno, IoDirection::Write);
  if (!writeAll(fd, line.data(), line.size()) || fsyncRetry(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && !error && errno != EINTR)
    error = errno;
  if (!error)
    error = syncDirectory(directory);
  if (error)
    return fail(error, IoDirection::Write);
  SignalCleanup::recordsChanging(backupPath, path);
  return 0;
}

int UnixFileSystem::findMark(std::string_view path) {
  std::string mark, directory;
  int error = markPath(path, mark, directory);
  if (error)
    return fail(error);
  struct stat st;
  if (::lstat(mark.c_str(), &st) == 0)
    return 1;
  return errno == ENOENT ? 0 : fail(errno);
}

int UnixFileSystem::removeMark(std::string_view path) {
  std::string mark, directory;
  int error = markPath(path, mark, directory);
  if (error)
    return fail(error);
  if (::unlink(mark.c_str()) != 0 && errno != ENOENT)
    return fail(errno, IoDirection::Write);
  SignalCleanup::recordsSettled();
  error = syncDirectory(directory);
  return error ? fail(error, IoDirection::Write) : 0;
}

int UnixFileSystem::createTemporary(std::string &name) {
  for (int n = 1; n <= MAX_TEMPORARY; ++n) {
    std::string candidate = "TMP" + std::to_string(n) + ".$$$";
    HostFile file;
    int error = paths_.resolveFile(candidate, file);
    if (error)
      return fail(error);
    if (file.exists)
      continue; // also as tmp1.$$$
    // A signal between making the file and remembering it would leave it.
    SignalCleanup::Blocked blocked;
    int fd = openRetry(file.path(), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return fail(errno);
    }
    if (flockRetry(fd, LOCK_EX) != 0) { // someone opened it meanwhile
      int lockError = errno;
      ::unlink(file.path().c_str());
      ::close(fd);
      return fail(lockError);
    }
    SignalCleanup::rememberTemporary(file.path());
    descriptors_[fd] = Descriptor{FileMode::Text, false, 0};
    name = candidate;
    return fd;
  }
  return fail(EEXIST);
}

void UnixFileSystem::setMode(int fd, FileMode mode) {
  if (Descriptor *d = descriptor(fd))
    d->mode = mode;
}

// --- Descriptors ----------------------------------------------------------

void UnixFileSystem::settlePosition(int fd, Descriptor &d) {
  if (d.position < 0)
    return;
  ::lseek(fd, static_cast<off_t>(d.position), SEEK_SET);
  d.position = -1;
}

void UnixFileSystem::giveBackReadAhead(int fd, Descriptor &d) {
  settlePosition(fd, d);
  if (!d.stream)
    return;
  Stream &s = streams_[d.stream];
  if (s.length > s.position)
    ::lseek(fd, -static_cast<off_t>(s.length - s.position), SEEK_CUR);
  s.position = s.length = 0;
}

std::int64_t UnixFileSystem::fileLength(int fd) {
  if (!descriptor(fd))
    return fail(EBADF);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return fail(errno);
  return st.st_size;
}

std::int64_t UnixFileSystem::seek(int fd, std::int64_t offset) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(EBADF);
  if (offset < 0)
    return fail(EINVAL);
  d->endOfText = false;
  if (d->mode == FileMode::Binary && !d->stream) {
    d->position = offset;
    return offset;
  }
  d->position = -1;
  if (d->stream) {
    Stream &s = streams_[d->stream];
    s.position = s.length = 0; // an absolute seek: the read-ahead is moot
  }
  off_t result = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  if (result < 0)
    return fail(errno);
  return result;
}

long UnixFileSystem::read(int fd, void *buffer, std::size_t size) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(EBADF);
  if (d->mode == FileMode::Binary && !d->stream && d->position >= 0) {
    ssize_t n;
    do
      n = ::pread(fd, buffer, size, static_cast<off_t>(d->position));
    while (n < 0 && errno == EINTR);
    if (n < 0)
      return fail(errno, IoDirection::Read);
    d->position += n;
    return static_cast<long>(n);
  }
  giveBackReadAhead(fd, *d);
  if (size == 0)
    return 0;
  if (d->mode == FileMode::Binary) {
    ssize_t n = readRetry(fd, buffer, size);
    return n < 0 ? fail(errno, IoDirection::Read) : static_cast<long>(n);
  }
  char *bytes = static_cast<char *>(buffer);
  while (!d->endOfText) {
    ssize_t n = readRetry(fd, bytes, size);
    if (n < 0)
      return fail(errno, IoDirection::Read);
    if (n == 0)
      return 0;
    std::size_t kept = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == '\r')
        continue;
      if (bytes[i] == CTRL_Z) {
        d->endOfText = true;
        break;
      }
      bytes[kept++] = bytes[i];
    }
    if (kept > 0)
      return static_cast<long>(kept);
    // Nothing but carriage returns: 0 would look like the end, read on.
  }
  return 0;
}

long UnixFileSystem::writeTranslated(int fd, const char *data,
                                     std::size_t size) {
  std::string chunk;
  chunk.reserve(2 * std::min(size, TEXT_CHUNK));
  for (std::size_t start = 0; start < size; start += TEXT_CHUNK) {
    chunk.clear();
    std::size_t end = std::min(size, start + TEXT_CHUNK);
    for (std::size_t i = start; i < end; ++i) {
      if (data[i] == '\n')
        chunk += '\r';
      chunk += data[i];
    }
    if (!writeAll(fd, chunk.data(), chunk.size()))
      return fail(errno, IoDirection::Write);
  }
  return static_cast<long>(size);
}

long UnixFileSystem::write(int fd, const void *buffer, std::size_t size) {
  // A signal waits until the data is all written: never half a record.
  SignalCleanup::Critical critical;
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(EBADF);
  const char *data = static_cast<const char *>(buffer);
  if (d->mode == FileMode::Binary && !d->stream && d->position >= 0) {
    for (std::size_t done = 0; done < size;) {
      ssize_t n = ::pwrite(fd, data + done, size - done,
                           static_cast<off_t>(d->position));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return fail(n < 0 ? errno : EIO, IoDirection::Write);
      d->position += n;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(size);
  }
  giveBackReadAhead(fd, *d);
  if (d->mode == FileMode::Text)
    return writeTranslated(fd, data, size);
  if (!writeAll(fd, data, size))
    return fail(errno, IoDirection::Write);
  return static_cast<long>(size);
}

int UnixFileSystem::sync(int fd) {
  if (!descriptor(fd))
    return fail(EBADF);
  int result;
  do
    result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : fail(errno, IoDirection::Write);
}

int UnixFileSystem::close(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(EBADF);
  if (d->stream)
    streams_[d->stream].fd = -1;
  descriptors_.erase(fd);
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR)
    return fail(errno, IoDirection::Write);
  return 0;
}

// --- Streams --------------------------------------------------------------

int UnixFileSystem::attachStream(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(EBADF);
  if (d->stream)
    return fail(EINVAL); // one stream per descriptor
  int handle = nextStream_++;
  settlePosition(fd, *d);
  Stream &s = streams_[handle];
  s.fd = fd;
  s.buffer.resize(STREAM_BUFFER_SIZE);
  d->stream = handle;
  return handle;
}

int UnixFileSystem::nextByte(Stream &s) {
  if (s.position == s.length) {
    ssize_t n = readRetry(s.fd, s.buffer.data(), s.buffer.size());
    if (n < 0) {
      fail(errno, IoDirection::Read);
      return -2;
    }
    s.position = 0;
    s.length = static_cast<std::size_t>(n);
    if (n == 0)
      return -1;
  }
  return static_cast<unsigned char>(s.buffer[s.position++]);
}

long UnixFileSystem::readLine(int handle, char *buffer, int size) {
  Stream *s = stream(handle);
  if (!s || s->fd < 0)
    return fail(EBADF);
  if (size <= 0)
    return 0;
  Descriptor &d = descriptors_[s->fd];
  int count = 0;
  while (count < size - 1 && !d.endOfText) {
    int c = nextByte(*s);
    if (c == -2)
      return -1;
    if (c == -1)
      break;
    if (c == '\r')
      continue;
    if (c == CTRL_Z) {
      d.endOfText = true;
      break;
    }
    buffer[count++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  buffer[count] = '\0';
  return count;
}

long UnixFileSystem::writeText(int handle, std::string_view text) {
  Stream *s = stream(handle);
  if (!s || s->fd < 0)
    return fail(EBADF);
  giveBackReadAhead(s->fd, descriptors_[s->fd]);
  return writeTranslated(s->fd, text.data(), text.size());
}

int UnixFileSystem::closeStream(int handle) {
  Stream *s = stream(handle);
  if (!s)
    return fail(EBADF);
  int fd = s->fd;
  streams_.erase(handle);
  if (fd < 0)
    return fail(EBADF); // its descriptor was closed already
  descriptors_[fd].stream = 0;
  return close(fd);
}

// --- Directories and memory -----------------------------------------------

bool UnixFileSystem::searchDirectory(std::string_view pattern,
                                     std::vector<DirectoryEntry> &entries) {
  entries.clear();
  std::size_t split = pattern.find_last_of('\\');
  if (split == std::string_view::npos)
    split =
        pattern.size() >= 2 && pattern[1] == ':' ? 1 : std::string_view::npos;
  std::string_view directory = split == std::string_view::npos
                                   ? std::string_view()
                                   : pattern.substr(0, split + 1);
  std::string_view wildcard =
      split == std::string_view::npos ? pattern : pattern.substr(split + 1);

  std::string hostDir;
  int error = paths_.resolveDirectory(directory, hostDir);
  DIR *dir = error ? nullptr : ::opendir(hostDir.c_str());
  if (!error && !dir)
    error = errno;
  if (error) {
    fail(error);
    return false;
  }
  bool everyName = matchesEveryName(wildcard);
  while (dirent *entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue; // hidden, and the . and .. entries
    // The directory's own type answer saves a stat for every entry; a link
    // counts as what it leads to.
    if (entry->d_type != DT_REG) {
      struct stat st;
      if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) ||
          ::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
    }
    if (isDosName(name)) {
      if (matchesDosPattern(name, wildcard))
        entries.push_back({toUpperDos(name), true});
    } else if (everyName) {
      entries.push_back({name, false});
    }
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry &a, const DirectoryEntry &b) {
              return a.name < b.name;
            });
  if (entries.empty()) {
    fail(ENOENT);
    return false;
  }
  return true;
}

std::unique_ptr<char[]> UnixFileSystem::allocate(std::size_t size) {
  std::unique_ptr<char[]> memory(size ? new (std::nothrow) char[size]()
                                      : nullptr);
  if (!memory)
    lastError_ = 8;
  return memory;
}

} // namespace dizivav
