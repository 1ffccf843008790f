#pragma once

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/ScreenModel.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// Thrown by FakePlatform::endProgram so that a test sees the status of a
// failure without the process ending.
struct ProgramEnded {
  int status;
};

// An in-memory DOS machine: files and the other processes that hold them, an
// 80 x 25 screen, scripted keystrokes, virtual seconds, and a failure that can
// be injected at any numbered file-system operation.
class FakePlatform : public Console, public FileSystem {
public:
  static constexpr int COLUMNS = 80;
  static constexpr int ROWS = 25;

  enum class Hold { Shared, Exclusive };

  explicit FakePlatform(std::string currentDirectory = "C:\\VRQ\\GEN");

  Platform platform() { return {*this, *this}; }

  // --- Setting up the world ---------------------------------------------
  void addFile(std::string_view path, std::string_view bytes,
               bool readOnly = false, bool hidden = false);
  void addDirectory(std::string_view path);
  // Another process holds the file for the given number of seconds (for
  // ever when negative); a Shared hold refuses exclusive opens only.
  void hold(std::string_view path, Hold kind, int seconds = -1);
  // A key that becomes waiting once the virtual clock reaches the second.
  void pressKey(int key, int atSecond = 0);
  void setFreeMemory(std::size_t bytes) { freeMemory_ = bytes; }
  // Standard output redirected to a file: 512-byte buffering.
  void setOutputRedirected(bool redirected) { outputIsDevice_ = !redirected; }
  void setCursor(int column, int row);
  // An earlier run left the file at path half-updated.
  void addMark(std::string_view path, std::string_view backupPath) {
    marks_[key(path)] = std::string(backupPath);
  }

  // Operation number k (counting from 1) fails with the DOS error given,
  // and so do the times - 1 operations after it; with shortTransfer a read
  // or write there moves half its bytes instead (one byte at least).
  void failAt(int k, int dosError = 29, bool shortTransfer = false,
              int times = 1);
  // The occurrence-th call (from 1) of the operation named, and the
  // times - 1 calls of it after that, fail with the DOS error given.
  void failOperation(std::string name, int occurrence, int dosError = 29,
                     int times = 1);

  // --- Looking at the world ---------------------------------------------
  bool hasFile(std::string_view path) const;
  std::string fileBytes(std::string_view path) const;
  std::vector<std::string> fileNames() const;
  // What reached the standard output device, carriage returns included.
  const std::string &output() const { return stdout_; }
  const std::string &errors() const { return stderr_; }
  std::string screenRow(int row) const; // right-trimmed
  std::string screen() const;           // rows joined by line feeds
  int cursorColumn() const { return screen_.column(); }
  int seconds() const { return seconds_; }
  int bells() const { return screen_.bells(); }
  int openCount() const { return static_cast<int>(open_.size()); }
  bool hasMark(std::string_view path) const {
    return marks_.count(key(path)) != 0;
  }
  // The file's bytes as of its last sync (or as added); nullopt for a file
  // that was never synced or does not exist.
  std::optional<std::string> durableBytes(std::string_view path) const;
  // Called after every write that reached a file, with the file's key (its
  // absolute upper-case path), the offset and the number of bytes stored.
  using WriteObserver = std::function<void(
      const std::string &key, std::int64_t offset, std::size_t size)>;
  void observeWrites(WriteObserver observer) {
    writeObserver_ = std::move(observer);
  }
  // The absolute upper-case form the fake keeps a path under.
  std::string key(std::string_view path) const;
  // Every file-system operation so far, as "name argument", in order.
  const std::vector<std::string> &operations() const { return log_; }

  // --- Console ------------------------------------------------------------
  void clearScreen() override;
  int cursorRow() override;
  void moveCursor(int column, int row) override;
  void clearToEndOfLine() override;
  void directOutput(std::string_view text) override;
  bool keyWaiting() override;
  int readKey() override;
  void waitOneSecond() override;
  void write(std::string_view text) override;
  void writeError(std::string_view text) override;
  [[noreturn]] void endProgram(int status) override;

  // --- FileSystem ---------------------------------------------------------
  bool exists(std::string_view path) override;
  int openExclusiveUpdate(std::string_view path) override;
  int openSharedRead(std::string_view path) override;
  int openExclusiveOutput(std::string_view path) override;
  int openExclusiveHold(std::string_view path) override;
  int createReplacement(std::string_view path, int modelFd) override;
  int commitReplacement(int fd) override;
  int discardReplacement(int fd) override;
  int placeMark(std::string_view path, std::string_view backupPath) override;
  int findMark(std::string_view path) override;
  int removeMark(std::string_view path) override;
  int createTemporary(std::string &name) override;
  void setMode(int fd, FileMode mode) override;
  int lastError() override { return lastError_; }
  std::int64_t fileLength(int fd) override;
  std::int64_t seek(int fd, std::int64_t offset) override;
  long read(int fd, void *buffer, std::size_t size) override;
  long write(int fd, const void *buffer, std::size_t size) override;
  int sync(int fd) override;
  int close(int fd) override;
  int attachStream(int fd) override;
  long readLine(int stream, char *buffer, int size) override;
  long writeText(int stream, std::string_view text) override;
  int closeStream(int stream) override;
  int remove(std::string_view path) override;
  std::string currentDirectory() override { return currentDirectory_; }
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;
  std::size_t freeMemory() override { return freeMemory_; }
  std::unique_ptr<char[]> allocate(std::size_t size) override;

  using Console::write;

private:
  struct File {
    std::string name; // as added, for directory listings
    std::string bytes;
    bool readOnly = false;
    bool hidden = false;
    // What a crash would leave: the bytes as of the last sync.
    std::optional<std::string> durable;
  };
  struct OtherHold {
    std::string key;
    Hold kind;
    int until; // virtual second, -1 for ever
  };
  struct Open {
    std::shared_ptr<File> file;
    std::string key;
    bool canRead = false;
    bool canWrite = false;
    bool exclusive = false;
    FileMode mode = FileMode::Binary;
    std::int64_t position = 0;
    bool atEnd = false;   // a Ctrl-Z was read in text mode
    std::string replaces; // for a replacement: the key it takes the place of
  };
  struct ScheduledKey {
    int key;
    int atSecond;
  };

  // Counts one operation; true when an injected failure hits it.
  bool injected(std::string_view name, std::string_view argument);
  bool injectedShort() const { return injectedShort_; }
  int fail(int dosError);
  std::string nameOf(int fd) const;
  std::string parentOf(const std::string &key) const;
  bool directoryExists(const std::string &key) const;
  bool heldAgainst(const std::string &key, bool exclusive) const;
  int openFile(std::string_view op, std::string_view path, bool read,
               bool write, bool exclusive, bool create, FileMode mode);
  Open *descriptor(int fd);
  void flushStdout();

  std::string currentDirectory_;
  std::map<std::string, std::shared_ptr<File>> files_;
  std::vector<std::string> directories_;
  std::vector<OtherHold> holds_;
  std::map<std::string, std::string> marks_; // key -> backup path
  std::map<int, Open> open_;
  std::map<int, int> streams_; // stream handle -> descriptor
  int nextFd_ = 5;
  int nextStream_ = 1;
  int lastError_ = 0;
  std::size_t freeMemory_ = 64 * 1024;

  std::vector<std::string> log_;
  WriteObserver writeObserver_;
  struct Failure {
    std::string operation; // empty: counted among all operations
    int first = 0;         // 0: none planned
    int times = 0;
    int dosError = 0;
    bool shortTransfer = false;
  };
  Failure failure_;
  std::map<std::string, int> calls_; // per operation name
  bool injectedShort_ = false;

  ScreenModel screen_{COLUMNS, ROWS};
  std::deque<ScheduledKey> keys_;
  int seconds_ = 0;
  bool outputIsDevice_ = true;
  bool outputBroken_ = false;
  std::string pendingStdout_;
  std::string stdout_;
  std::string stderr_;
};

} // namespace dizivav
