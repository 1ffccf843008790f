#include "platform/fake/FakePlatform.h"

#include "platform/DosName.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace dizivav {

namespace {
constexpr char CTRL_Z = 26;
constexpr int SEEK_ERROR = 25;
constexpr int BAD_HANDLE = 6;
constexpr int NOT_ENOUGH_MEMORY = 8;
} // namespace

FakePlatform::FakePlatform(std::string currentDirectory)
    : currentDirectory_(std::move(currentDirectory)) {}

// --- Setting up -------------------------------------------------------------

void FakePlatform::addFile(std::string_view path, std::string_view bytes,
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

void FakePlatform::addDirectory(std::string_view path) {
  directories_.push_back(key(path));
}

void FakePlatform::hold(std::string_view path, Hold kind, int seconds) {
  holds_.push_back({key(path), kind, seconds < 0 ? -1 : seconds_ + seconds});
}

void FakePlatform::pressKey(int key, int atSecond) {
  keys_.push_back({key, atSecond});
}

void FakePlatform::setCursor(int column, int row) {
  screen_.setCursor(column, row);
}

void FakePlatform::failAt(int k, int dosError, bool shortTransfer, int times) {
  failure_ = {"", k, times, dosError, shortTransfer};
}

void FakePlatform::failOperation(std::string name, int occurrence, int dosError,
                                 int times) {
  failure_ = {std::move(name), occurrence, times, dosError, false};
}

bool FakePlatform::hasFile(std::string_view path) const {
  return files_.count(key(path)) != 0;
}

std::string FakePlatform::fileBytes(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end())
    throw std::logic_error("no such fake file: " + std::string(path));
  return it->second->bytes;
}

std::vector<std::string> FakePlatform::fileNames() const {
  std::vector<std::string> names;
  for (const auto &[k, file] : files_)
    names.push_back(k);
  return names;
}

std::string FakePlatform::screenRow(int row) const {
  if (row < 1 || row > ROWS)
    throw std::out_of_range("screenRow " + std::to_string(row));
  const ScreenModel::Row &cells = screen_.cells(row);
  std::string text(cells.begin(), cells.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string FakePlatform::screen() const {
  std::string text;
  for (int row = 1; row <= ROWS; ++row)
    text += screenRow(row) + "\n";
  return text;
}

// --- Paths and holders
// --------------------------------------------------------

// The canonical form of a DOS path: absolute, upper case, no empty
// components, no trailing dot on a name without an extension.
std::string FakePlatform::key(std::string_view path) const {
  std::string full;
  if (path.size() >= 2 && path[1] == ':') {
    full = std::string(path);
  } else if (!path.empty() && path[0] == '\\') {
    full = currentDirectory_.substr(0, 2) + std::string(path);
  } else {
    full = currentDirectory_ + "\\" + std::string(path);
  }
  full = toUpperDos(full);
  std::string result = full.substr(0, 2);
  std::size_t start = 2;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos)
      end = full.size();
    std::string component = full.substr(start, end - start);
    if (!component.empty() && component.back() == '.' &&
        component.find('.') == component.size() - 1)
      component.pop_back();
    if (!component.empty())
      result += "\\" + component;
    start = end + 1;
  }
  return result;
}

std::string FakePlatform::parentOf(const std::string &k) const {
  std::size_t slash = k.find_last_of('\\');
  return slash == std::string::npos ? k : k.substr(0, slash);
}

bool FakePlatform::directoryExists(const std::string &k) const {
  if (k.size() == 2)
    return true;
  if (std::find(directories_.begin(), directories_.end(), k) !=
      directories_.end())
    return true;
  std::string prefix = k + "\\";
  return std::any_of(files_.begin(), files_.end(), [&](const auto &entry) {
    return entry.first.compare(0, prefix.size(), prefix) == 0;
  });
}

bool FakePlatform::heldAgainst(const std::string &k, bool exclusive) const {
  for (const OtherHold &h : holds_) {
    bool active = h.until < 0 || seconds_ < h.until;
    if (active && h.key == k && (exclusive || h.kind == Hold::Exclusive))
      return true;
  }
  for (const auto &[fd, open] : open_)
    if (open.key == k && (exclusive || open.exclusive))
      return true;
  return false;
}

// --- Operation counting and failures -----------------------------------------

bool FakePlatform::injected(std::string_view name, std::string_view argument) {
  log_.push_back(std::string(name) + " " + std::string(argument));
  injectedShort_ = false;
  int call = ++calls_[std::string(name)];
  // Counted among all operations, or among those of the name planned.
  int n = failure_.operation.empty()   ? static_cast<int>(log_.size())
          : name == failure_.operation ? call
                                       : 0;
  if (n == 0 || n < failure_.first || n >= failure_.first + failure_.times)
    return false;
  if (failure_.shortTransfer) {
    injectedShort_ = true;
    return false;
  }
  lastError_ = failure_.dosError;
  return true;
}

int FakePlatform::fail(int dosError) {
  lastError_ = dosError;
  return -1;
}

std::string FakePlatform::nameOf(int fd) const {
  auto it = open_.find(fd);
  return it == open_.end() ? "fd" + std::to_string(fd) : it->second.key;
}

std::optional<std::string>
FakePlatform::durableBytes(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end())
    return std::nullopt;
  return it->second->durable;
}

FakePlatform::Open *FakePlatform::descriptor(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

// --- Console
// ------------------------------------------------------------------

void FakePlatform::clearScreen() { screen_.clear(); }

int FakePlatform::cursorRow() { return screen_.row(); }

void FakePlatform::moveCursor(int column, int row) {
  screen_.moveCursor(column, row);
}

void FakePlatform::clearToEndOfLine() { screen_.clearToEndOfLine(); }

void FakePlatform::directOutput(std::string_view text) {
  screen_.directOutput(text);
}

bool FakePlatform::keyWaiting() {
  return !keys_.empty() && keys_.front().atSecond <= seconds_;
}

int FakePlatform::readKey() {
  if (keys_.empty())
    throw std::logic_error("readKey with no key scripted");
  ScheduledKey next = keys_.front();
  keys_.pop_front();
  seconds_ = std::max(seconds_, next.atSecond);
  return next.key;
}

void FakePlatform::waitOneSecond() { ++seconds_; }

void FakePlatform::write(std::string_view text) {
  if (outputBroken_)
    return;
  std::string device;
  for (char c : text) {
    if (c == '\n')
      device += '\r';
    device += c;
  }
  if (outputIsDevice_) {
    stdout_ += device;
    directOutput(device);
    return;
  }
  pendingStdout_ += device;
  while (pendingStdout_.size() >= 512) {
    stdout_ += pendingStdout_.substr(0, 512);
    pendingStdout_.erase(0, 512);
  }
}

void FakePlatform::flushStdout() {
  stdout_ += pendingStdout_;
  pendingStdout_.clear();
}

void FakePlatform::writeError(std::string_view text) {
  stderr_ += text;
  std::string device;
  for (char c : text) {
    if (c == '\n')
      device += '\r';
    device += c;
  }
  screen_.directOutput(device);
}

void FakePlatform::endProgram(int status) {
  flushStdout();
  // The ending process releases every file it holds.
  open_.clear();
  streams_.clear();
  throw ProgramEnded{status & 0xFF};
}

// --- FileSystem
// -----------------------------------------------------------------

bool FakePlatform::exists(std::string_view path) {
  if (injected("exists", path))
    return false;
  if (files_.count(key(path)) == 0) {
    fail(DOS_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

int FakePlatform::openFile(std::string_view op, std::string_view path,
                           bool read, bool write, bool exclusive, bool create,
                           FileMode mode) {
  if (injected(op, path))
    return -1;
  std::string k = key(path);
  auto it = files_.find(k);
  if (it == files_.end()) {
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
  int fd = nextFd_++;
  open_[fd] = open;
  return fd;
}

int FakePlatform::openExclusiveUpdate(std::string_view path) {
  return openFile("openExclusiveUpdate", path, true, true, true, false,
                  FileMode::Binary);
}

int FakePlatform::openSharedRead(std::string_view path) {
  return openFile("openSharedRead", path, true, false, false, false,
                  FileMode::Text);
}

int FakePlatform::openExclusiveOutput(std::string_view path) {
  return openFile("openExclusiveOutput", path, false, true, true, true,
                  FileMode::Text);
}

int FakePlatform::openExclusiveHold(std::string_view path) {
  return openFile("openExclusiveHold", path, false, true, true, false,
                  FileMode::Binary);
}

int FakePlatform::createReplacement(std::string_view path, int modelFd) {
  if (injected("createReplacement", path))
    return -1;
  std::string target = key(path);
  Open *model = descriptor(modelFd);
  if (!model)
    return fail(BAD_HANDLE);
  if (!directoryExists(parentOf(target)))
    return fail(DOS_FILE_NOT_FOUND);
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
  int fd = nextFd_++;
  open_[fd] = open;
  return fd;
}

int FakePlatform::commitReplacement(int fd) {
  bool failed = injected("commitReplacement", nameOf(fd));
  Open *open = descriptor(fd);
  if (!open || open->replaces.empty())
    return fail(BAD_HANDLE);
  Open replacement = *open;
  open_.erase(fd);
  files_.erase(replacement.key);
  if (failed)
    return -1;
  // Whoever still has the old file open keeps it, as an unlinked file.
  replacement.file->name =
      replacement.replaces.substr(replacement.replaces.find_last_of('\\') + 1);
  replacement.file->hidden = false;
  files_[replacement.replaces] = replacement.file;
  return 0;
}

int FakePlatform::discardReplacement(int fd) {
  bool failed = injected("discardReplacement", nameOf(fd));
  Open *open = descriptor(fd);
  if (!open || open->replaces.empty())
    return fail(BAD_HANDLE);
  std::string k = open->key;
  open_.erase(fd);
  if (failed)
    return -1; // the file stays behind
  files_.erase(k);
  return 0;
}

int FakePlatform::placeMark(std::string_view path,
                            std::string_view backupPath) {
  if (injected("placeMark", path))
    return -1;
  marks_[key(path)] = std::string(backupPath);
  return 0;
}

int FakePlatform::findMark(std::string_view path) {
  if (injected("findMark", path))
    return -1;
  return marks_.count(key(path)) != 0 ? 1 : 0;
}

int FakePlatform::removeMark(std::string_view path) {
  if (injected("removeMark", path))
    return -1;
  marks_.erase(key(path));
  return 0;
}

int FakePlatform::createTemporary(std::string &name) {
  // Named before it can fail, as the real one does.
  name = "TMP1.$$$";
  if (injected("createTemporary", currentDirectory_))
    return -1;
  for (int n = 1;; ++n) {
    std::string candidate = "TMP" + std::to_string(n) + ".$$$";
    if (files_.count(key(candidate)) != 0)
      continue;
    name = candidate;
    auto file = std::make_shared<File>();
    file->name = candidate;
    std::string k = key(candidate);
    files_[k] = file;
    Open open;
    open.file = file;
    open.key = k;
    open.canWrite = true;
    open.exclusive = true;
    open.mode = FileMode::Text;
    int fd = nextFd_++;
    open_[fd] = open;
    return fd;
  }
}

void FakePlatform::setMode(int fd, FileMode mode) {
  if (Open *open = descriptor(fd))
    open->mode = mode;
}

std::int64_t FakePlatform::fileLength(int fd) {
  if (injected("fileLength", nameOf(fd)))
    return -1;
  Open *open = descriptor(fd);
  if (!open)
    return fail(BAD_HANDLE);
  return static_cast<std::int64_t>(open->file->bytes.size());
}

std::int64_t FakePlatform::seek(int fd, std::int64_t offset) {
  if (injected("seek", nameOf(fd) + " " + std::to_string(offset)))
    return -1;
  Open *open = descriptor(fd);
  if (!open)
    return fail(BAD_HANDLE);
  if (offset < 0)
    return fail(SEEK_ERROR);
  open->position = offset;
  return offset;
}

long FakePlatform::read(int fd, void *buffer, std::size_t size) {
  if (injected("read", nameOf(fd) + " " + std::to_string(size)))
    return -1;
  Open *open = descriptor(fd);
  if (!open)
    return fail(BAD_HANDLE);
  if (!open->canRead)
    return fail(DOS_ACCESS_DENIED);
  // As on a real file: a short transfer moves at least one byte, since 0
  // means the end of the data.
  if (injectedShort() && size > 1)
    size /= 2;
  const std::string &bytes = open->file->bytes;
  auto *out = static_cast<char *>(buffer);
  std::size_t taken = 0;
  auto position = static_cast<std::size_t>(open->position);
  if (open->mode == FileMode::Binary) {
    if (position < bytes.size())
      taken = std::min(size, bytes.size() - position);
    std::memcpy(out, bytes.data() + std::min(position, bytes.size()), taken);
    open->position += static_cast<std::int64_t>(taken);
    return static_cast<long>(taken);
  }
  while (!open->atEnd && taken < size && position < bytes.size()) {
    char c = bytes[position++];
    if (c == CTRL_Z)
      open->atEnd = true;
    else if (c != '\r')
      out[taken++] = c;
  }
  open->position = static_cast<std::int64_t>(position);
  return static_cast<long>(taken);
}

long FakePlatform::write(int fd, const void *buffer, std::size_t size) {
  if (injected("write", nameOf(fd) + " " + std::to_string(size)))
    return -1;
  Open *open = descriptor(fd);
  if (!open)
    return fail(BAD_HANDLE);
  if (!open->canWrite)
    return fail(DOS_ACCESS_DENIED);
  // As on a real file: a short transfer moves at least one byte, since 0
  // means the end of the data.
  if (injectedShort() && size > 1)
    size /= 2;
  const auto *in = static_cast<const char *>(buffer);
  std::string data;
  if (open->mode == FileMode::Binary) {
    data.assign(in, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      if (in[i] == '\n')
        data += '\r';
      data += in[i];
    }
  }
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

int FakePlatform::sync(int fd) {
  if (injected("sync", nameOf(fd)))
    return -1;
  Open *open = descriptor(fd);
  if (!open)
    return fail(BAD_HANDLE);
  open->file->durable = open->file->bytes;
  return 0;
}

int FakePlatform::close(int fd) {
  bool failed = injected("close", nameOf(fd));
  if (open_.erase(fd) == 0)
    return fail(BAD_HANDLE);
  return failed ? -1 : 0;
}

int FakePlatform::attachStream(int fd) {
  if (injected("attachStream", nameOf(fd)))
    return -1;
  if (!descriptor(fd))
    return fail(BAD_HANDLE);
  int stream = nextStream_++;
  streams_[stream] = fd;
  return stream;
}

long FakePlatform::readLine(int stream, char *buffer, int size) {
  auto it = streams_.find(stream);
  if (injected("readLine", nameOf(it == streams_.end() ? -1 : it->second)))
    return -1;
  Open *open = it == streams_.end() ? nullptr : descriptor(it->second);
  if (!open || !open->canRead || size < 1)
    return fail(BAD_HANDLE);
  const std::string &bytes = open->file->bytes;
  auto position = static_cast<std::size_t>(open->position);
  int taken = 0;
  while (!open->atEnd && taken < size - 1 && position < bytes.size()) {
    char c = bytes[position++];
    if (c == CTRL_Z) {
      open->atEnd = true;
    } else if (c != '\r') {
      buffer[taken++] = c;
      if (c == '\n')
        break;
    }
  }
  open->position = static_cast<std::int64_t>(position);
  buffer[taken] = '\0';
  return taken;
}

long FakePlatform::writeText(int stream, std::string_view text) {
  auto it = streams_.find(stream);
  if (it == streams_.end()) {
    injected("writeText", std::to_string(text.size()));
    return fail(BAD_HANDLE);
  }
  return write(it->second, text.data(), text.size());
}

int FakePlatform::closeStream(int stream) {
  bool failed = injected(
      "closeStream", nameOf(streams_.count(stream) ? streams_[stream] : -1));
  auto it = streams_.find(stream);
  if (it == streams_.end())
    return fail(BAD_HANDLE);
  open_.erase(it->second);
  streams_.erase(it);
  return failed ? -1 : 0;
}

int FakePlatform::remove(std::string_view path) {
  if (injected("remove", path))
    return -1;
  auto it = files_.find(key(path));
  if (it == files_.end())
    return fail(DOS_FILE_NOT_FOUND);
  if (it->second->readOnly)
    return fail(DOS_ACCESS_DENIED);
  files_.erase(it);
  return 0;
}

bool FakePlatform::searchDirectory(std::string_view pattern,
                                   std::vector<DirectoryEntry> &entries) {
  entries.clear();
  if (injected("searchDirectory", pattern))
    return false;
  std::string directory = key(pattern.substr(0, pattern.find_last_of('\\')));
  for (const auto &[k, file] : files_) {
    if (file->hidden || parentOf(k) != directory)
      continue;
    bool dos = isDosName(file->name);
    entries.push_back({dos ? toUpperDos(file->name) : file->name, dos});
  }
  if (entries.empty()) {
    fail(DOS_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

std::unique_ptr<char[]> FakePlatform::allocate(std::size_t size) {
  if (injected("allocate", std::to_string(size)))
    return nullptr;
  if (size == 0 || size > freeMemory_) {
    fail(NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

} // namespace dizivav
