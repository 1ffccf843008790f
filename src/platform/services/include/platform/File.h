#pragma once

#include "platform/EndOfRun.h"
#include "platform/FileSystemTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// Which file an open reached, as its system tells files apart (device and
// inode, volume and file index, the node itself): two opens of one file
// have the same identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// What stands at a name, as a look that neither follows a link there nor
// opens what it finds sees it.
enum class ObjectKind {
  None,
  File,
  Link, // a symbolic link or another reparse point
  Directory,
  Device, // a FIFO, a socket, a device
};
struct ObjectAt {
  ObjectKind kind = ObjectKind::None;
  // A file this process may write, the DOS read-only attribute unset (on a
  // read-only file system, one it could write there otherwise).
  bool writable = false;
  FileIdentity identity; // of a file
};

// What a backend does for one open file: raw bytes at an offset, nothing of
// text mode or of DOS's rules. Failures return -1 and leave their DOS error
// in the slot of the file system that opened it, which outlives its files.
class FileIo {
public:
  explicit FileIo(int &lastError) : lastError_(lastError) {}
  virtual ~FileIo() = default; // closes what close() did not
  FileIo(const FileIo &) = delete;
  FileIo &operator=(const FileIo &) = delete;

  // Bytes read from offset on: their number, 0 at the end of the file, -1.
  virtual long readAt(std::int64_t offset, char *bytes, std::size_t size) = 0;
  // Bytes written at offset: their number (at least one), or -1.
  virtual long writeAt(std::int64_t offset, const char *bytes,
                       std::size_t size) = 0;
  virtual std::int64_t length() = 0;
  // Hands the file's data to stable storage; 0 or -1.
  virtual int sync() = 0;
  // Closes the file once: a deferred write error shows here; 0 or -1.
  virtual int close() = 0;
  virtual FileIdentity identity() = 0;
  // A seek costs the system nothing; one that sits between a program and
  // its files may refuse it (0 or -1).
  virtual int seekTo(std::int64_t) { return 0; }
  // The backend's own open under whatever wraps it, for the backend's
  // operations that take a File (a replacement's model).
  virtual FileIo &underlying() { return *this; }

  int fail(int dosError) {
    lastError_ = dosError;
    return -1;
  }
  int &errorSlot() { return lastError_; }

private:
  int &lastError_;
};

// What a new file that takes another's place does beyond an ordinary one.
class ReplacementIo : public FileIo {
public:
  using FileIo::FileIo;
  // Closes the file (a failed close is a write error), puts it in the place
  // of its target and hands the directory to stable storage. Its data is
  // not synced here: the caller syncs it first, so that a copy not on the
  // disk never takes its target's place. 0, or -1 with
  // the file deleted and the target as it was (unless only the directory's
  // sync failed).
  virtual int commit() = 0;
  // Closes and deletes the file; 0 or -1.
  virtual int discard() = 0;
};

// One open file, as the rest of the program sees it: closed on destruction,
// move-only; an empty File is an open that failed. Text mode is kept here,
// the same for every backend: text reads drop every CR and end for good at
// a Ctrl-Z (until the next seek), text writes turn LF into CR LF. Lines are
// read through a read-ahead that any other use of the file gives back. A
// write that fails part-way returns -1, never a short count.
class File {
public:
  File() = default;
  File(std::unique_ptr<FileIo> io, FileAccess access, FileMode mode);
  File(File &&other) noexcept;
  File &operator=(File &&other) noexcept;
  virtual ~File();

  explicit operator bool() const { return io_ != nullptr; }
  FileAccess access() const { return access_; }
  FileMode mode() const { return mode_; }
  void setMode(FileMode mode) { mode_ = mode; }

  std::int64_t length();
  // Positions at offset bytes from the start; the new offset or -1.
  std::int64_t seek(std::int64_t offset);
  // Bytes read (0 at the end of the data) or -1.
  long read(void *buffer, std::size_t size);
  // Bytes of the caller's data written, or -1.
  long write(const void *buffer, std::size_t size);
  long write(std::string_view text) { return write(text.data(), text.size()); }
  // Reads up to and including the next line feed, text mode whatever the
  // file's mode, at most size - 1 bytes, and terminates them: the number of
  // bytes stored, 0 at the end of the data, -1 on a read error (so that a
  // caller never takes a failing disk for the end of its file).
  long readLine(char *buffer, int size);
  int sync();
  // Closes the file; 0 or -1 (the file is closed either way).
  virtual int close();
  FileIdentity identity();

  // The backend's own open, null for an empty File.
  FileIo *underlying() const { return io_ ? &io_->underlying() : nullptr; }

  // For what wraps a backend's files: hands the open over, leaving this
  // File empty.
  std::unique_ptr<FileIo> release();

protected:
  FileIo *io() const { return io_.get(); }
  // A closed File: its operations are a bad handle, told to the slot of
  // the file system that opened it.
  int closed();

private:
  // What the lines read ahead of where they ended is let go.
  void dropReadAhead() { aheadPosition_ = aheadLength_ = 0; }
  // readLine's common case at memory speed: a whole line that lies in the
  // read-ahead with no Ctrl-Z in it, its carriage returns dropped. Its
  // length, or 0 (nothing taken) to leave it to the byte by byte reading.
  long lineInReadAhead(char *buffer, int size);
  long readRaw(char *bytes, std::size_t size);
  bool writeRaw(const char *bytes, std::size_t size);

  std::unique_ptr<FileIo> io_;
  int *errors_ = nullptr; // the slot of io_, kept once it is closed
  FileAccess access_ = FileAccess::Read;
  FileMode mode_ = FileMode::Binary;
  std::int64_t position_ = 0; // where the caller stands
  bool endOfText_ = false;    // a Ctrl-Z was read in text mode
  std::vector<char> readAhead_;
  std::size_t aheadPosition_ = 0;
  std::size_t aheadLength_ = 0;
};

// A new file beside a target that takes the target's place only through
// commit(); discarded on destruction, and by the end of a run it is
// enrolled with, so that no way out of a run leaves it.
class Replacement : public File, public EndOfRun::Duty {
public:
  Replacement() = default;
  explicit Replacement(std::unique_ptr<ReplacementIo> io);
  Replacement(Replacement &&other) noexcept;
  Replacement &operator=(Replacement &&other) noexcept;
  ~Replacement() override;

  // See ReplacementIo::commit; the File is empty afterwards.
  int commit();
  // See ReplacementIo::discard; 0 also when there is nothing to discard.
  int discard();
  // A replacement closed without its commit is discarded.
  int close() override { return discard(); }

  // The end of the run discards it; when it cannot, it reports the new copy
  // by the name of its target as the operator knows it.
  void enrol(EndOfRun &registry, std::string target);
  std::optional<Leftover> atEnd() override;

  std::unique_ptr<ReplacementIo> releaseReplacement();

private:
  ReplacementIo *replacement_ = nullptr; // the io File holds
  std::string target_;
};

} // namespace dizivav
