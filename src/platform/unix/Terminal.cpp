#include "platform/unix/Terminal.h"

#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/unix/KeyDecoder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - Clock::now())
                  .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Finds ESC [ digits ; digits R in input; erases it and gives {col, row}.
std::optional<std::pair<int, int>> takeReport(std::string &input) {
  for (std::size_t start = input.find("\x1b["); start != std::string::npos;
       start = input.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      std::size_t digits = i;
      while (i < input.size() && input[i] >= '0' && input[i] <= '9') {
        if (numbers[k] < 10000)
          numbers[k] = numbers[k] * 10 + (input[i] - '0');
        ++i;
      }
      char expected = k == 0 ? ';' : 'R';
      ok = i > digits && i < input.size() && input[i] == expected;
      ++i;
    }
    if (ok) {
      input.erase(start, i - start);
      return std::pair{numbers[1], numbers[0]};
    }
  }
  return std::nullopt;
}

} // namespace

std::unique_ptr<Terminal> Terminal::openControlling() {
  FileDescriptor fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd || !::isatty(fd.get()))
    return nullptr;
  return std::make_unique<Terminal>(fd.release());
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() { restore(); }

void Terminal::enterRawMode() {
  if (raw_ || hungUp_)
    return;
  // A background job leaves the mode to the foreground one (setting it
  // would stop the run with SIGTTOU).
  pid_t foreground = ::tcgetpgrp(fd_.get());
  if (foreground != -1 && foreground != ::getpgrp())
    return;
  if (::tcgetattr(fd_.get(), &saved_) != 0)
    return;
  termios raw = saved_;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN); // ISIG stays: Ctrl-C
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);           // Enter is 13
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE; // Ctrl-Z is the key 26, as on DOS
  // Publish the mode to restore before the terminal leaves it.
  InterruptCleanup::terminalRaw(fd_.get(), saved_);
  if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) {
    InterruptCleanup::terminalRestored(fd_.get());
    return;
  }
  raw_ = true;
}

void Terminal::restore() {
  if (!raw_)
    return;
  ::tcsetattr(fd_.get(), TCSAFLUSH,
              &saved_); // drops unread keys and late reports
  InterruptCleanup::terminalRestored(fd_.get());
  raw_ = false;
}

bool Terminal::send(std::string_view bytes) {
  if (hungUp_)
    return false;
  if (writeAll(fd_.get(), bytes.data(), bytes.size()))
    return true;
  hungUp_ = errno == EIO || errno == ENXIO;
  return false;
}

void Terminal::refusedWith(int error) {
  hungUp_ = hungUp_ || error == EIO || error == ENXIO;
}

bool Terminal::isSameDevice(int fd) const {
  struct stat mine, other;
  if (::fstat(fd_.get(), &mine) != 0 || ::fstat(fd, &other) != 0 ||
      !S_ISCHR(other.st_mode))
    return false;
  if (other.st_rdev == mine.st_rdev)
    return true;
  // Opened as /dev/tty, this is the controlling terminal under another
  // device number; only the controlling terminal tells a session.
  pid_t session = ::tcgetsid(fd_.get());
  return session != -1 && ::tcgetsid(fd) == session;
}

void Terminal::size(int &columns, int &rows) const {
  winsize ws{};
  columns = 80;
  rows = 25;
  if (::ioctl(fd_.get(), TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0)
      columns = ws.ws_col;
    if (ws.ws_row > 0)
      rows = ws.ws_row;
  }
}

bool Terminal::fill(int timeoutMs) {
  if (hungUp_)
    return false;
  pollfd p{fd_.get(), POLLIN, 0};
  int ready;
  do
    ready = ::poll(&p, 1, timeoutMs);
  while (ready < 0 && errno == EINTR);
  if (ready < 0)
    hungUp_ = true;
  if (ready <= 0)
    return false;
  char buffer[256];
  ssize_t n;
  do
    n = ::read(fd_.get(), buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n == 0 || errno != EAGAIN)
      hungUp_ = true;
    return false;
  }
  input_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void Terminal::decode(bool final) {
  while (!input_.empty()) {
    DecodedKey key = decodeKey(input_, final);
    if (key.consumed == 0)
      return;
    keys_.insert(keys_.end(), key.codes.begin(), key.codes.end());
    input_.erase(0, key.consumed);
  }
}

std::optional<std::pair<int, int>> Terminal::cursorPosition() {
  if (reportsFailed_ || hungUp_)
    return std::nullopt;
  enterRawMode();
  if (!raw_) {
    reportsFailed_ = true;
    return std::nullopt;
  }
  send("\x1b[6n");
  auto deadline = Clock::now() + std::chrono::milliseconds(REPORT_TIMEOUT_MS);
  for (;;) {
    if (auto report = takeReport(input_))
      return report;
    if (!fill(millisecondsLeft(deadline))) {
      reportsFailed_ = true;
      return std::nullopt;
    }
  }
}

bool Terminal::keyWaiting() {
  if (!keys_.empty())
    return true;
  enterRawMode();
  while (fill(0)) {
  }
  decode(false);
  while (keys_.empty() && !input_.empty()) { // the start of a sequence
    if (fill(SEQUENCE_TIMEOUT_MS))
      decode(false);
    else
      decode(true);
  }
  return !keys_.empty();
}

int Terminal::readKey() {
  enterRawMode();
  while (keys_.empty()) {
    decode(false);
    if (!keys_.empty())
      break;
    if (!input_.empty()) {
      if (!fill(SEQUENCE_TIMEOUT_MS))
        decode(true);
    } else if (!fill(-1) && hungUp_) {
      return 27;
    }
  }
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

} // namespace dizivav
