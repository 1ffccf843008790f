#include "platform/windows/WindowsFileSystem.h"

#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/InterruptedRun.h"
#include "platform/ReplacementName.h"
#include "platform/SearchFilter.h"
#include "platform/TextMode.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"
#include "platform/windows/WindowsFile.h"
#include "platform/windows/WindowsReplacement.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>
#include <windows.h>

namespace dizivav {

namespace {

// Deny-none never shares deletion: what is read cannot be replaced meanwhile.
constexpr DWORD DENY_NONE = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD DENY_ALL = 0;

DWORD desiredAccess(FileAccess access) {
  return (mayRead(access) ? GENERIC_READ : 0) |
         (mayWrite(access) ? GENERIC_WRITE : 0);
}

// What no replacement of the tool's is: it makes hidden plain files only.
constexpr DWORD NOT_OURS = FILE_ATTRIBUTE_DIRECTORY |
                           FILE_ATTRIBUTE_REPARSE_POINT |
                           FILE_ATTRIBUTE_READONLY;

bool isNameTaken(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// What the exclusive create of host failing with error says. A new name
// refused while nothing is at it is the folder's permissions, no other
// process's hold (a busy file is one that exists), so no wait can clear it.
int dosErrorCreating(DWORD error, const std::wstring &host) {
  if (error == ERROR_ACCESS_DENIED &&
      ::GetFileAttributesW(host.c_str()) == INVALID_FILE_ATTRIBUTES &&
      ::GetLastError() == ERROR_FILE_NOT_FOUND)
    return DOS_CANNOT_MAKE;
  return dosErrorFromWin32(error);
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
  if (markHeld_)
    ::CloseHandle(markHeld_);
}

int WindowsFileSystem::failWin32(unsigned long error, IoDirection direction) {
  return fail(dosErrorFromWin32(error, direction));
}

int WindowsFileSystem::failLast(IoDirection direction) {
  return failWin32(::GetLastError(), direction);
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

int WindowsFileSystem::lookAt(std::string_view path, ObjectAt &found) {
  found = {};
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error);
  if (!entry.exists)
    return 0;
  found.kind = entry.isLink()        ? ObjectKind::Link
               : entry.isDirectory() ? ObjectKind::Directory
                                     : ObjectKind::File;
  if (found.kind != ObjectKind::File)
    return 0;
  found.writable = !(entry.attributes & FILE_ATTRIBUTE_READONLY);
  // Its names and identity, from an open that reads nothing of it.
  HANDLE h = openForQuery(entry.path());
  if (h == INVALID_HANDLE_VALUE)
    return failLast(IoDirection::Read);
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h, &info))
    found.identity = {info.dwVolumeSerialNumber,
                      (std::uint64_t(info.nFileIndexHigh) << 32) |
                          info.nFileIndexLow};
  ::CloseHandle(h);
  return 0;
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

File WindowsFileSystem::finishOpen(void *handle, const HostEntry &entry,
                                   const OpenRequest &request) {
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!::GetFileInformationByHandle(handle, &info))
    error = dosErrorFromWin32(::GetLastError());
  else if (::GetFileType(handle) != FILE_TYPE_DISK ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = DOS_ACCESS_DENIED; // only files are opened
  else if (mayWrite(request.access) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    error = DOS_ACCESS_DENIED; // read-only, also for an administrator
  if (!error)
    error = paths_.insideDrive(handle, *entry.drive);
  if (!error && request.truncate && !::SetEndOfFile(handle))
    error = dosErrorFromWin32(::GetLastError(), IoDirection::Write);
  if (error) {
    ::CloseHandle(handle);
    fail(error);
    return File();
  }
  return File(std::make_unique<WindowsFile>(errorSlot(), handle,
                                            request.hold ? &holds_ : nullptr),
              request.access, request.mode);
}

File WindowsFileSystem::openPath(std::string_view path,
                                 const OpenRequest &request) {
  DWORD share = request.exclusive ? DENY_ALL : DENY_NONE;
  // Twice at most: a name that comes or goes between looking and opening.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostEntry entry;
    if (int error = paths_.locateEntry(path, entry))
      return fail(error), File();
    if (!entry.exists && !request.create)
      return fail(DOS_FILE_NOT_FOUND), File();
    if (entry.exists && entry.isDirectory() && !entry.isLink())
      return fail(DOS_ACCESS_DENIED), File();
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
      return fail(entry.exists ? dosErrorFromWin32(error)
                               : dosErrorCreating(error, entry.path())),
             File();
    }
    return finishOpen(h, entry, request);
  }
  fail(DOS_ACCESS_DENIED); // still changing: perhaps settled soon
  return File();
}

File WindowsFileSystem::openFile(std::string_view path, OpenMode mode) {
  switch (mode) {
  case OpenMode::ExclusiveUpdate:
    return openPath(path, {FileAccess::ReadWrite, true, false, false,
                           FileMode::Binary, false});
  case OpenMode::SharedRead:
    return openPath(
        path, {FileAccess::Read, false, false, false, FileMode::Text, false});
  case OpenMode::ExclusiveOutput:
    // Emptied only once the open holds the file against every other.
    return openPath(
        path, {FileAccess::Write, true, true, true, FileMode::Text, false});
  case OpenMode::ExclusiveHold:
    break;
  }
  // A link at the name is replaced, never held: it has no file of its own.
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error), File();
  if (entry.exists && entry.isLink())
    return fail(DOS_FILE_NOT_FOUND), File();
  return openPath(
      path, {FileAccess::Write, true, false, false, FileMode::Binary, true});
}

Replacement WindowsFileSystem::createReplacement(std::string_view path,
                                                 File &model) {
  HostEntry entry;
  if (int error = paths_.locateEntry(path, entry))
    return fail(error), Replacement();
  auto *modelFile = dynamic_cast<WindowsFile *>(model.underlying());
  if (!modelFile)
    return fail(DOS_BAD_HANDLE), Replacement();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(modelFile->handle(), &info))
    return failLast(), Replacement();
  std::unique_ptr<WindowsReplacement> made;
  DWORD error = 0;
  std::wstring failed; // the name whose create failed
  bool notOurs = false;
  auto make = [&](const std::string &suffix, int &madeFd) {
    std::wstring host =
        joinLongPath(entry.directory, besideName(entry.name, suffix));
    failed = host;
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
    // Never read-only, as its model may be: a read-only backup would keep
    // every later run out once the text file is writable again.
    made = std::make_unique<WindowsReplacement>(
        errorSlot(), h, host, entry.path(),
        [this](const std::wstring &target) { releaseHolds(target); });
    madeFd = 0;
    return ReplacementAttempt::Made;
  };
  auto clear = [&](const std::string &suffix) {
    clearLeftover(
        joinLongPath(entry.directory, besideName(entry.name, suffix)));
  };
  bool taken = false;
  if (makeReplacement(clear, make, taken) < 0) {
    taken     ? fail(DOS_ACCESS_DENIED)
    : notOurs ? fail(DOS_INVALID_DATA)
              : fail(dosErrorCreating(error, failed));
    return Replacement();
  }
  return Replacement(std::move(made));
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
  std::vector<WindowsFile *> matching;
  for (WindowsFile *hold : holds_)
    if (::GetFileInformationByHandle(hold->handle(), &held) &&
        held.dwVolumeSerialNumber == replaced.dwVolumeSerialNumber &&
        held.nFileIndexHigh == replaced.nFileIndexHigh &&
        held.nFileIndexLow == replaced.nFileIndexLow)
      matching.push_back(hold);
  for (WindowsFile *hold : matching)
    hold->letGo();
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
// Opens what is at a mark's name to look at it: read only, beside the
// placer's hold (which shares reading), so that a mark still held is read
// too.
HANDLE openMarkToRead(const std::wstring &mark) {
  return ::CreateFileW(mark.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Whether the placer of the mark still holds it: a second open that shares
// no writing is refused while the placer's write hold lives.
bool markStillHeld(const std::wstring &mark) {
  HANDLE h = ::CreateFileW(
      mark.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
}

// 0 when the open file is a mark as this program makes it (a plain file
// holding one of the marks' lines for these paths, or nothing yet: a run
// killed between making it and writing its line, before any record
// changed), with its kind, or a Windows error. No kind when it is something
// else.
DWORD checkMark(HANDLE h, std::string_view backupPath,
                std::string_view textPath, std::optional<MarkKind> &kind) {
  kind.reset();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info))
    return ::GetLastError();
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;
  if (info.nNumberOfLinks != 1)
    return 0;
  std::string content(longestMarkLine(backupPath, textPath) + 1, '\0');
  DWORD got = 0;
  if (!::ReadFile(h, content.data(), static_cast<DWORD>(content.size()), &got,
                  nullptr))
    return ::GetLastError();
  kind =
      markKindOf(std::string_view(content.data(), got), backupPath, textPath);
  return 0;
}

} // namespace

int WindowsFileSystem::placeMarkAt(std::string_view path,
                                   std::string_view backupPath, MarkKind kind) {
  std::wstring mark;
  if (int error = locateMark(path, mark))
    return fail(error);
  // Says, to whoever finds it, what it keeps.
  std::string line = markLine(kind, backupPath, path);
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
    MarkFound found = findMarkAt(path, backupPath);
    if (found == MarkFound::Ended || found == MarkFound::RestoreEnded)
      h = ::CreateFileW(mark.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    else if (found == MarkFound::InProgress ||
             found == MarkFound::RestoreInProgress)
      // Its placer removes it once its own changes are on the disk, with
      // this run's still to come.
      return fail(DOS_ACCESS_DENIED);
    else
      return found == MarkFound::Unknown ? -1 : fail(DOS_ACCESS_DENIED);
    if (h == INVALID_HANDLE_VALUE)
      return failLast(IoDirection::Write);
    // Left empty by a run killed before its line: it says what it keeps.
    LARGE_INTEGER size{};
    DWORD written = 0;
    if (::GetFileSizeEx(h, &size) && size.QuadPart == 0 &&
        !(::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written,
                      nullptr) &&
          written == line.size() && ::FlushFileBuffers(h))) {
      DWORD error = ::GetLastError();
      ::CloseHandle(h);
      return failWin32(error, IoDirection::Write);
    }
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

void WindowsFileSystem::noteChanges(std::string_view note) {
  InterruptCleanup::recordsChanging(note);
}

MarkFound WindowsFileSystem::findMarkAt(std::string_view path,
                                        std::string_view backupPath) {
  std::wstring mark;
  if (int error = locateMark(path, mark))
    return fail(error), MarkFound::Unknown;
  HANDLE h = openMarkToRead(mark);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
      return MarkFound::None;
    // Held by an open that lets nobody read it: its kind cannot be told,
    // and a run's in progress is the guess that keeps the backup.
    if (error == ERROR_SHARING_VIOLATION)
      return MarkFound::InProgress;
    return failWin32(error), MarkFound::Unknown;
  }
  std::optional<MarkKind> kind;
  DWORD error = checkMark(h, backupPath, path, kind);
  ::CloseHandle(h);
  if (error)
    return failWin32(error), MarkFound::Unknown;
  if (!kind)
    return fail(DOS_INVALID_DATA), MarkFound::Unknown;
  // Read first, so that a placer still going is told by kind too.
  bool restore = *kind == MarkKind::Restore;
  if (markStillHeld(mark))
    return restore ? MarkFound::RestoreInProgress : MarkFound::InProgress;
  return restore ? MarkFound::RestoreEnded : MarkFound::Ended;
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

int WindowsFileSystem::listNames(std::set<std::string> &names) {
  std::wstring directory;
  const Drive *drive = nullptr;
  if (int error = paths_.resolveDirectory("", directory, drive))
    return fail(error);
  WIN32_FIND_DATAW data;
  HANDLE find =
      ::FindFirstFileExW(joinLongPath(directory, L"*").c_str(), FindExInfoBasic,
                         &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return failLast(IoDirection::Read);
  do
    if (auto dos = dosFromWide(data.cFileName))
      names.insert(toUpperDos(*dos));
  while (::FindNextFileW(find, &data));
  DWORD scanError = ::GetLastError();
  ::FindClose(find);
  if (scanError != ERROR_NO_MORE_FILES)
    return failWin32(scanError, IoDirection::Read);
  return 0;
}

File WindowsFileSystem::createExclusive(std::string_view name) {
  std::wstring directory;
  const Drive *drive = nullptr;
  if (int error = paths_.resolveDirectory("", directory, drive))
    return fail(error), File();
  std::wstring host = joinLongPath(directory, wideFromDos(std::string(name)));
  InterruptCleanup::Critical critical;
  HANDLE h = ::CreateFileW(
      host.c_str(), GENERIC_WRITE, DENY_ALL, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return fail(isNameTaken(error) ? DOS_FILE_EXISTS
                                   : dosErrorCreating(error, host)),
           File();
  }
  InterruptCleanup::rememberTemporary(host, h);
  return File(std::make_unique<WindowsFile>(errorSlot(), h), FileAccess::Write,
              FileMode::Text);
}

// --- Directories -------------------------------------------------------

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
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    // Every file counts as what its final path is, as an open of it would
    // find it: a link the host made (Wine shows a POSIX link with no reparse
    // point) may lead out of the drive all the same.
    bool outside = false;
    HANDLE h = openForQuery(joinLongPath(directory, host));
    if (h == INVALID_HANDLE_VALUE) {
      if (link)
        continue; // leads nowhere
    } else {
      BY_HANDLE_FILE_INFORMATION info;
      outside = paths_.insideDrive(h, *drive) == DOS_OUTSIDE_DRIVE;
      bool file = ::GetFileInformationByHandle(h, &info) &&
                  !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      ::CloseHandle(h);
      if (!outside && !file)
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

} // namespace dizivav
