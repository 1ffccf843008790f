#include "platform/unix/DosPath.h"

#include "platform/DosName.h"
#include "platform/HostName.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dizivav {

namespace {

dirent *(*g_reader)(DIR *) = ::readdir;

std::string join(const std::string &dir, const std::string &name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Links followed in one resolution before it is taken for a loop, as Linux.
constexpr int MAX_LINKS = 40;

// A component still to walk: its name and whether it is a DOS name, to be
// matched without regard to case (otherwise a host name from a link).
using Step = std::pair<std::string, bool>;

// One component, opened in the directory held and never beyond it: openat2
// with RESOLVE_BENEATH where the kernel has it (5.6 on), the O_NOFOLLOW open
// of one name otherwise, which reaches no further either.
int openPathAt(int directoryFd, const char *name) {
  static bool beneathKnown = true;
  int fd;
  if (beneathKnown) {
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    do
      fd = static_cast<int>(
          ::syscall(SYS_openat2, directoryFd, name, &how, sizeof how));
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
      return fd;
    beneathKnown = false; // no openat2, or a sandbox that refuses it
  }
  do
    fd = ::openat(directoryFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads the link held by linkFd (O_PATH) and puts its target's components
// in front of the steps still to walk, going back to the root for an
// absolute target.
int expandLink(HostDirectory &dir, int linkFd, std::deque<Step> &pending,
               int &links) {
  if (++links > MAX_LINKS)
    return ELOOP;
  std::string target(4096, '\0');
  ssize_t n = ::readlinkat(linkFd, "", target.data(), target.size());
  if (n < 0)
    return errno;
  if (static_cast<std::size_t>(n) >= target.size())
    return ENAMETOOLONG;
  target.resize(static_cast<std::size_t>(n));
  if (target.empty())
    return ENOENT;
  if (target[0] == '/') {
    const std::string &root = dir.drive->root;
    if (!isUnderRoot(target, root))
      return OUTSIDE_DRIVE;
    target.erase(0, root == "/" ? 0 : root.size());
    dir.chain.resize(1);
    dir.names.clear();
  }
  std::vector<Step> parts;
  std::size_t at = 0;
  while (at <= target.size()) {
    std::size_t slash = target.find('/', at);
    if (slash == std::string::npos)
      slash = target.size();
    if (slash > at)
      parts.emplace_back(target.substr(at, slash - at), false);
    at = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
  return 0;
}

// Walks the steps from dir. With a leaf (leaf != null), the last step is
// not entered: its host name goes to *leaf, and whether it is there to
// *exists; a link there is followed when followLeaf.
int walk(HostDirectory &dir, std::deque<Step> pending, std::string *leaf,
         bool followLeaf, bool *exists) {
  int links = 0;
  bool leafWasLink = false;
  while (!pending.empty()) {
    Step step = std::move(pending.front());
    pending.pop_front();
    bool last = leaf && pending.empty();
    const std::string &given = step.first;
    if (!step.second && (given == "." || given == "..")) {
      if (given == "..") {
        if (dir.chain.size() > 1) {
          dir.chain.pop_back();
          dir.names.pop_back();
        } else if (dir.drive->root != "/") {
          return OUTSIDE_DRIVE;
        }
      }
      if (last)
        return EISDIR;
      continue;
    }
    std::string name = given;
    if (step.second) {
      int error = 0;
      auto found = PathResolver::findEntry(dir.fd(), given, error);
      if (!found && !(last && error == ENOENT))
        return error;
      if (!found) { // a new file gets its upper-case name
        *leaf = hostFromDosName(given);
        *exists = false;
        return 0;
      }
      name = *found;
    }
    // Held by a descriptor from here, so that what is looked at is what is
    // followed, however the name changes meanwhile.
    FileDescriptor next(openPathAt(dir.fd(), name.c_str()));
    struct stat st;
    if (!next || ::fstat(next.get(), &st) != 0) {
      if (!last || errno != ENOENT || leafWasLink)
        return errno; // nothing is created through a dangling link
      *leaf = name;
      *exists = false;
      return 0;
    }
    if (last && (!S_ISLNK(st.st_mode) || !followLeaf)) {
      *leaf = name;
      *exists = true;
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      if (last)
        leafWasLink = true; // every step from here comes from the link
      if (int error = expandLink(dir, next.get(), pending, links))
        return error;
      if (last && pending.empty())
        return EISDIR; // a link to the drive's root
      continue;
    }
    if (!S_ISDIR(st.st_mode))
      return ENOTDIR;
    dir.chain.push_back(std::move(next));
    dir.names.push_back(name);
  }
  return leaf ? EISDIR : 0;
}

} // namespace

dirent *readDirectoryEntry(DIR *dir, int &error) {
  errno = 0;
  dirent *entry = g_reader(dir);
  error = entry ? 0 : errno;
  return entry;
}

void setDirectoryReader(dirent *(*reader)(DIR *)) {
  g_reader = reader ? reader : ::readdir;
}

DIR *openDirectoryForReading(int directoryFd) {
  int fd;
  do
    fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return nullptr;
  DIR *dir = ::fdopendir(fd);
  if (!dir) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return dir;
}

std::string HostDirectory::path() const {
  std::string path = drive ? drive->root : "/";
  for (const std::string &name : names)
    path = join(path, name);
  return path;
}

HostDirectory HostDirectory::duplicate() const {
  HostDirectory copy;
  copy.drive = drive;
  copy.names = names;
  for (const FileDescriptor &fd : chain) {
    copy.chain.emplace_back(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.chain.back())
      return {};
  }
  return copy;
}

std::string HostDirectory::pathOf(const std::string &name) const {
  return join(path(), name);
}

std::string HostFile::path() const { return directory.pathOf(name); }

PathResolver::PathResolver(DriveMap drives, Location current)
    : drives_(std::move(drives)), current_(std::move(current)) {
  for (const Drive &d : drives_) {
    HeldRoot &held = roots_.emplace_back();
    int fd;
    do
      fd = ::open(d.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    held.fd.reset(fd);
    held.error = fd < 0 ? errno : 0;
  }
  // The current directory by the names it was entered by, walked once.
  const Drive *currentDrive = drive(current_.letter);
  if (!currentDrive) {
    currentError_ = ENOENT;
    return;
  }
  currentError_ = openRoot(*currentDrive, currentDirectory_);
  if (currentError_)
    return;
  std::deque<Step> steps;
  const std::string &host = current_.hostPath;
  std::size_t at = currentDrive->root == "/" ? 0 : currentDrive->root.size();
  while (at < host.size()) {
    std::size_t slash = host.find('/', at + 1);
    if (slash == std::string::npos)
      slash = host.size();
    if (slash > at + 1)
      steps.emplace_back(host.substr(at + 1, slash - at - 1), false);
    at = slash;
  }
  currentError_ = walk(currentDirectory_, steps, nullptr, false, nullptr);
}

int PathResolver::openRoot(const Drive &d, HostDirectory &dir) const {
  const HeldRoot &held = roots_[static_cast<std::size_t>(&d - drives_.data())];
  if (held.error)
    return held.error;
  dir.drive = &d;
  dir.chain.emplace_back(::fcntl(held.fd.get(), F_DUPFD_CLOEXEC, 0));
  return dir.chain.back() ? 0 : errno;
}

const Drive *PathResolver::drive(char letter) const {
  for (const Drive &d : drives_)
    if (d.letter == letter)
      return &d;
  return nullptr;
}

std::optional<std::string> PathResolver::findEntry(int directoryFd,
                                                   const std::string &dosName,
                                                   int &error) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(openDirectoryForReading(directoryFd),
                                           ::closedir);
  if (!dir) {
    error = errno;
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (dirent *entry = readDirectoryEntry(dir.get(), error)) {
    std::string name = entry->d_name;
    auto dos = dosFromHostName(name);
    if (!dos || toUpperDos(*dos) != dosName)
      continue;
    if (*dos == dosName)
      return name;
    if (!found || name < *found)
      found = name;
  }
  if (error) // a failed read is no proof that the name is not there
    return std::nullopt;
  error = found ? 0 : ENOENT;
  return found;
}

// The directory a walk starts from and the steps from it: when the path
// runs through the current directory, the current directory as held since
// the start and the DOS names of the rest; otherwise the drive's root as
// held and every DOS name of the path.
int PathResolver::start(const DosPath &path, HostDirectory &dir,
                        std::vector<Step> &steps) const {
  char letter = path.letter ? path.letter : current_.letter;
  const Drive *d = drive(letter);
  if (!d)
    return ENOENT;
  std::vector<std::string> all;
  if (!path.absolute && letter == current_.letter)
    all = current_.components;
  all.insert(all.end(), path.components.begin(), path.components.end());
  const auto &cwd = current_.components;
  std::size_t next = 0;
  if (letter == current_.letter && all.size() >= cwd.size() &&
      std::equal(cwd.begin(), cwd.end(), all.begin())) {
    if (currentError_)
      return currentError_;
    dir = currentDirectory_.duplicate();
    if (dir.chain.empty())
      return errno;
    next = cwd.size();
  } else if (int error = openRoot(*d, dir)) {
    return error;
  }
  for (; next < all.size(); ++next)
    steps.emplace_back(all[next], true);
  return 0;
}

int PathResolver::resolve(std::string_view dosPath, bool wholePath,
                          bool followLeaf, HostDirectory &dir,
                          std::string *leaf, bool *exists) const {
  auto path = parseDosPath(dosPath);
  if (!path || (!wholePath && path->components.empty()))
    return ENOENT;
  std::vector<Step> steps;
  if (int error = start(*path, dir, steps))
    return error;
  if (!wholePath && steps.empty())
    return ENOENT;
  return walk(dir, {steps.begin(), steps.end()}, wholePath ? nullptr : leaf,
              followLeaf, exists);
}

std::optional<std::string>
PathResolver::fullPath(std::string_view dosPath) const {
  return fullDosPath(current_.dosPath(), dosPath);
}

int PathResolver::locateEntry(std::string_view dosPath, HostFile &entry) const {
  entry = HostFile{};
  return resolve(dosPath, false, false, entry.directory, &entry.name,
                 &entry.exists);
}

int PathResolver::resolveFile(std::string_view dosPath, HostFile &file) const {
  file = HostFile{};
  return resolve(dosPath, false, true, file.directory, &file.name,
                 &file.exists);
}

int PathResolver::resolveDirectory(std::string_view dosPath,
                                   HostDirectory &dir) const {
  dir = HostDirectory{};
  return resolve(dosPath, true, false, dir, nullptr, nullptr);
}

int PathResolver::followEntry(const HostDirectory &dir, const std::string &name,
                              HostFile &file) const {
  file = HostFile{};
  file.directory = dir.duplicate();
  if (file.directory.chain.empty())
    return errno;
  return walk(file.directory, {Step{name, false}}, &file.name, true,
              &file.exists);
}

} // namespace dizivav
