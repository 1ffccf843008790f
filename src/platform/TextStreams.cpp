#include "platform/TextStreams.h"

namespace dizivav {

namespace {

constexpr std::size_t READ_AHEAD_SIZE = 4096;

} // namespace

int TextStreams::attach(int fd) {
  if (attached(fd))
    return 0; // one stream per descriptor
  int handle = next_++;
  Stream &s = streams_[handle];
  s.fd = fd;
  s.buffer.resize(READ_AHEAD_SIZE);
  byDescriptor_[fd] = handle;
  return handle;
}

int TextStreams::descriptorOf(int handle) const {
  auto it = streams_.find(handle);
  return it == streams_.end() ? -1 : it->second.fd;
}

std::optional<int> TextStreams::detach(int handle) {
  auto it = streams_.find(handle);
  if (it == streams_.end())
    return std::nullopt;
  int fd = it->second.fd;
  streams_.erase(it);
  byDescriptor_.erase(fd);
  return fd;
}

void TextStreams::descriptorClosed(int fd) {
  auto it = byDescriptor_.find(fd);
  if (it == byDescriptor_.end())
    return;
  streams_.at(it->second).fd = -1;
  byDescriptor_.erase(it);
}

std::size_t TextStreams::takeReadAhead(int fd) {
  auto it = byDescriptor_.find(fd);
  if (it == byDescriptor_.end())
    return 0;
  Stream &s = streams_.at(it->second);
  std::size_t unread = s.length - s.position;
  s.position = s.length = 0;
  return unread;
}

} // namespace dizivav
