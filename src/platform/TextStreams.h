#pragma once

#include "platform/TextMode.h"

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace dizivav {

// A file system's text streams, kept alike on every backend: a stream reads
// its lines from a read-ahead that raw reads of its descriptor fill a block
// at a time, and writes straight through. Whatever then uses the descriptor
// directly takes the read-ahead back first, so that it goes on where the
// lines ended.
class TextStreams {
public:
  // A new stream over fd: its handle, or 0 when fd has one already.
  int attach(int fd);
  // True when a stream is attached to fd.
  bool attached(int fd) const { return byDescriptor_.count(fd) != 0; }
  // The descriptor under a stream: -1 when there is no such stream or its
  // descriptor was closed under it.
  int descriptorOf(int handle) const;
  // Takes a stream out: the descriptor under it, -1 when that was closed
  // already; nullopt when there is no such stream.
  std::optional<int> detach(int handle);
  // fd was closed: a stream over it is left without a descriptor.
  void descriptorClosed(int fd);
  // Takes back what the stream over fd has read ahead: the number of bytes
  // the descriptor's offset stands beyond where the lines ended, 0 without
  // a stream.
  std::size_t takeReadAhead(int fd);

  // Reads one text-mode line from a stream whose descriptor is open, as
  // readTextLine does. readRaw(bytes, size) reads the descriptor raw: the
  // number of bytes, 0 at the end of the file, -1 on an error it has
  // recorded.
  template <typename ReadRaw>
  long readLine(int handle, ReadRaw &&readRaw, char *buffer, int size,
                bool &ended) {
    Stream &s = streams_.at(handle);
    auto next = [&]() -> int {
      if (s.position == s.length) {
        long n = readRaw(s.buffer.data(), s.buffer.size());
        if (n < 0)
          return -2;
        s.position = 0;
        s.length = static_cast<std::size_t>(n);
        if (n == 0)
          return -1;
      }
      return static_cast<unsigned char>(s.buffer[s.position++]);
    };
    return readTextLine(next, buffer, size, ended);
  }

private:
  struct Stream {
    int fd = -1; // -1 once the descriptor was closed under it
    std::vector<char> buffer;
    std::size_t position = 0;
    std::size_t length = 0;
  };

  std::map<int, Stream> streams_;
  std::map<int, int> byDescriptor_; // fd -> handle
  int next_ = 1;
};

} // namespace dizivav
