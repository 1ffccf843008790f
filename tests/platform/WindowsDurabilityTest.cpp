// The order against stable storage that the way back rests on, seen in the
// Win32 calls the Windows backend makes in a whole run on real files: the
// backup's copy flushed before it is moved into place, the move written
// through; the mark made written through, its line flushed, before the
// first record changes; the text file flushed before the mark goes. A run
// and --restore alike. The calls are recorded by a wrapper put into this
// program's own import table, in front of the system's functions, so that
// the backend runs as it is built.

#include "PatchImport.h"
#include "WindowsScratch.h"

#include "driver/LanguageUpdate.h"
#include "platform/HostDrives.h"
#include "platform/Memory.h"
#include "platform/fake/FakeConsole.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsFileSystem.h"

#include "support/Run.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace dizivav {
namespace {

using support::patchImport;

using support::CurrentDirectoryGuard;
using support::WindowsScratch;

// One recorded call: what, on which file (the last part of its path, as
// spelt), and for a move its target and flags.
struct Call {
  std::string op;
  std::string file;
  std::string to;
  DWORD flags = 0;
};

std::vector<Call> calls;
bool recording = false;
std::map<HANDLE, std::string> handleFiles;

std::string lastPart(LPCWSTR path) {
  std::string utf8 = utf8FromWide(path);
  std::size_t slash = utf8.find_last_of("\\/");
  return slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
}

decltype(&::CreateFileW) realCreateFileW;
decltype(&::WriteFile) realWriteFile;
decltype(&::FlushFileBuffers) realFlushFileBuffers;
decltype(&::MoveFileExW) realMoveFileExW;
decltype(&::DeleteFileW) realDeleteFileW;
decltype(&::CloseHandle) realCloseHandle;

HANDLE WINAPI recordCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags,
                                HANDLE templateFile) {
  HANDLE h = realCreateFileW(name, access, share, security, disposition, flags,
                             templateFile);
  if (recording && h != INVALID_HANDLE_VALUE) {
    handleFiles[h] = lastPart(name);
    calls.push_back({"open", lastPart(name), "", flags});
  }
  return h;
}

BOOL WINAPI recordWriteFile(HANDLE h, LPCVOID bytes, DWORD size,
                            LPDWORD written, LPOVERLAPPED overlapped) {
  BOOL ok = realWriteFile(h, bytes, size, written, overlapped);
  if (recording && ok && handleFiles.count(h))
    calls.push_back({"write", handleFiles[h], "", 0});
  return ok;
}

BOOL WINAPI recordFlushFileBuffers(HANDLE h) {
  BOOL ok = realFlushFileBuffers(h);
  if (recording && ok && handleFiles.count(h))
    calls.push_back({"flush", handleFiles[h], "", 0});
  return ok;
}

BOOL WINAPI recordMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  BOOL ok = realMoveFileExW(from, to, flags);
  if (recording && ok)
    calls.push_back({"move", lastPart(from), lastPart(to), flags});
  return ok;
}

BOOL WINAPI recordDeleteFileW(LPCWSTR name) {
  BOOL ok = realDeleteFileW(name);
  if (recording && ok)
    calls.push_back({"delete", lastPart(name), "", 0});
  return ok;
}

BOOL WINAPI recordCloseHandle(HANDLE h) {
  if (recording)
    handleFiles.erase(h);
  return realCloseHandle(h);
}

void installRecorder() {
  if (realCreateFileW)
    return;
  realCreateFileW = patchImport("CreateFileW", &recordCreateFileW);
  realWriteFile = patchImport("WriteFile", &recordWriteFile);
  realFlushFileBuffers =
      patchImport("FlushFileBuffers", &recordFlushFileBuffers);
  realMoveFileExW = patchImport("MoveFileExW", &recordMoveFileExW);
  realDeleteFileW = patchImport("DeleteFileW", &recordDeleteFileW);
  realCloseHandle = patchImport("CloseHandle", &recordCloseHandle);
}

std::string shown(const std::vector<Call> &log) {
  std::string text;
  for (const Call &c : log)
    text += c.op + " " + c.file + (c.to.empty() ? "" : " -> " + c.to) + "\n";
  return text;
}

long first(const std::string &op, const std::string &file, long from = -1) {
  for (long i = from + 1; i < static_cast<long>(calls.size()); ++i)
    if (calls[i].op == op && calls[i].file == file)
      return i;
  return -1;
}
long last(const std::string &op, const std::string &file) {
  for (long i = static_cast<long>(calls.size()) - 1; i >= 0; --i)
    if (calls[i].op == op && calls[i].file == file)
      return i;
  return -1;
}

// C: is the scratch directory, the run starts in C:\VRQ\GEN.
class WindowsDurability : public ::testing::Test {
protected:
  WindowsDurability() : guard_(L"DIZIVAV_DRIVE_C") {
    installRecorder();
    scratch_.makeDir("c\\vrq\\gen\\FRE");
    ::SetEnvironmentVariableW(L"DIZIVAV_DRIVE_C", scratch_.path("c").c_str());
    EXPECT_TRUE(::SetCurrentDirectoryW(scratch_.path("c\\vrq\\gen").c_str()));
    file("VRQTEXT.FRE", support::textFile(20, "tail"));
    file("VRQLST.FRE", "0003A Trois\r\n0013X Treize\r\n");
    file("FRE\\SECVIO.12", "x");
  }
  void file(const std::string &name, const std::string &bytes) {
    scratch_.write("c\\vrq\\gen\\" + name, bytes);
  }

  // One run of the tool on the Windows backend with the arguments given,
  // its calls recorded.
  int run(std::vector<const char *> arguments) {
    auto startup = resolveStartup(hostEnvironment());
    EXPECT_TRUE(startup.value) << startup.problem;
    if (!startup.value)
      return -1;
    WindowsFileSystem files(std::move(*startup.value));
    FakeConsole console;
    Memory memory;
    arguments.insert(arguments.begin(), "DIZIVAV");
    calls.clear();
    recording = true;
    int status = support::statusOf([&] {
      runLanguageUpdate({console, files, memory},
                        static_cast<int>(arguments.size()), arguments.data());
    });
    recording = false;
    handleFiles.clear();
    output_ = console.output();
    return status;
  }

  // Each broken rule of the mark and the text file's update.
  std::vector<std::string> markAndUpdateBreaks() const {
    const std::string text = "VRQTEXT.FRE", mark = ".VRQTEXT.FRE.unfinished";
    long firstWrite = first("write", text);
    long lastWrite = last("write", text);
    long made = first("open", mark);
    long line = last("write", mark);
    long deleted = first("delete", mark);
    if (firstWrite < 0 || made < 0 || line < 0 || deleted < 0)
      return {"no record written, or no mark made, written and deleted"};
    std::vector<std::string> broken;
    if (made > firstWrite || !(calls[made].flags & FILE_FLAG_WRITE_THROUGH))
      broken.push_back("the mark was not made written through before the "
                       "first record write");
    long flushed = first("flush", mark, line);
    if (flushed < 0 || flushed > firstWrite)
      broken.push_back("the mark's line was not flushed before the first "
                       "record write");
    long textFlushed = first("flush", text, lastWrite);
    if (textFlushed < 0 || textFlushed > deleted)
      broken.push_back("the text file was not flushed after its last write "
                       "and before the mark was deleted");
    return broken;
  }

  WindowsScratch scratch_;
  CurrentDirectoryGuard guard_;
  std::string output_;
};

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

TEST_F(WindowsDurability, ARunBacksUpMarksUpdatesAndUnmarksInOrder) {
  ASSERT_EQ(run({"FRE"}), 0) << output_;
  std::vector<std::string> broken = markAndUpdateBreaks();
  long moved = -1;
  for (long i = 0; i < static_cast<long>(calls.size()); ++i)
    if (calls[i].op == "move" && calls[i].to == "VRQTEXT.FR$")
      moved = i;
  if (moved < 0) {
    broken.push_back("the backup's copy was not moved into place");
  } else {
    const Call &move = calls[moved];
    long written = last("write", move.file);
    long flushed = first("flush", move.file, written);
    if (written < 0 || flushed < 0 || flushed > moved)
      broken.push_back("the backup's copy was not flushed before its move");
    if (!(move.flags & MOVEFILE_WRITE_THROUGH))
      broken.push_back("the backup's move was not written through");
    long firstWrite = first("write", "VRQTEXT.FRE");
    if (firstWrite >= 0 && firstWrite < moved)
      broken.push_back("a record was written before the backup was in place");
  }
  EXPECT_EQ(joined(broken), "") << shown(calls);
}

TEST_F(WindowsDurability, ARestoreMarksWritesAndUnmarksInOrder) {
  ASSERT_EQ(run({"FRE"}), 0) << output_;
  ASSERT_EQ(run({"--restore", "FRE"}), 0) << output_;
  EXPECT_EQ(joined(markAndUpdateBreaks()), "") << shown(calls);
  EXPECT_EQ(first("write", "VRQTEXT.FR$"), -1) << shown(calls);
}

} // namespace
} // namespace dizivav
