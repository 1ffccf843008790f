#include "platform/unix/WriterThread.h"

#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/UnseenLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

namespace dizivav {

WriterThread::WriterThread(int fd) : fd_(fd) {}

WriterThread::~WriterThread() { stop(); }

void WriterThread::start() {
  int ends[2];
  if (!progressRead_) {
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return;
    progressRead_.reset(ends[0]);
    progressWrite_.reset(ends[1]);
    // Only the writer's own end: a byte it cannot add is one already there.
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  }
  // Short of memory the run writes its bytes itself, as without a thread.
  if (!ring_)
    ring_.reset(new (std::nothrow) char[CAPACITY]);
  if (!ring_)
    return;
  // The thread inherits the mask: an ending signal goes to the run's
  // thread, whose ending waits for this one.
  InterruptCleanup::Blocked blocked;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error &) {
    return; // written by the run itself then
  }
  InterruptCleanup::outputQueue(this);
}

void WriterThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || behind(); });
    std::uint64_t head = head_.load(), tail = tail_.load();
    if (head == tail)
      return; // stopping, with everything written
    std::size_t offset = static_cast<std::size_t>(head % CAPACITY);
    std::size_t size =
        std::min(static_cast<std::size_t>(tail - head), CAPACITY - offset);
    if (dropsUnseen_)
      size = std::min(size, WRITE_SIZE_DROPPING);
    writing_ = head + size;
    lock.unlock();
    ssize_t written = ::write(fd_, ring_.get() + offset, size);
    int error = errno;
    lock.lock();
    if (written < 0 && error == EINTR)
      continue;
    if (written <= 0) {
      // Dropped from here on, as a refused write drops what follows.
      error_ = written == 0 ? EIO : error;
      refused_ = true;
      head_ = tail_.load();
    } else {
      head_ += static_cast<std::uint64_t>(written);
    }
    if (waiting_) {
      waiting_ = false;
      char byte = 1;
      ssize_t ignored = ::write(progressWrite_.get(), &byte, 1);
      (void)ignored;
    }
  }
}

bool WriterThread::awaitProgress(std::unique_lock<std::mutex> &lock) {
  waiting_ = true;
  lock.unlock();
  char bytes[WAIT_READ_SIZE];
  ssize_t n = ::read(progressRead_.get(), bytes, sizeof bytes);
  bool cut = n < 0 && errno == EINTR && InterruptCleanup::deferred();
  lock.lock();
  return !cut;
}

void WriterThread::put(std::uint64_t at, const char *bytes, std::size_t size) {
  std::size_t offset = static_cast<std::size_t>(at % CAPACITY);
  std::size_t first = std::min(size, CAPACITY - offset);
  std::memcpy(ring_.get() + offset, bytes, first);
  std::memcpy(ring_.get(), bytes + first, size - first);
}

void WriterThread::get(std::uint64_t at, char *bytes, std::size_t size) const {
  std::size_t offset = static_cast<std::size_t>(at % CAPACITY);
  std::size_t first = std::min(size, CAPACITY - offset);
  std::memcpy(bytes, ring_.get() + offset, first);
  std::memcpy(bytes + first, ring_.get(), size - first);
}

bool WriterThread::dropUnseen() {
  std::uint64_t from = std::max({head_.load(), writing_, dataEnd_});
  std::uint64_t tail = tail_.load();
  winsize window{};
  if (from >= tail || ::ioctl(fd_, TIOCGWINSZ, &window) != 0 ||
      window.ws_row == 0)
    return false;
  if (!unseen_)
    unseen_.reset(new (std::nothrow) char[CAPACITY]);
  if (!unseen_)
    return false; // waited for, as without dropping
  std::size_t size = static_cast<std::size_t>(tail - from);
  get(from, unseen_.get(), size);
  UnseenLines lines =
      unseenLines(std::string_view(unseen_.get(), size), window.ws_row);
  if (lines.empty())
    return false;
  // The bells go where the lines were, then what followed them.
  std::uint64_t at = from + lines.begin;
  std::memset(unseen_.get() + lines.end - lines.bells, '\a', lines.bells);
  std::size_t kept = size - (lines.end - lines.bells);
  put(at, unseen_.get() + lines.end - lines.bells, kept);
  tail_ = at + kept;
  return true;
}

std::size_t WriterThread::take(const char *data, std::size_t size, bool lines) {
  InterruptCleanup::Critical critical; // the ending reads the queue
  std::size_t taken = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable() && !refused_)
      start();
    if (!thread_.joinable()) {
      lock.unlock();
      if (refused_ || !writeAll(fd_, data, size)) {
        error_ = errno;
        refused_ = true;
        return 0;
      }
      return size;
    }
    while (taken < size && !refused_) {
      std::uint64_t tail = tail_.load();
      std::size_t room = CAPACITY - static_cast<std::size_t>(tail - head_);
      if (room == 0) {
        if (dropsUnseen_ && lines && dropUnseen())
          continue;
        if (!awaitProgress(lock))
          break;
        continue;
      }
      std::size_t n = std::min(size - taken, room);
      put(tail, data + taken, n);
      tail_ = tail + n;
      taken += n;
      if (!lines)
        dataEnd_ = tail + n;
      work_.notify_one();
    }
  }
  return taken;
}

bool WriterThread::drain() {
  InterruptCleanup::Critical critical;
  std::unique_lock<std::mutex> lock(mutex_);
  while (behind())
    if (!awaitProgress(lock))
      return false;
  return !refused_;
}

void WriterThread::stop() {
  if (!thread_.joinable())
    return;
  {
    InterruptCleanup::Critical critical;
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.notify_one();
  }
  thread_.join();
  InterruptCleanup::forgetOutputQueue(this);
  stopping_ = false;
}

void WriterThread::awaitAtSignal() const {
  std::uint64_t head = head_.load();
  int idle = 0;
  while (head != tail_.load() && !refused_.load() &&
         idle < InterruptCleanup::OUTPUT_WAIT_MS) {
    ::poll(nullptr, 0, 10);
    std::uint64_t now = head_.load();
    idle = now == head ? idle + 10 : 0;
    head = now;
  }
}

} // namespace dizivav
