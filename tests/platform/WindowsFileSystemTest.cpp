// The Windows backend on real files: what the conformance rows cannot show
// (the drive mapping, the current directory's problems, names the system
// makes up, the hidden files beside a file, the file an update meets).

#include "WindowsScratch.h"

#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"
#include "platform/windows/WindowsFileSystem.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <tuple>
#include <windows.h>

namespace dizivav {
namespace {

using support::CurrentDirectoryGuard;
using support::WindowsScratch;

struct CwdCase {
  std::string hostCwd;
  std::string dos;     // expected DOS form, empty when refused
  std::string problem; // a part of the refusal line
};
void PrintTo(const CwdCase &c, std::ostream *os) { *os << c.hostCwd; }

class WindowsCurrentDirectory : public ::testing::TestWithParam<CwdCase> {};

// C: and E: as Windows has them, D: an emulator's mount of C:\dos.
const DriveMap MOUNTED{{'C', "C:\\"}, {'D', "C:\\dos"}, {'E', "E:\\"}};

TEST_P(WindowsCurrentDirectory, IsTheDosFormUnderTheDeepestDrive) {
  const CwdCase &c = GetParam();
  auto result =
      resolveCurrentDirectory(c.hostCwd, MOUNTED, hostDirectoryRules());
  if (c.dos.empty()) {
    ASSERT_FALSE(result.value) << result.value->dosPath();
    EXPECT_NE(result.problem.find(c.problem), std::string::npos)
        << result.problem;
    EXPECT_EQ(result.problem.find('\n'), std::string::npos);
  } else {
    ASSERT_TRUE(result.value) << result.problem;
    EXPECT_EQ(result.value->dosPath(), c.dos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsCurrentDirectory,
    ::testing::Values(
        CwdCase{"C:\\dos\\VRQ\\GEN", "D:\\VRQ\\GEN", ""},
        CwdCase{"c:\\DOS\\vrq", "D:\\VRQ", ""}, // any case, as Windows
        CwdCase{"C:\\dos", "D:\\", ""}, CwdCase{"C:\\", "C:\\", ""},
        CwdCase{"C:\\dosbox\\x", "C:\\DOSBOX\\X", ""},
        CwdCase{"E:\\Vrq", "E:\\VRQ", ""},
        CwdCase{"C:\\Program Files\\vrq", "",
                "the current directory C:\\Program Files\\vrq has a "
                "component \"Program Files\" with no DOS 8.3 name; run from "
                "a directory with 8.3 names, or set DIZIVAV_DRIVE_C to a "
                "directory below it"},
        CwdCase{"C:\\dos\\toolongname", "", "set DIZIVAV_DRIVE_D"},
        // Host names show to DOS in code page 437, as the emulators show
        // them: É is 0x90, é 0x82 (DOS upper-cases a to z only).
        CwdCase{"C:\\dos\\CAFÉ\\café", "D:\\CAF\x90\\CAF\x82", ""},
        CwdCase{"C:\\日本", "", "component \"日本\" with no DOS 8.3 name"},
        CwdCase{"\\\\server\\share\\vrq", "",
                "lies under no DOS drive; set DIZIVAV_DRIVE_C"},
        CwdCase{"C:\\aaaaaaaa\\bbbbbbbb\\cccccccc\\dddddddd\\eeeeeeee\\"
                "ffffffff\\gggggggg\\hh",
                "", "more than DOS's 67"}));

TEST(WindowsDriveMap, EveryLetterIsItsWindowsDriveUnlessMapped) {
  WindowsScratch scratch;
  scratch.makeDir("dos");
  scratch.write("file", "");
  std::map<std::string, std::string> env{
      {"DIZIVAV_DRIVE_D", scratch.rootUtf8() + "/dos/"}};
  auto lookup = [&](const char *name) -> const char * {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  auto drives = readDriveMap(lookup, hostDirectoryRules());
  ASSERT_TRUE(drives.value) << drives.problem;
  ASSERT_EQ(drives.value->size(), 26u);
  EXPECT_EQ((*drives.value)[2].root, "C:\\");
  // Given with a slash and a trailing separator: the real path, plain.
  EXPECT_EQ((*drives.value)[3].root, scratch.rootUtf8() + "\\dos");

  for (const char *wrong : {"missing", "file"}) {
    env["DIZIVAV_DRIVE_E"] = scratch.rootUtf8() + "\\" + wrong;
    auto refused = readDriveMap(lookup, hostDirectoryRules());
    EXPECT_FALSE(refused.value) << wrong;
    EXPECT_NE(refused.problem.find("DIZIVAV_DRIVE_E names " +
                                   env["DIZIVAV_DRIVE_E"] +
                                   ", which is not a directory ("),
              std::string::npos)
        << refused.problem;
    EXPECT_EQ(refused.problem.find('\n'), std::string::npos);
  }
}

// C: is the scratch directory; the current directory is C:\VRQ\GEN, spelt
// in lower case on the host; D: is another mapped directory.
class WindowsFiles : public ::testing::Test {
protected:
  WindowsFiles() : guard_(L"DIZIVAV_DRIVE_C"), guardD_(L"DIZIVAV_DRIVE_D") {
    scratch_.makeDir("c\\vrq\\gen");
    scratch_.makeDir("d");
    ::SetEnvironmentVariableW(L"DIZIVAV_DRIVE_C", scratch_.path("c").c_str());
    ::SetEnvironmentVariableW(L"DIZIVAV_DRIVE_D", scratch_.path("d").c_str());
    EXPECT_TRUE(::SetCurrentDirectoryW(scratch_.path("c\\vrq\\gen").c_str()));
  }
  WindowsFileSystem &fs() {
    if (!fs_) {
      auto startup = resolveStartup(hostEnvironment());
      EXPECT_TRUE(startup.value) << startup.problem;
      fs_ = std::make_unique<WindowsFileSystem>(std::move(*startup.value));
    }
    return *fs_;
  }
  void file(const std::string &name, const std::string &bytes) {
    scratch_.write("c\\vrq\\gen\\" + name, bytes);
  }
  std::string bytes(const std::string &name) {
    return scratch_.read("c\\vrq\\gen\\" + name);
  }

  WindowsScratch scratch_;
  CurrentDirectoryGuard guard_;
  CurrentDirectoryGuard guardD_;
  std::unique_ptr<WindowsFileSystem> fs_;
};

TEST_F(WindowsFiles, DrivesLeadToTheirMappedDirectories) {
  EXPECT_EQ(fs().currentDirectory(), "C:\\VRQ\\GEN");
  scratch_.write("d\\secvio.12", "twelve");
  EXPECT_TRUE(fs().exists("D:\\SECVIO.12"));
  EXPECT_TRUE(fs().exists("d:secvio.12"));
  EXPECT_FALSE(fs().exists("C:\\SECVIO.12"));
  File fd = fs().openExclusiveOutput("D:\\NEW.TXT");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_TRUE(scratch_.has("d\\NEW.TXT"));
}

TEST_F(WindowsFiles, ACurrentDirectoryWithoutADosNameIsRefusedInOneLine) {
  scratch_.makeDir("c\\Long Name");
  ASSERT_TRUE(::SetCurrentDirectoryW(scratch_.path("c\\Long Name").c_str()));
  auto startup = resolveStartup(hostEnvironment());
  ASSERT_FALSE(startup.value);
  EXPECT_NE(startup.problem.find("has a component \"Long Name\" with no DOS "
                                 "8.3 name"),
            std::string::npos)
      << startup.problem;
}

TEST_F(WindowsFiles, AShortAliasTheSystemMadeIsNoName) {
  file("notes.markdown", "long");
  std::wstring longName = scratch_.path("c\\vrq\\gen\\notes.markdown");
  wchar_t shortName[MAX_PATH];
  DWORD n = ::GetShortPathNameW(longName.c_str(), shortName, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring alias(shortName, n);
  alias = alias.substr(alias.find_last_of(L'\\') + 1);
  if (alias == L"notes.markdown")
    GTEST_SKIP() << "this file system makes no short names";
  std::string dosAlias(alias.begin(), alias.end());
  EXPECT_FALSE(fs().exists(dosAlias)) << dosAlias;
  EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
  EXPECT_FALSE(fs().openSharedRead(dosAlias));
  EXPECT_EQ(fs().lastError(), DOS_FILE_NOT_FOUND);
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs().searchDirectory("*.*", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "notes.markdown");
  EXPECT_FALSE(entries[0].dosName);
}

TEST_F(WindowsFiles, TheMarkAndTheReplacementAreHiddenFilesBesideTheFile) {
  file("VRQTEXT.FRE", "text");
  ASSERT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  const std::string mark = "c\\vrq\\gen\\.VRQTEXT.FRE.unfinished";
  EXPECT_EQ(scratch_.read(mark),
            "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished "
            "run\r\n");
  EXPECT_TRUE(scratch_.attributes(mark) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  EXPECT_FALSE(scratch_.has(mark));

  // A file under the name that is no replacement of the tool's (which is
  // never read-only) is refused, and stays.
  scratch_.write("c\\vrq\\gen\\.VRQTEXT.FR$.new", "leftover",
                 FILE_ATTRIBUTE_READONLY);
  File model = fs().openSharedRead("VRQTEXT.FRE");
  EXPECT_FALSE(fs().createReplacement("VRQTEXT.FR$", model));
  EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
  EXPECT_EQ(bytes(".VRQTEXT.FR$.new"), "leftover");
  std::wstring leftover =
      L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\.VRQTEXT.FR$.new");
  ::SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(leftover.c_str());
  Replacement fd = fs().createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(fd);
  const std::string replacement = "c\\vrq\\gen\\.VRQTEXT.FR$.new";
  EXPECT_TRUE(scratch_.attributes(replacement) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(fd.write("copy", 4), 4);
  EXPECT_EQ(fd.commit(), 0);
  EXPECT_FALSE(scratch_.has(replacement));
  EXPECT_EQ(bytes("VRQTEXT.FR$"), "copy");
  EXPECT_FALSE(scratch_.attributes("c\\vrq\\gen\\VRQTEXT.FR$") &
               FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(model.close(), 0);
}

// What an ended run or restore left at the mark's name is told by its
// line (an empty one, killed before its line, is a run's); a restore's mark
// taken over keeps its line, and anything else is no mark of the tool's.
TEST_F(WindowsFiles, AMarksLineTellsWhoLeftIt) {
  const std::string mark = "c\\vrq\\gen\\.VRQTEXT.FRE.unfinished";
  const std::string runLine =
      "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the unfinished run\r\n";
  const std::string restoreLine = "VRQTEXT.FR$ holds what an unfinished "
                                  "--restore was putting back into "
                                  "VRQTEXT.FRE\r\n";
  file("VRQTEXT.FRE", "text");
  ASSERT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Restore), 0);
  EXPECT_EQ(scratch_.read(mark), restoreLine);
  ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);

  struct Case {
    std::string line;
    MarkFound found;
  };
  for (const Case &c :
       {Case{runLine, MarkFound::Ended}, Case{"", MarkFound::Ended},
        Case{restoreLine, MarkFound::RestoreEnded},
        Case{restoreLine + "\r\n", MarkFound::Unknown},
        Case{"not a mark\r\n", MarkFound::Unknown}}) {
    SCOPED_TRACE(c.line);
    scratch_.write(mark, c.line);
    EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), c.found);
    if (c.found == MarkFound::Unknown) {
      EXPECT_EQ(fs().lastError(), DOS_INVALID_DATA);
    }
    ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  }
  scratch_.write(mark, restoreLine);
  ASSERT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(scratch_.read(mark), restoreLine);
  EXPECT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  EXPECT_FALSE(scratch_.has(mark));
}

// A mark its placer still holds is read by another run all the same, so
// that a restore still going is told from a run; once the placer has let
// go, the mark is an ended one's.
TEST_F(WindowsFiles, AMarkStillHeldIsReadAndToldByItsKind) {
  file("VRQTEXT.FRE", "text");
  auto another = [] {
    auto startup = resolveStartup(hostEnvironment());
    return std::make_unique<WindowsFileSystem>(std::move(*startup.value));
  };
  for (auto [kind, held, ended] :
       {std::tuple{MarkKind::Run, MarkFound::InProgress, MarkFound::Ended},
        std::tuple{MarkKind::Restore, MarkFound::RestoreInProgress,
                   MarkFound::RestoreEnded}}) {
    {
      auto placer = another();
      ASSERT_EQ(placer->placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", kind), 0);
      EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), held);
      EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), held);
    }
    EXPECT_EQ(fs().findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), ended);
    ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  }
}

// What stands at a name, as --check looks at the backup's: a directory, a
// read-only file, a second name of the text file, nothing.
TEST_F(WindowsFiles, ALookAtANameTellsWhatStandsThere) {
  file("VRQTEXT.FRE", "text");
  ObjectAt found;
  ASSERT_EQ(fs().lookAt("VRQTEXT.FR$", found), 0);
  EXPECT_EQ(found.kind, ObjectKind::None);
  scratch_.makeDir("c\\vrq\\gen\\VRQTEXT.FR$");
  ASSERT_EQ(fs().lookAt("VRQTEXT.FR$", found), 0);
  EXPECT_EQ(found.kind, ObjectKind::Directory);
  ::RemoveDirectoryW(
      (L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\VRQTEXT.FR$")).c_str());
  scratch_.write("c\\vrq\\gen\\VRQTEXT.FR$", "old", FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(fs().lookAt("VRQTEXT.FR$", found), 0);
  EXPECT_EQ(found.kind, ObjectKind::File);
  EXPECT_FALSE(found.writable);
  std::wstring backup = L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\VRQTEXT.FR$");
  ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(::DeleteFileW(backup.c_str()));
  std::wstring text = L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\VRQTEXT.FRE");
  ASSERT_TRUE(::CreateHardLinkW(backup.c_str(), text.c_str(), nullptr));
  ASSERT_EQ(fs().lookAt("VRQTEXT.FR$", found), 0);
  EXPECT_EQ(found.kind, ObjectKind::File);
  EXPECT_TRUE(found.writable);
  File opened = fs().openSharedRead("VRQTEXT.FRE");
  EXPECT_EQ(found.identity, opened.identity());
}

TEST_F(WindowsFiles, AnInterruptKnowsTheTemporariesAndTheChangingRecords) {
  std::string name;
  File fd = fs().createTemporary(name);
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.close(), 0);
  std::wstring host = L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\" + name);
  EXPECT_TRUE(InterruptCleanup::forgetTemporary(host));
  InterruptCleanup::rememberTemporary(host);
  EXPECT_EQ(fs().remove(name), 0);
  EXPECT_FALSE(InterruptCleanup::forgetTemporary(host)) << "forgotten";

  file("VRQTEXT.FRE", "text");
  File model = fs().openSharedRead("VRQTEXT.FRE");
  Replacement replacing = fs().createReplacement("VRQTEXT.FR$", model);
  ASSERT_TRUE(replacing);
  std::wstring replacement =
      L"\\\\?\\" + scratch_.path("c\\vrq\\gen\\.VRQTEXT.FR$.new");
  EXPECT_TRUE(InterruptCleanup::forgetTemporary(replacement));
  InterruptCleanup::rememberTemporary(replacement);
  EXPECT_EQ(replacing.discard(), 0);
  EXPECT_FALSE(InterruptCleanup::forgetTemporary(replacement));
  EXPECT_EQ(model.close(), 0);

  ASSERT_EQ(fs().placeMark("VRQTEXT.FRE", "VRQTEXT.FR$"), 0);
  EXPECT_EQ(InterruptCleanup::interruptedLine(CTRL_C_EVENT),
            "Run interrupted by Ctrl-C. VRQTEXT.FR$ holds VRQTEXT.FRE as it "
            "was.");
  ASSERT_EQ(fs().removeMark("VRQTEXT.FRE"), 0);
  EXPECT_EQ(InterruptCleanup::interruptedLine(CTRL_C_EVENT),
            "Run interrupted by Ctrl-C.");
}

TEST_F(WindowsFiles, AReadFileCannotBeReplacedAndTheUpdateMeetsIt) {
  file("VRQTEXT.FRE", "read");
  file("OTHER", "other");
  File fd = fs().openSharedRead("VRQTEXT.FRE");
  ASSERT_TRUE(fd);
  std::wstring text = scratch_.path("c\\vrq\\gen\\VRQTEXT.FRE");
  std::wstring other = scratch_.path("c\\vrq\\gen\\OTHER");
  // Deny-none shares no deletion: nobody renames a file over it meanwhile.
  EXPECT_FALSE(
      ::MoveFileExW(other.c_str(), text.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(fd.close(), 0);
  // Once closed it can be, and the update then refuses the other file.
  ASSERT_TRUE(
      ::MoveFileExW(other.c_str(), text.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs().openExclusiveUpdate("VRQTEXT.FRE"));
  EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED);
  EXPECT_EQ(bytes("VRQTEXT.FRE"), "other");
}

TEST_F(WindowsFiles, DeviceNamesAreFilesLikeAnyOther) {
  // Long paths keep "CON" and "NUL" from meaning the console and the null
  // device, so they are ordinary names, as on the other backends.
  File fd = fs().openExclusiveOutput("NUL");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd.write("kept\n", 5), 5);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(scratch_.read("c\\vrq\\gen\\NUL"), "kept\r\n");
  EXPECT_EQ(fs().remove("nul"), 0);
}

// A symbolic link: the system's own, or under Wine, whose call makes none,
// one the host's ln makes (run by Wine as it runs any host program).
bool makeLink(const std::wstring &link, const std::wstring &target) {
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) &&
      ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  using UnixName = char *(__cdecl *)(const wchar_t *);
  auto unixName =
      reinterpret_cast<UnixName>(reinterpret_cast<void *>(::GetProcAddress(
          ::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName)
    return false;
  char *from = unixName(target.c_str());
  char *to = unixName(link.c_str());
  std::wstring command = L"ln -s " + wideFromUtf8(from ? from : "") + L" " +
                         wideFromUtf8(to ? to : "");
  ::HeapFree(::GetProcessHeap(), 0, from);
  ::HeapFree(::GetProcessHeap(), 0, to);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process))
    return false;
  // Safety nets for an ln that never ends, never a measure: a link given
  // up on would skip the test.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ::WaitForSingleObject(process.hProcess, 60000);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // Wine's stand-in for the host process may end before the host's does.
  while (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    ::Sleep(10);
  }
  return true;
}

TEST_F(WindowsFiles, ALinkOutOfTheDriveIsRefusedAsSuch) {
  scratch_.write("outside.txt", "secret");
  scratch_.write("c\\vrq\\gen\\inside.txt", "ours");
  if (!makeLink(scratch_.path("c\\vrq\\gen\\LINK.TXT"),
                scratch_.path("outside.txt")) ||
      !makeLink(scratch_.path("c\\vrq\\gen\\HERE.TXT"),
                scratch_.path("c\\vrq\\gen\\inside.txt")))
    GTEST_SKIP() << "no symbolic links can be made here";
  EXPECT_FALSE(fs().exists("LINK.TXT"));
  EXPECT_EQ(fs().lastError(), DOS_OUTSIDE_DRIVE);
  for (OpenMode mode : {OpenMode::SharedRead, OpenMode::ExclusiveUpdate,
                        OpenMode::ExclusiveOutput}) {
    EXPECT_FALSE(fs().open("LINK.TXT", mode));
    EXPECT_EQ(fs().lastError(), DOS_OUTSIDE_DRIVE);
  }
  EXPECT_EQ(scratch_.read("outside.txt"), "secret");
  // A link inside the drive leads where it points.
  EXPECT_TRUE(fs().exists("HERE.TXT"));
  File fd = fs().openSharedRead("HERE.TXT");
  ASSERT_TRUE(fd);
  char buffer[8];
  EXPECT_EQ(fd.read(buffer, sizeof buffer), 4);
  EXPECT_EQ(fd.close(), 0);

  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(fs().searchDirectory("*.*", entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "HERE.TXT");
  EXPECT_EQ(entries[2].name, "LINK.TXT");
  EXPECT_FALSE(entries[0].outsideDrive);
  // Also under Wine, whose view of a host's link shows no reparse point:
  // the search checks the final path of every file.
  EXPECT_TRUE(entries[2].outsideDrive);
}

struct Win32Case {
  unsigned long error;
  IoDirection direction;
  int dos;
};
void PrintTo(const Win32Case &c, std::ostream *os) { *os << c.error; }

class Win32Errors : public ::testing::TestWithParam<Win32Case> {};

TEST_P(Win32Errors, MapToDosNumbers) {
  EXPECT_EQ(dosErrorFromWin32(GetParam().error, GetParam().direction),
            GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Win32Errors,
    ::testing::Values(Win32Case{ERROR_FILE_NOT_FOUND, IoDirection::None, 2},
                      Win32Case{ERROR_PATH_NOT_FOUND, IoDirection::None, 2},
                      Win32Case{ERROR_ACCESS_DENIED, IoDirection::None, 5},
                      Win32Case{ERROR_SHARING_VIOLATION, IoDirection::None, 5},
                      Win32Case{ERROR_LOCK_VIOLATION, IoDirection::None, 5},
                      Win32Case{ERROR_INVALID_HANDLE, IoDirection::None, 6},
                      Win32Case{ERROR_HANDLE_DISK_FULL, IoDirection::Write, 39},
                      Win32Case{ERROR_DISK_FULL, IoDirection::Write, 39},
                      Win32Case{ERROR_FILE_EXISTS, IoDirection::None, 80},
                      Win32Case{ERROR_CRC, IoDirection::Read, 30},
                      Win32Case{ERROR_WRITE_FAULT, IoDirection::Write, 29},
                      Win32Case{ERROR_WRITE_PROTECT, IoDirection::Write, 19},
                      Win32Case{ERROR_NOT_SUPPORTED, IoDirection::None, 1},
                      Win32Case{ERROR_NOT_READY, IoDirection::Read, 21},
                      Win32Case{ERROR_BROKEN_PIPE, IoDirection::None, 30},
                      Win32Case{ERROR_BROKEN_PIPE, IoDirection::Write, 29}));

} // namespace
} // namespace dizivav
