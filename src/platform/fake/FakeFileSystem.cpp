#include "platform/fake/FakeFileSystem.h"

#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/HostName.h"
#include "platform/ReplacementName.h"
#include "platform/SearchFilter.h"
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

// --- Opens
// --------------------------------------------------------------------

class FakeFileSystem::Io final : public ReplacementIo {
public:
  Io(FakeFileSystem &fs, std::shared_ptr<Node> node, std::string key,
     bool exclusive, std::string replaces = {})
      : ReplacementIo(fs.errorSlot()), node(std::move(node)),
        key(std::move(key)), exclusive(exclusive),
        replaces(std::move(replaces)), fs_(fs) {
    fs_.open_.insert(this);
  }
  ~Io() override { close(); }

  long readAt(std::int64_t offset, char *into, std::size_t size) override {
    const std::string &bytes = node->bytes;
    auto position = static_cast<std::size_t>(offset);
    std::size_t taken = 0;
    if (position < bytes.size())
      taken = std::min(size, bytes.size() - position);
    std::memcpy(into, bytes.data() + std::min(position, bytes.size()), taken);
    return static_cast<long>(taken);
  }
  long writeAt(std::int64_t offset, const char *data,
               std::size_t size) override {
    std::string &bytes = node->bytes;
    auto position = static_cast<std::size_t>(offset);
    if (bytes.size() < position + size)
      bytes.resize(position + size, '\0');
    bytes.replace(position, size, data, size);
    if (fs_.writeObserver_)
      fs_.writeObserver_(key, offset, size);
    return static_cast<long>(size);
  }
  std::int64_t length() override {
    return static_cast<std::int64_t>(node->bytes.size());
  }
  int sync() override {
    node->durable = node->bytes;
    return 0;
  }
  int close() override {
    if (!released)
      fs_.open_.erase(this);
    released = true;
    return 0;
  }
  FileIdentity identity() override {
    return {0, reinterpret_cast<std::uintptr_t>(node.get())};
  }
  int commit() override {
    close();
    fs_.files_.erase(key);
    // Whoever still has the old file open keeps it, as an unlinked file.
    node->name =
        hostFromDosName(replaces.substr(replaces.find_last_of('\\') + 1));
    node->hidden = false;
    fs_.files_[replaces] = node;
    return 0;
  }
  int discard() override {
    close();
    auto it = fs_.files_.find(key);
    if (it != fs_.files_.end() && it->second == node)
      fs_.files_.erase(it);
    return 0;
  }

  std::shared_ptr<Node> node;
  std::string key;
  bool exclusive;
  std::string replaces;  // for a replacement: the key it takes the place of
  bool released = false; // closed, or its process ended

private:
  FakeFileSystem &fs_;
};

FakeFileSystem::FakeFileSystem(std::string currentDirectory,
                               std::function<int()> clock)
    : currentDirectory_(dosFromHostPath(currentDirectory)),
      clock_(std::move(clock)) {}

// --- Setting up -------------------------------------------------------------

void FakeFileSystem::addFile(std::string_view path, std::string_view bytes,
                             bool readOnly, bool hidden) {
  std::string k = key(path);
  auto file = std::make_shared<Node>();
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

void FakeFileSystem::addMarkInProgress(std::string_view path,
                                       std::string_view backupPath,
                                       MarkKind kind, int seconds,
                                       bool finished) {
  marks_[key(path)] = {std::string(backupPath), kind,
                       seconds < 0 ? -1 : clock_() + seconds, finished};
}

bool FakeFileSystem::heldByAnother(const Mark &mark) const {
  return mark.heldUntil && (*mark.heldUntil < 0 || clock_() < *mark.heldUntil);
}

const FakeFileSystem::Mark *FakeFileSystem::markAt(const std::string &k) const {
  auto it = marks_.find(k);
  if (it == marks_.end())
    return nullptr;
  const Mark &mark = it->second;
  // Its run has ended and finished, taking its mark with it.
  if (mark.heldUntil && !heldByAnother(mark) && mark.goesWithItsRun)
    return nullptr;
  return &mark;
}

bool FakeFileSystem::hasMark(std::string_view path) const {
  return markAt(key(path)) != nullptr;
}

void FakeFileSystem::releaseAll() {
  for (Io *io : open_)
    io->released = true;
  open_.clear();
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
  for (const Io *open : open_)
    if (open->key == k && (exclusive || open->exclusive))
      return true;
  return false;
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

int FakeFileSystem::lookAt(std::string_view path, ObjectAt &found) {
  found = {};
  std::string k;
  if (!locate(path, k))
    return -1;
  if (auto it = files_.find(k); it != files_.end())
    found = {ObjectKind::File,
             !it->second->readOnly,
             {0, reinterpret_cast<std::uintptr_t>(it->second.get())}};
  else if (directoryExists(k))
    found.kind = ObjectKind::Directory;
  return 0;
}

File FakeFileSystem::openFile(std::string_view path, OpenMode mode) {
  bool write = mode != OpenMode::SharedRead;
  bool exclusive = write;
  bool create = mode == OpenMode::ExclusiveOutput;
  std::string k;
  if (!resolve(path, k))
    return File();
  auto it = files_.find(k);
  if (it == files_.end()) {
    if (directoryExists(k))
      return fail(DOS_ACCESS_DENIED), File(); // a directory is no file to open
    if (!create || !directoryExists(parentOf(k)))
      return fail(DOS_FILE_NOT_FOUND), File();
    auto file = std::make_shared<Node>();
    file->name = hostFromDosName(k.substr(k.find_last_of('\\') + 1));
    it = files_.emplace(k, file).first;
  } else {
    if (write && it->second->readOnly)
      return fail(DOS_ACCESS_DENIED), File();
    if (heldAgainst(k, exclusive))
      return fail(DOS_ACCESS_DENIED), File();
    if (create) {
      // Emptied only now that nobody else can be reading it.
      it->second->bytes.clear();
    }
  }
  static constexpr FileAccess ACCESS[] = {FileAccess::ReadWrite,
                                          FileAccess::Read, FileAccess::Write,
                                          FileAccess::Write};
  bool text = mode == OpenMode::SharedRead || mode == OpenMode::ExclusiveOutput;
  return File(std::make_unique<Io>(*this, it->second, k, exclusive),
              ACCESS[static_cast<int>(mode)],
              text ? FileMode::Text : FileMode::Binary);
}

Replacement FakeFileSystem::createReplacement(std::string_view path,
                                              File &model) {
  std::string target;
  if (!locate(path, target))
    return Replacement();
  if (!model)
    return fail(DOS_BAD_HANDLE), Replacement();
  auto *modelOpen = dynamic_cast<Io *>(model.underlying());
  if (!modelOpen)
    return fail(DOS_BAD_HANDLE), Replacement();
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
  std::unique_ptr<Io> made;
  auto make = [&](const std::string &suffix, int &fd) {
    std::string k = keyOf(suffix);
    if (files_.count(k) != 0 || directoryExists(k))
      return ReplacementAttempt::Taken;
    auto file = std::make_shared<Node>();
    file->name = besideName(name, suffix);
    file->hidden = true;
    file->readOnly = false; // a read-only backup would keep later runs out
    files_[k] = file;
    made = std::make_unique<Io>(*this, file, k, true, target);
    fd = 0;
    return ReplacementAttempt::Made;
  };
  bool taken = false;
  if (makeReplacement(clear, make, taken) < 0)
    return fail(DOS_ACCESS_DENIED), Replacement();
  return Replacement(std::move(made));
}

void FakeFileSystem::noteChanges(std::string_view note) {
  changesNote_ = std::string(note);
}

int FakeFileSystem::placeMarkAt(std::string_view path,
                                std::string_view backupPath, MarkKind kind) {
  std::string k;
  if (!locate(path, k))
    return -1;
  const Mark *mark = markAt(k);
  // Only a mark for the same backup is taken over.
  if (mark && toUpperDos(mark->backupPath) != backupPath)
    return fail(DOS_INVALID_DATA);
  // Nor one whose run goes on, to remove it under this run's changes.
  if (mark && heldByAnother(*mark))
    return fail(DOS_ACCESS_DENIED);
  // One taken over keeps what it says.
  if (!mark)
    marks_[k] = {std::string(backupPath), kind, std::nullopt};
  else
    marks_[k].heldUntil.reset();
  marksOfThisRun_.insert(k);
  return 0;
}

MarkFound FakeFileSystem::findMarkAt(std::string_view path,
                                     std::string_view backupPath) {
  std::string k;
  if (!locate(path, k))
    return MarkFound::Unknown;
  const Mark *mark = markAt(k);
  if (!mark)
    return MarkFound::None;
  // A mark for another backup is none this run made.
  if (toUpperDos(mark->backupPath) != backupPath)
    return fail(DOS_INVALID_DATA), MarkFound::Unknown;
  if (marksOfThisRun_.count(k) != 0 || heldByAnother(*mark))
    return mark->kind == MarkKind::Restore ? MarkFound::RestoreInProgress
                                           : MarkFound::InProgress;
  return mark->kind == MarkKind::Restore ? MarkFound::RestoreEnded
                                         : MarkFound::Ended;
}

int FakeFileSystem::removeMark(std::string_view path) {
  std::string k;
  if (!locate(path, k))
    return -1;
  if (markObserver_ && markAt(k))
    markObserver_(k);
  marks_.erase(k);
  marksOfThisRun_.erase(k);
  return 0;
}

int FakeFileSystem::listNames(std::set<std::string> &names) {
  for (const std::string &name : namesIn("."))
    names.insert(toUpperDos(dosFromHostName(name).value_or(name)));
  return 0;
}

File FakeFileSystem::createExclusive(std::string_view name) {
  std::string k = joinDosPath(currentDirectory_, toUpperDos(name));
  // Taken as a file or as a directory.
  if (files_.count(k) != 0 || directoryExists(k))
    return fail(DOS_FILE_EXISTS), File();
  auto file = std::make_shared<Node>();
  file->name = std::string(name);
  files_[k] = file;
  return File(std::make_unique<Io>(*this, file, k, true), FileAccess::Write,
              FileMode::Text);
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

} // namespace dizivav
