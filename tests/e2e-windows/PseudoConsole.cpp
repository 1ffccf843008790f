#include "PseudoConsole.h"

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

} // namespace dizivav::e2e
