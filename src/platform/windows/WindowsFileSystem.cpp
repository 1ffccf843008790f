#include "platform/windows/WindowsFileSystem.h"

#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/InterruptedRun.h"
#include "platform/ReplacementName.h"
#include "platform/SearchFilter.h"
#include "platform/TemporaryFile.h"
#include "platform/TextMode.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"

#include <algorithm>
#include <set>
#include <windows.h>

namespace dizivav {

namespace {

// A commit that meets another open of the file it replaces, in the moment
// between letting its own hold go and the rename, tries this often, this
// many milliseconds apart.
constexpr int COMMIT_ATTEMPTS = 10;
constexpr DWORD COMMIT_PAUSE_MS = 20;

// Deny-none never shares deletion: what is read cannot be replaced meanwhile.
constexpr DWORD DENY_NONE = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD DENY_ALL = 0;

DWORD desiredAccess(int access) {
  return ((access & 1) ? GENERIC_READ : 0) | ((access & 2) ? GENERIC_WRITE : 0);
}

// What no replacement of the tool's is: it makes hidden plain files only.
constexpr DWORD NOT_OURS = FILE_ATTRIBUTE_DIRECTORY |
                           FILE_ATTRIBUTE_REPARSE_POINT |
                           FILE_ATTRIBUTE_READONLY;

bool isNameTaken(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Deletes the replacement a run that ended before its commit left at path:
// a hidden file, as the tool makes it, that no open holds (a run still
// writing its replacement shares nothing, so this open fails). Anything
// else there (a link, a directory, a file of someone else's) stays.
void clearLeftover(const std::wstring &path) {
  HANDLE h = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           DENY_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
      !(info.dwFileAttributes & NOT_OURS)) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition,
                                 sizeof disposition);
  }
  ::CloseHandle(h);
}

} // namespace

WindowsFileSystem::WindowsFileSystem(DriveMap drives, Location current)
    : paths_(std::move(drives), std::move(current)) {}

WindowsFileSystem::WindowsFileSystem(Startup startup)
    : WindowsFileSystem(std::move(startup.drives), std::move(startup.current)) {
}

WindowsFileSystem::~WindowsFileSystem() {
  InterruptCleanup::Critical critical;
  if (markHeld_)
    ::CloseHandle(markHeld_);
  for (auto &[fd, d] : descriptors_)
    if (d.handle) {
      InterruptCleanup::handleClosing(d.handle);
      ::CloseHandle(d.handle);
    }
  for (auto &[fd, r] : replacements_) {
    ::DeleteFileW(r.path.c_str());
    InterruptCleanup::forgetTemporary(r.path);
  }
}

int WindowsFileSystem::fail(int dosError) {
  lastError_ = dosError;
  return -1;
}

int WindowsFileSystem::failWin32(unsigned long error, IoDirection direction) {
  return fail(dosErrorFromWin32(error, direction));
}

int WindowsFileSystem::failLast(IoDirection direction) {
  return failWin32(::GetLastError(), direction);
}

WindowsFileSystem::Descriptor *WindowsFileSystem::descriptor(int fd) {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : &it->second;
}

int WindowsFileSystem::adopt(void *handle, int access, FileMode mode) {
  int fd = nextDescriptor_++;
  Descriptor &d = descriptors_[fd];
  d.handle = handle;
  d.access = access;
  d.mode = mode;
  return fd;
}

// --- Names ----------------------------------------------------------------

bool WindowsFileSystem::exists(std::string_view path) {
  HostEntry entry;
  int error = paths_.locateEntry(path, entry);
  if (!error && (!entry.exists || entry.isDirectory()))
    error = DOS_FILE_NOT_FOUND;
  if (!error) {
    // What the name leads to must be a file in the drive: a link the host
    // made need not say it is one (under Wine it does not).
    HANDLE h = openForQuery(entry.path());
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE)
      error = dosErrorFromWin32(::GetLastError());
    else if (!(error = paths_.insideDrive(h, *entry.drive)) &&
             (!::GetFileInformationByHandle(h, &info) ||
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
      error = DOS_FILE_NOT_FOUND;
    if (h != INVALID_HANDLE_VALUE)
      ::CloseHandle(h);
  }
  if (error) {
    fail(error);
    return false;
  }
  return true;
}

std::string WindowsFileSystem::currentDirectory() {
  return paths_.current().dosPath();
}

int WindowsFileSystem::remove(std::string_view path) {
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error);
  if (!entry.exists)
    return fail(DOS_FILE_NOT_FOUND);
  if (entry.isDirectory() || (entry.attributes & FILE_ATTRIBUTE_READONLY))
    return fail(DOS_ACCESS_DENIED); // no file, or the read-only attribute
  // The name itself goes, never what a link there leads to; sharing nothing,
  // so that any open of the file anywhere refuses it, as DOS does.
  HANDLE h =
      ::CreateFileW(entry.path().c_str(), DELETE, DENY_ALL, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return failLast();
  bool deleted;
  DWORD error;
  {
    // Forgotten first: an interrupt must never delete a name that another
    // run may have taken since.
    InterruptCleanup::Critical critical;
    bool temporary = InterruptCleanup::forgetTemporary(entry.path());
    FILE_DISPOSITION_INFO disposition{TRUE};
    deleted = ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition,
                                           sizeof disposition);
    error = deleted ? 0 : ::GetLastError();
    ::CloseHandle(h);
    if (!deleted && temporary)
      InterruptCleanup::rememberTemporary(entry.path());
  }
  return deleted ? 0 : failWin32(error);
}

// --- Opening --------------------------------------------------------------

int WindowsFileSystem::finishOpen(void *handle, const HostEntry &entry,
                                  const OpenRequest &request,
                                  const FileId *expected, FileId &opened) {
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!::GetFileInformationByHandle(handle, &info))
    error = dosErrorFromWin32(::GetLastError());
  else if (::GetFileType(handle) != FILE_TYPE_DISK ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = DOS_ACCESS_DENIED; // only files are opened
  else if ((request.access & WRITE) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    error = DOS_ACCESS_DENIED; // read-only, also for an administrator
  if (!error)
    error = paths_.insideDrive(handle, *entry.drive);
  if (!error) {
    opened = {info.dwVolumeSerialNumber,
              (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (expected && *expected != opened)
      error = DOS_ACCESS_DENIED; // not the file that was read: wait for it
  }
  if (!error && request.truncate && !::SetEndOfFile(handle))
    error = dosErrorFromWin32(::GetLastError(), IoDirection::Write);
  if (error) {
    ::CloseHandle(handle);
    return fail(error);
  }
  return adopt(handle, request.access, request.mode);
}

int WindowsFileSystem::openPath(std::string_view path,
                                const OpenRequest &request) {
  auto key = paths_.fullPath(path);
  auto read = key ? filesRead_.find(*key) : filesRead_.end();
  const FileId *expected = (request.access & WRITE) && read != filesRead_.end()
                               ? &read->second
                               : nullptr;
  DWORD share = request.exclusive ? DENY_ALL : DENY_NONE;
  // Twice at most: a name that comes or goes between looking and opening.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostEntry entry;
    if (int error = paths_.locateEntry(path, entry))
      return fail(error);
    if (!entry.exists && !request.create)
      return fail(DOS_FILE_NOT_FOUND);
    if (entry.exists && entry.isDirectory() && !entry.isLink())
      return fail(DOS_ACCESS_DENIED);
    // A new file is made exclusively, never through a link left at its name.
    DWORD disposition = entry.exists ? OPEN_EXISTING : CREATE_NEW;
    DWORD flags = FILE_ATTRIBUTE_NORMAL |
                  (entry.exists ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h =
        ::CreateFileW(entry.path().c_str(), desiredAccess(request.access),
                      share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (entry.exists ? error == ERROR_FILE_NOT_FOUND : isNameTaken(error))
        continue;
      return failWin32(error);
    }
    FileId opened;
    int fd = finishOpen(h, entry, request, entry.exists ? expected : nullptr,
                        opened);
    if (fd >= 0 && !(request.access & WRITE) && key)
      filesRead_[*key] = opened;
    return fd;
  }
  return fail(DOS_ACCESS_DENIED); // still changing: perhaps settled soon
}

int WindowsFileSystem::openExclusiveUpdate(std::string_view path) {
  return openPath(path, {READ | WRITE, true, false, false, FileMode::Binary});
}

int WindowsFileSystem::openSharedRead(std::string_view path) {
  return openPath(path, {READ, false, false, false, FileMode::Text});
}

int WindowsFileSystem::openExclusiveOutput(std::string_view path) {
  // Emptied only once the open holds the file against every other.
  return openPath(path, {WRITE, true, true, true, FileMode::Text});
}

int WindowsFileSystem::openExclusiveHold(std::string_view path) {
  // A link at the name is replaced, never held: it has no file of its own.
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error);
  if (entry.exists && entry.isLink())
    return fail(DOS_FILE_NOT_FOUND);
  int fd = openPath(path, {WRITE, true, false, false, FileMode::Binary});
  if (fd >= 0)
    descriptors_[fd].hold = true;
  return fd;
}

int WindowsFileSystem::createReplacement(std::string_view path, int modelFd) {
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error);
  Descriptor *model = descriptor(modelFd);
  if (!model)
    return fail(DOS_BAD_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(model->handle, &info))
    return failLast();
  DWORD error = 0;
  bool notOurs = false;
  auto make = [&](const std::string &suffix, int &made) {
    std::wstring host =
        joinLongPath(entry.directory, besideName(entry.name, suffix));
    // An interrupt between making the file and remembering it would leave it.
    InterruptCleanup::Critical critical;
    HANDLE h = ::CreateFileW(
        host.c_str(), GENERIC_WRITE, DENY_ALL, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      if (!isNameTaken(error))
        return ReplacementAttempt::Failed;
      // Still there after the clearing: a replacement another run writes,
      // or something the tool never made there, which is refused.
      DWORD attributes = ::GetFileAttributesW(host.c_str());
      notOurs =
          attributes != INVALID_FILE_ATTRIBUTES &&
          (!(attributes & FILE_ATTRIBUTE_HIDDEN) || (attributes & NOT_OURS));
      return notOurs ? ReplacementAttempt::Failed : ReplacementAttempt::Taken;
    }
    InterruptCleanup::rememberTemporary(host, h);
    made = adopt(h, WRITE, FileMode::Binary);
    // Never read-only, as its model may be: a read-only backup would keep
    // every later run out once the text file is writable again.
    replacements_[made] = {host, entry.path()};
    return ReplacementAttempt::Made;
  };
  auto clear = [&](const std::string &suffix) {
    clearLeftover(
        joinLongPath(entry.directory, besideName(entry.name, suffix)));
  };
  bool taken = false;
  int fd = makeReplacement(clear, make, taken);
  if (fd >= 0)
    return fd;
  return taken     ? fail(DOS_ACCESS_DENIED)
         : notOurs ? fail(DOS_INVALID_DATA)
                   : failWin32(error);
}

void WindowsFileSystem::releaseHolds(const std::wstring &path) {
  HANDLE target = openForQuery(path);
  BY_HANDLE_FILE_INFORMATION replaced, held;
  bool known = target != INVALID_HANDLE_VALUE &&
               ::GetFileInformationByHandle(target, &replaced);
  if (target != INVALID_HANDLE_VALUE)
    ::CloseHandle(target);
  if (!known)
    return;
  for (auto &[fd, d] : descriptors_)
    if (d.hold && d.handle && ::GetFileInformationByHandle(d.handle, &held) &&
        held.dwVolumeSerialNumber == replaced.dwVolumeSerialNumber &&
        held.nFileIndexHigh == replaced.nFileIndexHigh &&
        held.nFileIndexLow == replaced.nFileIndexLow) {
      ::CloseHandle(d.handle);
      d.handle = nullptr;
    }
}

bool WindowsFileSystem::takeReplacement(int fd, Replacement &r, void *&handle) {
  auto it = replacements_.find(fd);
  Descriptor *d = descriptor(fd);
  if (it == replacements_.end() || !d)
    return fail(DOS_BAD_HANDLE) == 0;
  r = std::move(it->second);
  replacements_.erase(it);
  handle = d->handle;
  descriptors_.erase(fd);
  return true;
}

int WindowsFileSystem::commitReplacement(int fd) {
  Replacement r;
  HANDLE h;
  if (!takeReplacement(fd, r, h))
    return -1;
  // Held to the end: the replacement is either in its place or deleted.
  InterruptCleanup::Critical critical;
  InterruptCleanup::forgetTemporary(r.path);
  // No longer hidden once in place.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  DWORD error =
      ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)
          ? 0
          : ::GetLastError();
  if (!::CloseHandle(h) && !error)
    error = ::GetLastError();
  if (!error)
    releaseHolds(r.target);
  for (int attempt = 1; !error; ++attempt) {
    if (::MoveFileExW(r.path.c_str(), r.target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      break;
    error = ::GetLastError();
    bool busy =
        error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (!busy || attempt == COMMIT_ATTEMPTS)
      break;
    error = 0;
    ::Sleep(COMMIT_PAUSE_MS);
  }
  if (error) {
    ::SetFileAttributesW(r.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(r.path.c_str());
    return failWin32(error, IoDirection::Write);
  }
  return 0;
}

int WindowsFileSystem::discardReplacement(int fd) {
  Replacement r;
  HANDLE h;
  if (!takeReplacement(fd, r, h))
    return -1;
  InterruptCleanup::Critical critical;
  InterruptCleanup::handleClosing(h);
  ::CloseHandle(h);
  if (!::DeleteFileW(r.path.c_str()))
    return failLast(); // still remembered: an interrupt tries once more
  InterruptCleanup::forgetTemporary(r.path);
  return 0;
}

int WindowsFileSystem::locateMark(std::string_view path, std::wstring &mark) {
  // Beside the name: what a link there leads to is no business of the mark.
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return error;
  mark = joinLongPath(entry.directory, markName(entry.name));
  return 0;
}

namespace {

// The one line of a mark, the same however its names were spelled.
std::string markLine(std::string_view backupPath, std::string_view textPath) {
  return unfinishedRunMarkLine(toUpperDos(backupPath), toUpperDos(textPath));
}

// Opens what is at a mark's name to look at it: read only, and refused
// while the run that placed it still holds it for writing.
HANDLE openMarkToRead(const std::wstring &mark) {
  return ::CreateFileW(mark.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// 0 when the open file is a mark as this program makes it (a plain file
// holding line), DOS_INVALID_DATA when it is something else, or a Windows
// error.
DWORD checkMark(HANDLE h, std::string_view line, bool &believed) {
  believed = false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info))
    return ::GetLastError();
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;
  if (info.nNumberOfLinks != 1)
    return 0;
  std::string content(line.size() + 1, '\0');
  DWORD got = 0;
  if (!::ReadFile(h, content.data(), static_cast<DWORD>(content.size()), &got,
                  nullptr))
    return ::GetLastError();
  believed = std::string_view(content.data(), got) == line;
  return 0;
}

} // namespace

int WindowsFileSystem::placeMark(std::string_view path,
                                 std::string_view backupPath) {
  std::wstring mark;
  if (int error = locateMark(path, mark))
    return fail(error);
  // Says, to whoever finds it, what it keeps.
  std::string line = markLine(backupPath, path);
  // Made new, never through what is at its name; held while this run lives.
  HANDLE h =
      ::CreateFileW(mark.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH |
                        FILE_FLAG_OPEN_REPARSE_POINT,
                    nullptr);
  if (h == INVALID_HANDLE_VALUE && isNameTaken(::GetLastError())) {
    // An unfinished run's mark for the same backup already says it all:
    // this run takes it over.
    int found = findMark(path, backupPath);
    if (found == 1)
      h = ::CreateFileW(mark.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    else if (found == 2)
      return 0;
    else
      return found < 0 ? -1 : fail(DOS_ACCESS_DENIED);
    if (h == INVALID_HANDLE_VALUE)
      return failLast(IoDirection::Write);
    markHeld_ = h;
    InterruptCleanup::recordsChanging(backupPath, path);
    return 0;
  }
  if (h == INVALID_HANDLE_VALUE)
    return failLast(IoDirection::Write);
  DWORD written = 0;
  DWORD error = ::WriteFile(h, line.data(), static_cast<DWORD>(line.size()),
                            &written, nullptr) &&
                        written == line.size() && ::FlushFileBuffers(h)
                    ? 0
                    : ::GetLastError();
  if (error) {
    ::CloseHandle(h);
    ::DeleteFileW(mark.c_str());
    return failWin32(error, IoDirection::Write);
  }
  markHeld_ = h;
  InterruptCleanup::recordsChanging(backupPath, path);
  return 0;
}

int WindowsFileSystem::findMark(std::string_view path,
                                std::string_view backupPath) {
  std::wstring mark;
  if (int error = locateMark(path, mark))
    return fail(error);
  HANDLE h = openMarkToRead(mark);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
      return 0;
    // Held for writing: the run that placed it is still going.
    if (error == ERROR_SHARING_VIOLATION)
      return 2;
    return failWin32(error);
  }
  bool believed = false;
  DWORD error = checkMark(h, markLine(backupPath, path), believed);
  ::CloseHandle(h);
  if (error)
    return failWin32(error);
  return believed ? 1 : fail(DOS_INVALID_DATA);
}

int WindowsFileSystem::removeMark(std::string_view path) {
  std::wstring mark;
  if (int error = locateMark(path, mark))
    return fail(error);
  if (!::DeleteFileW(mark.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
    return failLast(IoDirection::Write);
  if (markHeld_) {
    ::CloseHandle(markHeld_);
    markHeld_ = nullptr;
  }
  InterruptCleanup::recordsSettled();
  return 0;
}

int WindowsFileSystem::createTemporary(std::string &name) {
  // Named before anything can fail, so that every message names it.
  name = temporaryName(1);
  std::wstring directory;
  const Drive *drive = nullptr;
  if (int error = paths_.resolveDirectory("", directory, drive))
    return fail(error);
  // One scan for the whole search: every name in any form and case.
  std::set<std::string> taken;
  WIN32_FIND_DATAW data;
  HANDLE find =
      ::FindFirstFileExW(joinLongPath(directory, L"*").c_str(), FindExInfoBasic,
                         &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return failLast(IoDirection::Read);
  do
    if (auto dos = dosFromWide(data.cFileName))
      taken.insert(toUpperDos(*dos));
  while (::FindNextFileW(find, &data));
  DWORD scanError = ::GetLastError();
  ::FindClose(find);
  if (scanError != ERROR_NO_MORE_FILES)
    return failWin32(scanError, IoDirection::Read);
  auto isTaken = [&](const std::string &n) { return taken.count(n) != 0; };
  auto create = [&](const std::string &candidate) {
    std::wstring host = joinLongPath(directory, wideFromDos(candidate));
    InterruptCleanup::Critical critical;
    HANDLE h = ::CreateFileW(
        host.c_str(), GENERIC_WRITE, DENY_ALL, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) { // perhaps a name taken since the scan
      DWORD error = ::GetLastError();
      return isNameTaken(error) ? NAME_TAKEN : failWin32(error);
    }
    InterruptCleanup::rememberTemporary(host, h);
    return adopt(h, WRITE, FileMode::Text);
  };
  int fd = createFirstFreeTemporary(name, isTaken, create);
  return fd == NAME_TAKEN ? fail(DOS_FILE_EXISTS) : fd;
}

void WindowsFileSystem::setMode(int fd, FileMode mode) {
  if (Descriptor *d = descriptor(fd))
    d->mode = mode;
}

// --- Descriptors ----------------------------------------------------------

void WindowsFileSystem::giveBackReadAhead(int fd, Descriptor &d) {
  if (std::size_t unread = streams_.takeReadAhead(fd)) {
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(unread);
    ::SetFilePointerEx(d.handle, back, nullptr, FILE_CURRENT);
  }
}

std::int64_t WindowsFileSystem::fileLength(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(DOS_BAD_HANDLE);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(d->handle, &size))
    return failLast();
  return size.QuadPart;
}

std::int64_t WindowsFileSystem::seek(int fd, std::int64_t offset) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(DOS_BAD_HANDLE);
  if (offset < 0)
    return fail(DOS_INVALID_FUNCTION);
  d->endOfText = false;
  streams_.takeReadAhead(fd); // an absolute seek: the read-ahead is moot
  LARGE_INTEGER to, now;
  to.QuadPart = offset;
  if (!::SetFilePointerEx(d->handle, to, &now, FILE_BEGIN))
    return failLast();
  return now.QuadPart;
}

long WindowsFileSystem::read(int fd, void *buffer, std::size_t size) {
  Descriptor *d = descriptor(fd);
  if (!d || !(d->access & READ))
    return fail(DOS_BAD_HANDLE);
  giveBackReadAhead(fd, *d);
  if (size == 0)
    return 0;
  char *bytes = static_cast<char *>(buffer);
  if (d->mode == FileMode::Binary)
    return readRaw(*d, bytes, size);
  auto raw = [&](char *into, std::size_t count) {
    return readRaw(*d, into, count);
  };
  return readTextData(raw, bytes, size, d->endOfText);
}

long WindowsFileSystem::readRaw(Descriptor &d, char *bytes, std::size_t size) {
  DWORD n = 0;
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  return ::ReadFile(d.handle, bytes, wanted, &n, nullptr)
             ? static_cast<long>(n)
             : failLast(IoDirection::Read);
}

bool WindowsFileSystem::writeAll(Descriptor &d, const char *data,
                                 std::size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(d.handle, data, chunk, &n, nullptr))
      return false;
    if (n == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

long WindowsFileSystem::writeTranslated(Descriptor &d, const char *data,
                                        std::size_t size) {
  auto writePiece = [&](const char *piece, std::size_t count) {
    return writeAll(d, piece, count);
  };
  if (!writeWithCrLf(std::string_view(data, size), writePiece))
    return failLast(IoDirection::Write);
  return static_cast<long>(size);
}

long WindowsFileSystem::write(int fd, const void *buffer, std::size_t size) {
  // An interrupt waits until the data is all written: never half a record.
  InterruptCleanup::Critical critical;
  Descriptor *d = descriptor(fd);
  if (!d || !(d->access & WRITE))
    return fail(DOS_BAD_HANDLE);
  giveBackReadAhead(fd, *d);
  const char *data = static_cast<const char *>(buffer);
  if (d->mode == FileMode::Text)
    return writeTranslated(*d, data, size);
  if (!writeAll(*d, data, size))
    return failLast(IoDirection::Write);
  return static_cast<long>(size);
}

int WindowsFileSystem::sync(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(DOS_BAD_HANDLE);
  return ::FlushFileBuffers(d->handle) ? 0 : failLast(IoDirection::Write);
}

int WindowsFileSystem::close(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d || replacements_.count(fd))
    return fail(DOS_BAD_HANDLE);
  streams_.descriptorClosed(fd);
  HANDLE h = d->handle;
  descriptors_.erase(fd);
  if (!h)
    return 0; // a hold a commit let go
  // Never a handle that an interrupt closes again, perhaps another file's.
  InterruptCleanup::Critical critical;
  InterruptCleanup::handleClosing(h);
  return ::CloseHandle(h) ? 0 : failLast(IoDirection::Write);
}

// --- Streams --------------------------------------------------------------

int WindowsFileSystem::attachStream(int fd) {
  Descriptor *d = descriptor(fd);
  if (!d)
    return fail(DOS_BAD_HANDLE);
  int handle = streams_.attach(fd);
  return handle ? handle : fail(DOS_INVALID_FUNCTION); // one per descriptor
}

long WindowsFileSystem::readLine(int handle, char *buffer, int size) {
  int fd = streams_.descriptorOf(handle);
  if (fd < 0)
    return fail(DOS_BAD_HANDLE);
  Descriptor &d = descriptors_[fd];
  if (!(d.access & READ))
    return fail(DOS_BAD_HANDLE);
  if (size <= 0)
    return 0;
  auto raw = [&](char *into, std::size_t count) {
    return readRaw(d, into, count);
  };
  return streams_.readLine(handle, raw, buffer, size, d.endOfText);
}

long WindowsFileSystem::writeText(int handle, std::string_view text) {
  int fd = streams_.descriptorOf(handle);
  if (fd < 0)
    return fail(DOS_BAD_HANDLE);
  Descriptor &d = descriptors_[fd];
  if (!(d.access & WRITE))
    return fail(DOS_BAD_HANDLE);
  giveBackReadAhead(fd, d);
  return writeTranslated(d, text.data(), text.size());
}

int WindowsFileSystem::closeStream(int handle) {
  std::optional<int> fd = streams_.detach(handle);
  if (!fd || *fd < 0) // none, or its descriptor was closed already
    return fail(DOS_BAD_HANDLE);
  return close(*fd);
}

// --- Directories and memory -----------------------------------------------

bool WindowsFileSystem::searchDirectory(std::string_view pattern,
                                        std::vector<DirectoryEntry> &entries) {
  entries.clear();
  auto [directoryPart, wildcard] = splitSearchPattern(pattern);
  std::wstring directory;
  const Drive *drive = nullptr;
  int error = paths_.resolveDirectory(directoryPart, directory, drive);
  if (!error) {
    // Only a directory inside the drive is listed.
    HANDLE h = openForQuery(directory);
    error = h == INVALID_HANDLE_VALUE ? dosErrorFromWin32(::GetLastError())
                                      : paths_.insideDrive(h, *drive);
    if (h != INVALID_HANDLE_VALUE)
      ::CloseHandle(h);
  }
  WIN32_FIND_DATAW data;
  HANDLE find = INVALID_HANDLE_VALUE;
  if (!error) {
    find = ::FindFirstFileExW(joinLongPath(directory, L"*").c_str(),
                              FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
      error = dosErrorFromWin32(::GetLastError(), IoDirection::Read);
  }
  if (error) {
    fail(error);
    return false;
  }
  SearchFilter filter(wildcard);
  do {
    DWORD attributes = data.dwFileAttributes;
    std::wstring_view host = data.cFileName;
    if (host == L"." || host == L".." ||
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
      continue; // as DOS leaves them out
    bool outside = false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link counts as what it leads to, if that is inside the drive.
      HANDLE h = openForQuery(joinLongPath(directory, host));
      if (h == INVALID_HANDLE_VALUE)
        continue; // leads nowhere
      BY_HANDLE_FILE_INFORMATION info;
      outside = paths_.insideDrive(h, *drive) == DOS_OUTSIDE_DRIVE;
      bool file = ::GetFileInformationByHandle(h, &info) &&
                  !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      ::CloseHandle(h);
      if (!outside && !file)
        continue;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      continue;
    }
    filter.offer(
        dosFromWide(host).value_or(""), [&] { return utf8FromWide(host); },
        outside);
  } while (::FindNextFileW(find, &data));
  DWORD readError = ::GetLastError();
  ::FindClose(find);
  if (readError != ERROR_NO_MORE_FILES) // a failed read is no end
    return failWin32(readError, IoDirection::Read) == 0;
  entries = filter.listed();
  return !entries.empty() || fail(DOS_FILE_NOT_FOUND) == 0;
}

std::unique_ptr<char[]> WindowsFileSystem::allocate(std::size_t size) {
  std::unique_ptr<char[]> memory = allocateZeroed(size);
  if (!memory)
    lastError_ = DOS_NOT_ENOUGH_MEMORY;
  return memory;
}

} // namespace dizivav
