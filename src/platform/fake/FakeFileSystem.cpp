#include "platform/fake/FakeFileSystem.h"

#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/HostName.h"
#include "platform/ReplacementName.h"
#include "platform/SearchFilter.h"
#include "platform/TemporaryFile.h"
#include "platform/TextMode.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dizivav {

namespace {

// A path as a host spells it, with each name that has a DOS form in that
// form (HostName.h), as the real backends show the host's names; the rest
// as given.
std::string dosFromHostPath(std::string_view path) {
  std::string dos;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('\\', start), path.size());
    std::string_view component = path.substr(start, end - start);
    auto form = dosFromHostName(component);
    dos += form ? *form : std::string(component);
    if (end < path.size())
      dos += '\\';
    start = end + 1;
  }
  return dos;
}

} // namespace

FakeFileSystem::FakeFileSystem(std::string currentDirectory,
                               std::function<int()> clock)
    : currentDirectory_(dosFromHostPath(currentDirectory)),
      clock_(std::move(clock)) {}

// --- Setting up -------------------------------------------------------------

void FakeFileSystem::addFile(std::string_view path, std::string_view bytes,
                             bool readOnly, bool hidden) {
  std::string k = key(path);
  auto file = std::make_shared<File>();
  file->name = std::string(path.substr(path.find_last_of('\\') + 1));
  file->bytes = std::string(bytes);
  file->readOnly = readOnly;
  file->hidden = hidden;
  file->durable = file->bytes;
  files_[k] = file;
}

void FakeFileSystem::addDirectory(std::string_view path) {
  directories_.push_back(key(path));
  directoryNames_[key(path)] = path.substr(path.find_last_of('\\') + 1);
}

void FakeFileSystem::hold(std::string_view path, Hold kind, int seconds) {
  holds_.push_back({key(path), kind, seconds < 0 ? -1 : clock_() + seconds});
}

void FakeFileSystem::releaseAll() {
  open_.clear();
  streams_ = TextStreams();
  marksOfThisRun_.clear(); // its marks stay, as an ended run's
}

bool FakeFileSystem::hasFile(std::string_view path) const {
  return files_.count(key(path)) != 0;
}

std::string FakeFileSystem::fileBytes(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end())
    throw std::logic_error("no such fake file: " + std::string(path));
  return it->second->bytes;
}

std::vector<std::string> FakeFileSystem::fileNames() const {
  std::vector<std::string> names;
  for (const auto &[k, file] : files_)
    names.push_back(k);
  return names;
}

std::vector<std::string>
FakeFileSystem::namesIn(std::string_view directory) const {
  std::string parent = directory == "." ? currentDirectory_ : key(directory);
  std::vector<std::string> names;
  for (const auto &[k, file] : files_)
    if (parentOf(k) == parent)
      names.push_back(file->name);
  for (const auto &[k, name] : directoryNames_)
    if (parentOf(k) == parent)
      names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string>
FakeFileSystem::durableBytes(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end())
    return std::nullopt;
  return it->second->durable;
}

// --- Paths and holders -------------------------------------------------------

std::string FakeFileSystem::key(std::string_view hostPath) const {
  // A name given in a test's setup that is no DOS name (".", "..", a host
  // name) is kept as spelt, so that it never stands for another file.
  std::string dos = dosFromHostPath(hostPath);
  std::string_view path = dos;
  bool dotComponent = false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('\\', start), path.size());
    std::string_view component = path.substr(start, end - start);
    dotComponent = dotComponent || component == "." || component == "..";
    start = end + 1;
  }
  if (auto full = fullDosPath(currentDirectory_, path); full && !dotComponent)
    return *full;
  if (path.size() >= 2 && path[1] == ':')
    return toUpperDos(path);
  return toUpperDos(joinDosPath(currentDirectory_, path));
}

bool FakeFileSystem::resolve(std::string_view path, std::string &k) {
  auto full = fullDosPath(currentDirectory_, path);
  if (!full)
    return fail(DOS_FILE_NOT_FOUND) == 0;
  k = *full;
  return true;
}

bool FakeFileSystem::locate(std::string_view path, std::string &k) {
  if (!resolve(path, k))
    return false;
  if (!directoryExists(parentOf(k)))
    return fail(DOS_FILE_NOT_FOUND) == 0;
  return true;
}

std::string FakeFileSystem::parentOf(const std::string &k) const {
  std::size_t slash = k.find_last_of('\\');
  return slash == std::string::npos ? k : k.substr(0, slash);
}

bool FakeFileSystem::directoryExists(const std::string &k) const {
  if (k.size() == 2)
    return true;
  if (std::find(directories_.begin(), directories_.end(), k) !=
      directories_.end())
    return true;
  std::string prefix = k + "\\";
  // The current directory is there, and so is every directory above it.
  if (currentDirectory_ == k ||
      currentDirectory_.compare(0, prefix.size(), prefix) == 0)
    return true;
  auto under = [&](const std::string &other) {
    return other.compare(0, prefix.size(), prefix) == 0;
  };
  return std::any_of(files_.begin(), files_.end(),
                     [&](const auto &entry) { return under(entry.first); }) ||
         std::any_of(directories_.begin(), directories_.end(), under);
}

bool FakeFileSystem::heldAgainst(const std::string &k, bool exclusive) const {
  int now = clock_();
  for (const OtherHold &h : holds_) {
    bool active = h.until < 0 || now < h.until;
    if (active && h.key == k && (exclusive || h.kind == Hold::Exclusive))
      return true;
  }
  for (const auto &[fd, open] : open_)
    if (open.key == k && (exclusive || open.exclusive))
      return true;
  return false;
}

// --- Failures and descriptors ----------------------------------------------

int FakeFileSystem::fail(int dosError) {
  lastError_ = dosError;
  return -1;
}

FakeFileSystem::Open *FakeFileSystem::descriptor(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

int FakeFileSystem::addOpen(Open open) {
  int fd = nextFd_++;
  open_[fd] = std::move(open);
  return fd;
}

// --- FileSystem --------------------------------------------------------------

bool FakeFileSystem::exists(std::string_view path) {
  std::string k;
  if (!resolve(path, k))
    return false;
  if (files_.count(k) == 0) {
    fail(DOS_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

int FakeFileSystem::openFile(std::string_view path, bool read, bool write,
                             bool exclusive, bool create, FileMode mode) {
  std::string k;
  if (!resolve(path, k))
    return -1;
  auto it = files_.find(k);
  if (it == files_.end()) {
    if (directoryExists(k))
      return fail(DOS_ACCESS_DENIED); // a directory is no file to open
    if (!create || !directoryExists(parentOf(k)))
      return fail(DOS_FILE_NOT_FOUND);
    auto file = std::make_shared<File>();
    file->name = hostFromDosName(k.substr(k.find_last_of('\\') + 1));
    it = files_.emplace(k, file).first;
  } else {
    if (write && it->second->readOnly)
      return fail(DOS_ACCESS_DENIED);
    if (heldAgainst(k, exclusive))
      return fail(DOS_ACCESS_DENIED);
    if (create) {
      // Emptied only now that nobody else can be reading it.
      it->second->bytes.clear();
    }
  }
  Open open;
  open.file = it->second;
  open.key = k;
  open.canRead = read;
  open.canWrite = write;
  open.exclusive = exclusive;
  open.mode = mode;
  return addOpen(std::move(open));
}

int FakeFileSystem::openExclusiveUpdate(std::string_view path) {
  return openFile(path, true, true, true, false, FileMode::Binary);
}

int FakeFileSystem::openSharedRead(std::string_view path) {
  return openFile(path, true, false, false, false, FileMode::Text);
}

int FakeFileSystem::openExclusiveOutput(std::string_view path) {
  return openFile(path, false, true, true, true, FileMode::Text);
}

int FakeFileSystem::openExclusiveHold(std::string_view path) {
  return openFile(path, false, true, true, false, FileMode::Binary);
}

int FakeFileSystem::createReplacement(std::string_view path, int modelFd) {
  std::string target;
  if (!locate(path, target))
    return -1;
  Open *model = descriptor(modelFd);
  if (!model)
    return fail(DOS_BAD_HANDLE);
  // The real backends' hidden names, which no DOS path can spell.
  std::string parent = parentOf(target);
  std::string name = target.substr(parent.size() + 1);
  auto keyOf = [&](const std::string &suffix) {
    return parent + "\\" + toUpperDos(besideName(name, suffix));
  };
  auto clear = [&](const std::string &suffix) {
    std::string k = keyOf(suffix);
    auto it = files_.find(k);
    if (it != files_.end() && it->second->hidden && !it->second->readOnly &&
        !heldAgainst(k, true))
      files_.erase(it);
  };
  auto make = [&](const std::string &suffix, int &fd) {
    std::string k = keyOf(suffix);
    if (files_.count(k) != 0 || directoryExists(k))
      return ReplacementAttempt::Taken;
    auto file = std::make_shared<File>();
    file->name = besideName(name, suffix);
    file->hidden = true;
    file->readOnly = false; // a read-only backup would keep later runs out
    files_[k] = file;
    Open open;
    open.file = file;
    open.key = k;
    open.canWrite = true;
    open.exclusive = true;
    open.replaces = target;
    fd = addOpen(std::move(open));
    return ReplacementAttempt::Made;
  };
  bool taken = false;
  int fd = makeReplacement(clear, make, taken);
  return fd >= 0 ? fd : fail(DOS_ACCESS_DENIED);
}

int FakeFileSystem::commitReplacement(int fd) {
  Open *open = descriptor(fd);
  if (!open || open->replaces.empty())
    return fail(DOS_BAD_HANDLE);
  Open replacement = *open;
  open_.erase(fd);
  files_.erase(replacement.key);
  // Whoever still has the old file open keeps it, as an unlinked file.
  replacement.file->name = hostFromDosName(
      replacement.replaces.substr(replacement.replaces.find_last_of('\\') + 1));
  replacement.file->hidden = false;
  files_[replacement.replaces] = replacement.file;
  return 0;
}

int FakeFileSystem::discardReplacement(int fd) {
  Open *open = descriptor(fd);
  if (!open || open->replaces.empty())
    return fail(DOS_BAD_HANDLE);
  std::string k = open->key;
  open_.erase(fd);
  files_.erase(k);
  return 0;
}

int FakeFileSystem::placeMark(std::string_view path,
                              std::string_view backupPath) {
  std::string k;
  if (!locate(path, k))
    return -1;
  auto it = marks_.find(k);
  // Only a mark for the same backup is taken over.
  if (it != marks_.end() && toUpperDos(it->second) != toUpperDos(backupPath))
    return fail(DOS_INVALID_DATA);
  marks_[k] = std::string(backupPath);
  marksOfThisRun_.insert(k);
  return 0;
}

int FakeFileSystem::findMark(std::string_view path,
                             std::string_view backupPath) {
  std::string k;
  if (!locate(path, k))
    return -1;
  auto it = marks_.find(k);
  if (it == marks_.end())
    return 0;
  // A mark for another backup is none this run made.
  if (toUpperDos(it->second) != toUpperDos(backupPath))
    return fail(DOS_INVALID_DATA);
  return marksOfThisRun_.count(k) != 0 ? 2 : 1;
}

int FakeFileSystem::removeMark(std::string_view path) {
  std::string k;
  if (!locate(path, k))
    return -1;
  marks_.erase(k);
  marksOfThisRun_.erase(k);
  return 0;
}

int FakeFileSystem::createTemporary(std::string &name) {
  // Named before it can fail, as the real one does.
  name = temporaryName(1);
  // Taken as a file or as a directory.
  auto isTaken = [&](const std::string &candidate) {
    std::string k = joinDosPath(currentDirectory_, candidate);
    return files_.count(k) != 0 || directoryExists(k);
  };
  auto create = [&](const std::string &candidate) {
    auto file = std::make_shared<File>();
    file->name = candidate;
    Open open;
    open.file = file;
    open.key = joinDosPath(currentDirectory_, candidate);
    open.canWrite = true;
    open.exclusive = true;
    open.mode = FileMode::Text;
    files_[open.key] = file;
    return addOpen(std::move(open));
  };
  int fd = createFirstFreeTemporary(name, isTaken, create);
  return fd == NAME_TAKEN ? fail(DOS_FILE_EXISTS) : fd;
}

void FakeFileSystem::setMode(int fd, FileMode mode) {
  if (Open *open = descriptor(fd))
    open->mode = mode;
}

std::int64_t FakeFileSystem::fileLength(int fd) {
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  return static_cast<std::int64_t>(open->file->bytes.size());
}

std::int64_t FakeFileSystem::seek(int fd, std::int64_t offset) {
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  if (offset < 0)
    return fail(DOS_INVALID_FUNCTION);
  streams_.takeReadAhead(fd); // moot now
  // A new position: the data after a Ctrl-Z can be read from there.
  open->atEnd = false;
  open->position = offset;
  return offset;
}

long FakeFileSystem::read(int fd, void *buffer, std::size_t size) {
  Open *open = descriptor(fd);
  if (!open || !open->canRead)
    return fail(DOS_BAD_HANDLE);
  giveBackReadAhead(fd, *open);
  auto raw = [&](char *into, std::size_t want) {
    return readRaw(*open, into, want);
  };
  auto *out = static_cast<char *>(buffer);
  // Text reads take the same shared path as the real backends' do.
  return open->mode == FileMode::Binary
             ? raw(out, size)
             : readTextData(raw, out, size, open->atEnd);
}

long FakeFileSystem::readRaw(Open &open, char *into, std::size_t size) {
  const std::string &bytes = open.file->bytes;
  auto position = static_cast<std::size_t>(open.position);
  std::size_t taken = 0;
  if (position < bytes.size())
    taken = std::min(size, bytes.size() - position);
  std::memcpy(into, bytes.data() + std::min(position, bytes.size()), taken);
  open.position += static_cast<std::int64_t>(taken);
  return static_cast<long>(taken);
}

void FakeFileSystem::giveBackReadAhead(int fd, Open &open) {
  open.position -= static_cast<std::int64_t>(streams_.takeReadAhead(fd));
}

long FakeFileSystem::write(int fd, const void *buffer, std::size_t size) {
  Open *open = descriptor(fd);
  if (!open || !open->canWrite)
    return fail(DOS_BAD_HANDLE);
  giveBackReadAhead(fd, *open);
  std::string_view in(static_cast<const char *>(buffer), size);
  std::string data =
      open->mode == FileMode::Binary ? std::string(in) : withCrLf(in);
  std::string &bytes = open->file->bytes;
  auto position = static_cast<std::size_t>(open->position);
  if (bytes.size() < position + data.size())
    bytes.resize(position + data.size(), '\0');
  bytes.replace(position, data.size(), data);
  if (writeObserver_)
    writeObserver_(open->key, open->position, data.size());
  open->position += static_cast<std::int64_t>(data.size());
  return static_cast<long>(size);
}

int FakeFileSystem::sync(int fd) {
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  open->file->durable = open->file->bytes;
  return 0;
}

int FakeFileSystem::close(int fd) {
  if (open_.erase(fd) == 0)
    return fail(DOS_BAD_HANDLE);
  streams_.descriptorClosed(fd);
  return 0;
}

int FakeFileSystem::attachStream(int fd) {
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  int stream = streams_.attach(fd);
  return stream ? stream : fail(DOS_INVALID_FUNCTION); // one per descriptor
}

long FakeFileSystem::readLine(int stream, char *buffer, int size) {
  int fd = streams_.descriptorOf(stream);
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  if (size <= 0)
    return 0;
  if (!open->canRead)
    return fail(DOS_BAD_HANDLE);
  auto raw = [&](char *into, std::size_t want) {
    return readRaw(*open, into, want);
  };
  return streams_.readLine(stream, raw, buffer, size, open->atEnd);
}

long FakeFileSystem::writeText(int stream, std::string_view text) {
  int fd = streams_.descriptorOf(stream);
  if (fd < 0)
    return fail(DOS_BAD_HANDLE);
  return write(fd, text.data(), text.size());
}

int FakeFileSystem::closeStream(int stream) {
  std::optional<int> fd = streams_.detach(stream);
  // None, or its descriptor was closed already.
  if (!fd || open_.erase(*fd) == 0)
    return fail(DOS_BAD_HANDLE);
  return 0;
}

int FakeFileSystem::remove(std::string_view path) {
  std::string k;
  if (!resolve(path, k))
    return -1;
  auto it = files_.find(k);
  if (it == files_.end())
    return fail(directoryExists(k) ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND);
  // DOS refuses to delete a read-only file, and one that is open.
  if (it->second->readOnly || heldAgainst(k, true))
    return fail(DOS_ACCESS_DENIED);
  files_.erase(it);
  return 0;
}

bool FakeFileSystem::searchDirectory(std::string_view pattern,
                                     std::vector<DirectoryEntry> &entries) {
  entries.clear();
  auto [directoryPart, wildcard] = splitSearchPattern(pattern);
  std::string directory;
  if (!resolve(directoryPart, directory))
    return false;
  SearchFilter filter(wildcard);
  for (const auto &[k, file] : files_) {
    const std::string &name = file->name;
    if (!file->hidden && parentOf(k) == directory)
      filter.offer(
          dosFromHostName(name).value_or(""), [&] { return name; }, false);
  }
  entries = filter.listed();
  return !entries.empty() || fail(DOS_FILE_NOT_FOUND) == 0;
}

std::unique_ptr<char[]> FakeFileSystem::allocate(std::size_t size) {
  if (size == 0 || size > freeMemory_) {
    fail(DOS_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return allocateZeroed(size);
}

} // namespace dizivav
