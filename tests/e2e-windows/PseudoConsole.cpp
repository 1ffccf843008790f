#include "PseudoConsole.h"

#include "ChildProcess.h"

#include <chrono>
#include <stdexcept>

namespace dizivav::e2e {

PseudoConsole::PseudoConsole() {
  HANDLE keys = nullptr;    // the console's end of the input
  HANDLE drawing = nullptr; // the console's end of the output
  if (!CreatePipe(&keys, &input_, nullptr, 0) ||
      !CreatePipe(&output_, &drawing, nullptr, 0))
    throw std::runtime_error("CreatePipe failed with Windows error " +
                             std::to_string(GetLastError()));
  HRESULT result =
      CreatePseudoConsole(COORD{80, 25}, keys, drawing, 0, &console_);
  // The console holds its own copies.
  CloseHandle(keys);
  CloseHandle(drawing);
  if (FAILED(result))
    throw std::runtime_error("CreatePseudoConsole failed: " +
                             std::to_string(result));
  reader_ = std::thread([this] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, n);
    }
  });
}

PseudoConsole::~PseudoConsole() {
  // Closing the console ends its output, and with it the reader.
  ClosePseudoConsole(console_);
  reader_.join();
  CloseHandle(input_);
  CloseHandle(output_);
}

void PseudoConsole::send(std::string_view keys) {
  DWORD written = 0;
  WriteFile(input_, keys.data(), static_cast<DWORD>(keys.size()), &written,
            nullptr);
}

std::string PseudoConsole::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

ConsoleInput::ConsoleInput(unsigned long processId) {
  // The program attaches while it starts: until then the attach is refused.
  FreeConsole();
  auto end = std::chrono::steady_clock::now() + DEADLINE;
  while (!AttachConsole(processId)) {
    if (std::chrono::steady_clock::now() >= end)
      throw std::runtime_error("AttachConsole failed with Windows error " +
                               std::to_string(GetLastError()));
    Sleep(10);
  }
  input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  if (input_ == INVALID_HANDLE_VALUE) {
    FreeConsole();
    throw std::runtime_error("no console input to open");
  }
}

ConsoleInput::~ConsoleInput() {
  CloseHandle(input_);
  FreeConsole();
}

void ConsoleInput::press(WORD virtualKey, WORD scanCode, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD &key = record.Event.KeyEvent;
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtualKey;
  key.wVirtualScanCode = scanCode;
  key.uChar.UnicodeChar = character;
  DWORD written = 0;
  if (!WriteConsoleInputW(input_, &record, 1, &written) || written != 1)
    throw std::runtime_error("WriteConsoleInputW failed with Windows error " +
                             std::to_string(GetLastError()));
}

unsigned long ConsoleInput::events() const {
  DWORD events = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &events))
    throw std::runtime_error(
        "GetNumberOfConsoleInputEvents failed with Windows error " +
        std::to_string(GetLastError()));
  return events;
}

} // namespace dizivav::e2e
