#include "platform/windows/WindowsReplacement.h"

#include "platform/InterruptCleanup.h"

#include <windows.h>

namespace dizivav {

namespace {

// A commit that meets another open of the file it replaces, in the moment
// between letting its own hold go and the rename, tries this often, this
// many milliseconds apart.
constexpr int COMMIT_ATTEMPTS = 10;
constexpr DWORD COMMIT_PAUSE_MS = 20;

} // namespace

int WindowsReplacement::commit() {
  if (done_)
    return 0;
  done_ = true;
  // Held to the end: the replacement is either in its place or deleted.
  InterruptCleanup::Critical critical;
  InterruptCleanup::forgetTemporary(path_);
  HANDLE h = file_.release();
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
    releaseHolds_(target_);
  for (int attempt = 1; !error; ++attempt) {
    if (::MoveFileExW(path_.c_str(), target_.c_str(),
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
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path_.c_str());
    return file_.failWin32(error, true);
  }
  return 0;
}

int WindowsReplacement::discard() {
  if (done_)
    return 0;
  done_ = true;
  InterruptCleanup::Critical critical;
  file_.close();
  if (!::DeleteFileW(path_.c_str()))
    return file_.failWin32(::GetLastError()); // an interrupt tries again
  InterruptCleanup::forgetTemporary(path_);
  return 0;
}

} // namespace dizivav
