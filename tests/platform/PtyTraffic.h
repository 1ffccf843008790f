#pragma once

// A pseudo-terminal hands bytes from one side to the other on the kernel's
// own time: a test that writes on one side reads on the other only once
// they have arrived, never after a pause.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dizivav::pty {

// A safety net for a stuck terminal, never a measure of time.
inline constexpr int DEADLINE_MS = 40000;

// Everything written to the slave so far, read from the master: a marker
// written after it comes out behind it.
inline std::string drainWritten(int master, int slave) {
  static constexpr std::string_view MARK = "\x1b]drained\x07";
  std::string all;
  if (::write(slave, MARK.data(), MARK.size()) !=
      static_cast<ssize_t>(MARK.size())) {
    ADD_FAILURE() << "cannot write to the terminal";
    return all;
  }
  char buffer[4096];
  while (!all.ends_with(MARK)) {
    pollfd ready{master, POLLIN, 0};
    int n = ::poll(&ready, 1, DEADLINE_MS);
    if (n < 0 && errno == EINTR)
      continue;
    ssize_t got = n == 1 ? ::read(master, buffer, sizeof buffer) : -1;
    if (got <= 0) {
      ADD_FAILURE() << "the terminal never gave its marker back";
      return all;
    }
    all.append(buffer, static_cast<std::size_t>(got));
  }
  all.resize(all.size() - MARK.size());
  return all;
}

// Types bytes on the master and returns once the slave, in non-canonical
// mode, has all of them to read.
inline void typeAndDeliver(int master, int slave, std::string_view bytes) {
  int before = 0;
  ::ioctl(slave, FIONREAD, &before);
  if (::write(master, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot type";
    return;
  }
  auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
  for (;;) {
    int queued = 0;
    if (::ioctl(slave, FIONREAD, &queued) != 0) {
      ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
      return;
    }
    if (queued >= before + static_cast<int>(bytes.size()))
      return;
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "typed bytes never reached the terminal";
      return;
    }
    ::poll(nullptr, 0, 1); // looked at again in a moment
  }
}

} // namespace dizivav::pty
