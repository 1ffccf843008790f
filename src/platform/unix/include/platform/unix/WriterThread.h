#pragma once

#include "platform/OutputQueue.h"
#include "platform/unix/FileDescriptor.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace dizivav {

// An output queue written by a thread of its own: the run goes on while a
// slow reader (a terminal parsing, a pipe's reader) takes its bytes, and
// waits only when CAPACITY bytes are still unread. The descriptor is the
// owner's and is never made non-blocking (the shell shares it). The thread
// starts with the first bytes, with the signals that end a run blocked, so
// that their ending runs in the run's own thread; that ending writes out
// the queue first (see InterruptCleanup). At a terminal that addresses no
// cursor, a full queue may drop message lines no one could see in place of
// waiting (see dropUnseenLines).
class WriterThread final : public OutputQueue {
public:
  static constexpr std::size_t CAPACITY = 256 * 1024;
  // The size of the read by which the run waits for the writer to go on
  // (a full queue, a drain): a distinct size, which a test's system call
  // gate can stop at.
  static constexpr std::size_t WAIT_READ_SIZE = 61;
  // The most a write hands a terminal that drops unseen lines: what is in
  // the write's hands can no longer be dropped.
  static constexpr std::size_t WRITE_SIZE_DROPPING = 4096;

  explicit WriterThread(int fd);
  // Writes out what is queued and ends the thread.
  ~WriterThread() override;
  WriterThread(const WriterThread &) = delete;
  WriterThread &operator=(const WriterThread &) = delete;

  std::size_t take(const char *data, std::size_t size, bool lines) override;
  // From now on a full queue, instead of waiting, drops the message lines
  // queued and not yet being written that the terminal's rows could no
  // longer show once it is written (see UnseenLines); every byte of data
  // (take's lines false) goes out. It waits only when none can go.
  // For a terminal without cursor addressing, whose rows are asked at
  // each drop: one of unknown size gets every byte.
  void dropUnseenLines() { dropsUnseen_ = true; }
  bool drain() override;
  bool behind() const override {
    return head_.load(std::memory_order_acquire) !=
           tail_.load(std::memory_order_acquire);
  }
  bool refused() const override {
    return refused_.load(std::memory_order_acquire);
  }
  // The errno of the refused write.
  int error() const { return error_.load(std::memory_order_acquire); }
  // Writes out what is queued and ends the thread; take starts it again.
  void stop();

  // Async-signal-safe: waits while the thread writes out what is queued,
  // giving up once it has written nothing for OUTPUT_WAIT_MS.
  void awaitAtSignal() const;

private:
  void start();
  void run();
  // Waits for the thread to write something or be refused; false when an
  // ending signal cut the wait short.
  bool awaitProgress(std::unique_lock<std::mutex> &lock);
  // Under the lock, with the queue full: drops what dropUnseenLines lets
  // go; false when nothing could be dropped.
  bool dropUnseen();
  // Copies between the ring, at position at (modulo CAPACITY), and bytes.
  void put(std::uint64_t at, const char *bytes, std::size_t size);
  void get(std::uint64_t at, char *bytes, std::size_t size) const;

  int fd_;
  std::unique_ptr<char[]> ring_;
  // Bytes written and bytes queued since the start: ring_ holds
  // [head_, tail_) at their positions modulo CAPACITY.
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
  std::atomic<bool> refused_{false};
  std::atomic<int> error_{0};
  std::mutex mutex_;
  std::condition_variable work_;
  bool stopping_ = false;
  bool waiting_ = false; // the run waits for a byte on progress_
  bool dropsUnseen_ = false;
  // The end of the bytes the thread is writing, and of the last data
  // taken: neither they nor any byte before them is dropped.
  std::uint64_t writing_ = 0;
  std::uint64_t dataEnd_ = 0;
  std::unique_ptr<char[]> unseen_; // the queue's lines, looked at in a row
  FileDescriptor progressRead_, progressWrite_;
  std::thread thread_;
};

} // namespace dizivav
