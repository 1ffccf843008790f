#include "PseudoConsole.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace dizivav::support {

namespace {

HANDLE openConsole(const wchar_t *name) {
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw std::runtime_error("no console to open");
  return h;
}

} // namespace

std::wstring PseudoConsole::besideTests(const std::wstring &name) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
  path.resize(n);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

PseudoConsole::PseudoConsole(short columns, short rows)
    : PseudoConsole(columns, rows, besideTests(L"console_holder.exe"),
                    std::to_wstring(GetCurrentProcessId()), L"") {}

PseudoConsole::PseudoConsole(short columns, short rows,
                             const std::wstring &program,
                             const std::wstring &arguments,
                             const std::wstring &ready) {
  if (!CreatePipe(&inputRead_, &inputWrite_, nullptr, 0) ||
      !CreatePipe(&outputRead_, &outputWrite_, nullptr, 0))
    throw std::runtime_error("no pipes for a pseudo-console");
  HPCON console = nullptr;
  // Wine's console host now and then fails to come up at the first try
  // when the machine is busy: a failed creation is tried again, a few
  // times, never a wait on what the console does.
  HRESULT made = E_FAIL;
  for (int attempt = 0; attempt < 5 && FAILED(made); ++attempt) {
    if (attempt > 0)
      Sleep(200);
    made = CreatePseudoConsole(COORD{columns, rows}, inputRead_, outputWrite_,
                               0, &console);
  }
  if (FAILED(made))
    throw std::runtime_error("no pseudo-console: error " +
                             std::to_string(static_cast<unsigned long>(made)));
  console_ = console;
  drain_ = CreateThread(
      nullptr, 0,
      [](void *read) -> DWORD {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(static_cast<HANDLE>(read), buffer, sizeof buffer, &n,
                        nullptr) &&
               n > 0) {
        }
        return 0;
      },
      outputRead_, 0, nullptr);
  if (drain_ == nullptr)
    throw std::runtime_error("no thread to drain the pseudo-console");

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  startup.lpAttributeList =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
  UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                            PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                            sizeof console, nullptr, nullptr);
  std::wstring command = L"\"" + program + L"\" " + arguments;
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr,
                                FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                nullptr, &startup.StartupInfo, &holder_);
  DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started)
    throw std::runtime_error("cannot start the console's program");
  // Safety nets for a program that never gets there, never a measure.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready.empty() &&
         GetFileAttributesW(ready.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (WaitForSingleObject(holder_.hProcess, 0) == WAIT_OBJECT_0)
      throw std::runtime_error("the console's program ended unready");
    if (std::chrono::steady_clock::now() >= end)
      throw std::runtime_error("the console's program never got ready");
    Sleep(10);
  }
  // The program is attached once its start-up is through.
  FreeConsole();
  while (!AttachConsole(holder_.dwProcessId)) {
    if (std::chrono::steady_clock::now() >= end)
      throw std::runtime_error("cannot attach to the pseudo-console");
    Sleep(10);
  }
}

PseudoConsole::~PseudoConsole() {
  FreeConsole();
  TerminateProcess(holder_.hProcess, 0);
  WaitForSingleObject(holder_.hProcess, INFINITE);
  CloseHandle(holder_.hProcess);
  CloseHandle(holder_.hThread);
  ClosePseudoConsole(static_cast<HPCON>(console_));
  CloseHandle(outputWrite_);
  CloseHandle(inputRead_);
  CloseHandle(inputWrite_);
  // A console still waiting for the rest of a key's sequence (a lone ESC)
  // may never close its output: the read is given up then.
  while (WaitForSingleObject(drain_, 100) == WAIT_TIMEOUT)
    CancelSynchronousIo(drain_);
  CloseHandle(drain_);
  CloseHandle(outputRead_);
}

void PseudoConsole::send(const std::string &bytes) {
  DWORD written = 0;
  if (!WriteFile(inputWrite_, bytes.data(), static_cast<DWORD>(bytes.size()),
                 &written, nullptr) ||
      written != bytes.size())
    throw std::runtime_error("cannot send to the pseudo-console");
}

HANDLE PseudoConsole::openInput() { return openConsole(L"CONIN$"); }
HANDLE PseudoConsole::openOutput() { return openConsole(L"CONOUT$"); }

void PseudoConsole::type(WORD virtualKey, WORD scanCode, wchar_t character,
                         DWORD state) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtualKey;
    key.wVirtualScanCode = scanCode;
    key.uChar.UnicodeChar = character;
    key.dwControlKeyState = state;
  }
  HANDLE input = openInput();
  DWORD written = 0;
  BOOL ok = WriteConsoleInputW(input, records, 2, &written);
  CloseHandle(input);
  if (!ok || written != 2)
    throw std::runtime_error("cannot type");
}

std::wstring PseudoConsole::row(int row) {
  HANDLE output = openOutput();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(
      output, text.data(), static_cast<DWORD>(text.size()),
      COORD{0, static_cast<SHORT>(info.srWindow.Top + row - 1)}, &read);
  CloseHandle(output);
  text.resize(read);
  text.erase(text.find_last_not_of(L' ') + 1);
  return text;
}

WORD PseudoConsole::attribute(int column, int row) {
  HANDLE output = openOutput();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  WORD attribute = 0;
  DWORD read = 0;
  ReadConsoleOutputAttribute(
      output, &attribute, 1,
      COORD{static_cast<SHORT>(info.srWindow.Left + column - 1),
            static_cast<SHORT>(info.srWindow.Top + row - 1)},
      &read);
  CloseHandle(output);
  return attribute;
}

void PseudoConsole::cursor(int &column, int &row) {
  HANDLE output = openOutput();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  CloseHandle(output);
  column = info.dwCursorPosition.X - info.srWindow.Left + 1;
  row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
}

} // namespace dizivav::support
