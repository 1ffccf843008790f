#include "platform/fake/FakeFileSystem.h"

#include "platform/DosName.h"
#include "platform/TextMode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace dizivav {

FakeFileSystem::FakeFileSystem(std::string currentDirectory,
                               std::function<int()> clock)
    : currentDirectory_(std::move(currentDirectory)), clock_(std::move(clock)) {
}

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
}

void FakeFileSystem::hold(std::string_view path, Hold kind, int seconds) {
  holds_.push_back({key(path), kind, seconds < 0 ? -1 : clock_() + seconds});
}

void FakeFileSystem::releaseAll() {
  open_.clear();
  streams_.clear();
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

std::optional<std::string>
FakeFileSystem::durableBytes(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end())
    return std::nullopt;
  return it->second->durable;
}

// --- Paths and holders
// --------------------------------------------------------

std::string FakeFileSystem::key(std::string_view path) const {
  // A name given in a test's setup that is no DOS name (".", "..", a host
  // name) is kept as spelt, so that it never stands for another file.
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

// --- FileSystem
// -----------------------------------------------------------------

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
    file->name = k.substr(k.find_last_of('\\') + 1);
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
  // A name no DOS path can spell, passed over while a leftover holds it.
  std::string k = target + "~NEW";
  for (int n = 2; files_.count(k) != 0; ++n)
    k = target + "~NEW" + std::to_string(n);
  auto file = std::make_shared<File>();
  file->name = k.substr(k.find_last_of('\\') + 1);
  file->hidden = true;
  file->readOnly = model->file->readOnly;
  files_[k] = file;
  Open open;
  open.file = file;
  open.key = k;
  open.canWrite = true;
  open.exclusive = true;
  open.replaces = target;
  return addOpen(std::move(open));
}

int FakeFileSystem::commitReplacement(int fd) {
  Open *open = descriptor(fd);
  if (!open || open->replaces.empty())
    return fail(DOS_BAD_HANDLE);
  Open replacement = *open;
  open_.erase(fd);
  files_.erase(replacement.key);
  // Whoever still has the old file open keeps it, as an unlinked file.
  replacement.file->name =
      replacement.replaces.substr(replacement.replaces.find_last_of('\\') + 1);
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
  marks_[k] = std::string(backupPath);
  return 0;
}

int FakeFileSystem::findMark(std::string_view path) {
  std::string k;
  if (!locate(path, k))
    return -1;
  return marks_.count(k) != 0 ? 1 : 0;
}

int FakeFileSystem::removeMark(std::string_view path) {
  std::string k;
  if (!locate(path, k))
    return -1;
  marks_.erase(k);
  return 0;
}

int FakeFileSystem::createTemporary(std::string &name) {
  for (int n = 1; n <= LAST_TEMPORARY_NUMBER; ++n) {
    name = temporaryName(n);
    std::string k = joinDosPath(currentDirectory_, name);
    if (files_.count(k) != 0 || directoryExists(k))
      continue; // taken, as a file or as a directory
    auto file = std::make_shared<File>();
    file->name = name;
    files_[k] = file;
    Open open;
    open.file = file;
    open.key = k;
    open.canWrite = true;
    open.exclusive = true;
    open.mode = FileMode::Text;
    return addOpen(std::move(open));
  }
  return fail(DOS_FILE_EXISTS);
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
  // A new position: the data after a Ctrl-Z can be read from there.
  open->atEnd = false;
  open->position = offset;
  return offset;
}

long FakeFileSystem::read(int fd, void *buffer, std::size_t size) {
  Open *open = descriptor(fd);
  if (!open || !open->canRead)
    return fail(DOS_BAD_HANDLE);
  const std::string &bytes = open->file->bytes;
  auto position = static_cast<std::size_t>(open->position);
  auto readRaw = [&](char *into, std::size_t want) {
    std::size_t taken = 0;
    if (position < bytes.size())
      taken = std::min(want, bytes.size() - position);
    std::memcpy(into, bytes.data() + std::min(position, bytes.size()), taken);
    position += taken;
    return static_cast<long>(taken);
  };
  auto *out = static_cast<char *>(buffer);
  // Text reads take the same shared path as the real backends' do.
  long got = open->mode == FileMode::Binary
                 ? readRaw(out, size)
                 : readTextData(readRaw, out, size, open->atEnd);
  open->position = static_cast<std::int64_t>(position);
  return got;
}

long FakeFileSystem::write(int fd, const void *buffer, std::size_t size) {
  Open *open = descriptor(fd);
  if (!open || !open->canWrite)
    return fail(DOS_BAD_HANDLE);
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
  return 0;
}

int FakeFileSystem::attachStream(int fd) {
  Open *open = descriptor(fd);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  if (open->stream != 0)
    return fail(DOS_INVALID_FUNCTION); // one stream per descriptor
  int stream = nextStream_++;
  streams_[stream] = fd;
  open->stream = stream;
  return stream;
}

long FakeFileSystem::readLine(int stream, char *buffer, int size) {
  auto it = streams_.find(stream);
  Open *open = it == streams_.end() ? nullptr : descriptor(it->second);
  if (!open)
    return fail(DOS_BAD_HANDLE);
  if (size <= 0)
    return 0;
  if (!open->canRead)
    return fail(DOS_BAD_HANDLE);
  const std::string &bytes = open->file->bytes;
  auto position = static_cast<std::size_t>(open->position);
  int taken = 0;
  while (!open->atEnd && taken < size - 1 && position < bytes.size()) {
    char c = bytes[position++];
    TextByte kind = textByte(c);
    if (kind == TextByte::EndOfData) {
      open->atEnd = true;
    } else if (kind == TextByte::Kept) {
      buffer[taken++] = c;
      if (c == '\n')
        break;
    }
  }
  open->position = static_cast<std::int64_t>(position);
  buffer[taken] = '\0';
  return taken;
}

long FakeFileSystem::writeText(int stream, std::string_view text) {
  auto it = streams_.find(stream);
  if (it == streams_.end())
    return fail(DOS_BAD_HANDLE);
  return write(it->second, text.data(), text.size());
}

int FakeFileSystem::closeStream(int stream) {
  auto it = streams_.find(stream);
  if (it == streams_.end())
    return fail(DOS_BAD_HANDLE);
  int fd = it->second;
  streams_.erase(it);
  if (open_.erase(fd) == 0)
    return fail(DOS_BAD_HANDLE); // its descriptor was closed already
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
  bool everyName = matchesEveryName(wildcard);
  for (const auto &[k, file] : files_) {
    if (file->hidden || parentOf(k) != directory)
      continue;
    if (isDosName(file->name)) {
      if (matchesDosPattern(file->name, wildcard))
        entries.push_back({toUpperDos(file->name), true});
    } else if (everyName) {
      entries.push_back({file->name, false});
    }
  }
  sortByName(entries);
  if (entries.empty()) {
    fail(DOS_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

std::unique_ptr<char[]> FakeFileSystem::allocate(std::size_t size) {
  if (size == 0 || size > freeMemory_) {
    fail(DOS_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

} // namespace dizivav
