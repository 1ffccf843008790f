#include "platform/InterruptCleanup.h"

#include "platform/InterruptedRun.h"

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

namespace dizivav {

namespace {

// One lock for every change the ending must not cut in half: taken by the
// program's thread around each change and by the handler's for the whole
// ending, which then never lets go.
struct Lock {
  Lock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

Lock &theLock() {
  static Lock lock;
  return lock;
}

struct Temporary {
  std::wstring path;
  HANDLE handle; // null once closed
};

struct State {
  HANDLE programThread = nullptr;
  std::vector<Temporary> temporaries;
  std::string note; // " VRQTEXT.FR$ holds VRQTEXT.FRE as it was."
  InterruptCleanup::Finish finish;
};

// Never destroyed: an interrupt may come while the program's statics go.
State &state() {
  static State &s = *new State;
  return s;
}

BOOL WINAPI onControlEvent(DWORD event) {
  // A change under way finishes first; a write that stalls it (a pipe
  // nobody reads) is given up after a while, as the output it was for.
  for (DWORD waited = 0; !TryEnterCriticalSection(&theLock().section);
       waited += 10) {
    if (waited >= InterruptCleanup::OUTPUT_WAIT_MS && state().programThread)
      CancelSynchronousIo(state().programThread);
    Sleep(10);
  }
  State &s = state();
  for (const Temporary &t : s.temporaries) {
    if (t.handle)
      CloseHandle(t.handle);
    DeleteFileW(t.path.c_str());
  }
  s.temporaries.clear();
  if (s.finish) {
    s.finish(InterruptCleanup::interruptedLine(event));
  } else {
    // No console yet (or none any more): the line alone, on the standard
    // error, where it is beside any command's data and never in it.
    std::string line =
        "\r\n" + InterruptCleanup::interruptedLine(event) + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(),
              static_cast<DWORD>(line.size()), &written, nullptr);
  }
  ExitProcess(static_cast<UINT>(InterruptCleanup::interruptedStatus(event)));
}

} // namespace

InterruptCleanup::Critical::Critical() {
  EnterCriticalSection(&theLock().section);
}

InterruptCleanup::Critical::~Critical() {
  LeaveCriticalSection(&theLock().section);
}

void InterruptCleanup::install() {
  static bool installed = false;
  Critical critical;
  if (installed)
    return;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &state().programThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  installed = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
}

void InterruptCleanup::rememberTemporary(const std::wstring &hostPath,
                                         NativeHandle handle) {
  Critical critical;
  state().temporaries.push_back({hostPath, handle});
}

bool InterruptCleanup::forgetTemporary(const std::wstring &hostPath) {
  Critical critical;
  auto &list = state().temporaries;
  auto found = std::find_if(list.begin(), list.end(), [&](const Temporary &t) {
    return t.path == hostPath;
  });
  if (found == list.end())
    return false;
  list.erase(found);
  return true;
}

void InterruptCleanup::handleClosing(NativeHandle handle) {
  Critical critical;
  for (Temporary &t : state().temporaries)
    if (t.handle == handle)
      t.handle = nullptr;
}

void InterruptCleanup::recordsChanging(std::string_view backupPath,
                                       std::string_view textPath) {
  recordsChanging(backupHoldsNote(backupPath, textPath));
}

void InterruptCleanup::recordsChanging(std::string_view note) {
  Critical critical;
  state().note = std::string(note);
}

void InterruptCleanup::recordsSettled() {
  Critical critical;
  state().note.clear();
}

void InterruptCleanup::consoleFinish(Finish finish) {
  Critical critical;
  state().finish = std::move(finish);
}

std::string InterruptCleanup::interruptedLine(unsigned long event) {
  std::string line;
  switch (event) {
  case CTRL_C_EVENT:
    line = "Run interrupted by Ctrl-C.";
    break;
  case CTRL_BREAK_EVENT:
    line = "Run interrupted by Ctrl-Break.";
    break;
  case CTRL_CLOSE_EVENT:
    line = "Run interrupted: the console was closed.";
    break;
  default:
    line = "Run interrupted: the session ended.";
  }
  Critical critical;
  return line + state().note;
}

int InterruptCleanup::interruptedStatus(unsigned long event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129;
}

} // namespace dizivav
