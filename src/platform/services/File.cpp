/*
 * Reads and writes a file through a FileIo by binary or text rules, and handles replacement files
 * that end in a commit or a discard. Reads, writes and lines all start at position_, which moves
 * on by the raw bytes consumed or written. Only readLine fills the read-ahead block; read, write
 * and a successful seek drop it. A Replacement can also enrol in the end-of-run list, so that one
 * still undecided then is discarded.
 */
#include "platform/File.h"

#include "platform/DosError.h"
#include "platform/TextMode.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace dizivav {

namespace {

// A file read by lines gets a small read-ahead, doubled at each refill up to
// the largest: a short file costs little memory, a long list few reads.
constexpr std::size_t READ_AHEAD_SIZE = 4096;
constexpr std::size_t LARGEST_READ_AHEAD = 65536;

} // namespace

File::File(std::unique_ptr<FileIo> io, FileAccess access, FileMode mode)
    : io_(std::move(io)), errors_(io_ ? &io_->errorSlot() : nullptr),
      access_(access), mode_(mode) {}

// Uses the error slot remembered from the FileIo, as io_ is already gone here; a File that never
// had one has no slot to set.
int File::closed() {
  if (errors_)
    *errors_ = DOS_BAD_HANDLE;
  return -1;
}

File::File(File &&other) noexcept { *this = std::move(other); }

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    if (io_)
      io_->close();
    // The file held until now was closed above, its result dropped; other is left without a
    // FileIo, so its destructor closes nothing.
    io_ = std::move(other.io_);
    errors_ = std::exchange(other.errors_, nullptr);
    access_ = other.access_;
    mode_ = other.mode_;
    position_ = other.position_;
    endOfText_ = other.endOfText_;
    readAhead_ = std::move(other.readAhead_);
    aheadPosition_ = std::exchange(other.aheadPosition_, 0);
    aheadLength_ = std::exchange(other.aheadLength_, 0);
  }
  return *this;
}

File::~File() {
  if (io_)
    io_->close();
}

std::unique_ptr<FileIo> File::release() {
  dropReadAhead();
  return std::move(io_);
}

std::int64_t File::length() { return io_ ? io_->length() : closed(); }

std::int64_t File::seek(std::int64_t offset) {
  if (!io_)
    return closed();
  if (offset < 0)
    return io_->fail(DOS_INVALID_FUNCTION);
  // A failed seek leaves position_, the read-ahead and the end-of-text state as they were.
  if (io_->seekTo(offset) != 0)
    return -1;
  dropReadAhead();
  // A new position: the data after a Ctrl-Z can be read from there.
  endOfText_ = false;
  position_ = offset;
  return offset;
}

long File::readRaw(char *bytes, std::size_t size) {
  long n = io_->readAt(position_, bytes, size);
  if (n > 0)
    position_ += n;
  return n;
}

bool File::writeRaw(const char *bytes, std::size_t size) {
  // A short write goes on from where it stopped.
  while (size > 0) {
    long n = io_->writeAt(position_, bytes, size);
    // Zero bytes written counts as a failure too, or the loop would never end.
    if (n <= 0)
      return false;
    position_ += n;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long File::read(void *buffer, std::size_t size) {
  if (!io_)
    return closed();
  if (!mayRead(access_))
    return io_->fail(DOS_BAD_HANDLE);
  // Nothing is lost by dropping the block: position_ counts only the bytes handed out of it, so
  // the next read starts right after them.
  dropReadAhead();
  auto *bytes = static_cast<char *>(buffer);
  if (size == 0)
    return 0;
  if (mode_ == FileMode::Binary)
    return readRaw(bytes, size);
  auto raw = [&](char *into, std::size_t count) {
    return readRaw(into, count);
  };
  return readTextData(raw, bytes, size, endOfText_);
}

long File::write(const void *buffer, std::size_t size) {
  if (!io_)
    return closed();
  if (!mayWrite(access_))
    return io_->fail(DOS_BAD_HANDLE);
  dropReadAhead();
  const auto *data = static_cast<const char *>(buffer);
  bool written = mode_ == FileMode::Binary
                     ? writeRaw(data, size)
                     : writeWithCrLf(std::string_view(data, size),
                                     [&](const char *piece, std::size_t count) {
                                       return writeRaw(piece, count);
                                     });
  // The count is the caller's own bytes, without what text mode adds; after a failure part of the
  // data may already be written.
  return written ? static_cast<long>(size) : -1;
}

// The quick way for a line that lies whole in the block and fits the buffer with its final zero.
// Otherwise it returns 0 and changes nothing, and readLine goes byte by byte. A taken line keeps
// at least its line feed, so 0 is never a line's length. For "ab\r\n" and size 10, taken is 4 and
// kept is 3: position_ moves by 4 and the buffer holds "ab\n".
long File::lineInReadAhead(char *buffer, int size) {
  if (endOfText_ || aheadPosition_ == aheadLength_)
    return 0;
  const char *at = readAhead_.data() + aheadPosition_;
  std::size_t room = std::min(aheadLength_ - aheadPosition_,
                              static_cast<std::size_t>(size - 1));
  const char *lineFeed = static_cast<const char *>(std::memchr(at, '\n', room));
  if (!lineFeed)
    return 0;
  std::size_t taken = static_cast<std::size_t>(lineFeed - at) + 1;
  // A Ctrl-Z within the line is left to readTextLine, which is given endOfText_.
  if (std::memchr(at, CTRL_Z, taken))
    return 0;
  // Each carriage return dropped, as text mode drops it.
  std::size_t kept = 0;
  for (const char *from = at, *end = at + taken; from < end;) {
    const char *cr = static_cast<const char *>(
        std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
    const char *stop = cr ? cr : end;
    std::memcpy(buffer + kept, from, static_cast<std::size_t>(stop - from));
    kept += static_cast<std::size_t>(stop - from);
    from = cr ? cr + 1 : end;
  }
  buffer[kept] = '\0';
  aheadPosition_ += taken;
  position_ += static_cast<std::int64_t>(taken);
  return static_cast<long>(kept);
}

long File::readLine(char *buffer, int size) {
  if (!io_)
    return closed();
  if (size <= 0)
    return 0;
  if (!mayRead(access_))
    return io_->fail(DOS_BAD_HANDLE);
  if (readAhead_.empty())
    readAhead_.resize(READ_AHEAD_SIZE);
  if (long kept = lineInReadAhead(buffer, size))
    return kept;
  auto next = [&]() -> int {
    if (aheadPosition_ == aheadLength_) {
      // Grows only after a refill that filled the block: 4096, 8192 and so on up to 65536. The
      // first refill finds aheadLength_ 0 and keeps 4096.
      if (aheadLength_ == readAhead_.size() &&
          readAhead_.size() < LARGEST_READ_AHEAD)
        readAhead_.resize(readAhead_.size() * 2);
      long n = io_->readAt(position_, readAhead_.data(), readAhead_.size());
      // Bytes are returned as 0 to 255, so -2 for a failed read and -1 for the end of the file
      // cannot be taken for one.
      if (n < 0)
        return -2;
      aheadPosition_ = 0;
      aheadLength_ = static_cast<std::size_t>(n);
      if (n == 0)
        return -1;
    }
    ++position_;
    return static_cast<unsigned char>(readAhead_[aheadPosition_++]);
  };
  // The read-ahead block was read at where the lines stood: position_
  // counts each byte handed out, so it stays where the lines ended.
  return readTextLine(next, buffer, size, endOfText_);
}

int File::sync() { return io_ ? io_->sync() : closed(); }

int File::close() {
  if (!io_)
    return closed();
  int result = io_->close();
  io_.reset();
  dropReadAhead();
  return result;
}

FileIdentity File::identity() { return io_ ? io_->identity() : FileIdentity{}; }

// --- Replacement -------------------------------------------------------------

Replacement::Replacement(std::unique_ptr<ReplacementIo> io)
    : File(std::move(io), FileAccess::Write, FileMode::Binary),
      replacement_(static_cast<ReplacementIo *>(File::io())) {}

// Each base moves only its own part out of other, so the members read after it are still whole.
// The new object also takes over other's place in the end-of-run list.
Replacement::Replacement(Replacement &&other) noexcept
    : File(std::move(other)), EndOfRun::Duty(std::move(other)),
      replacement_(std::exchange(other.replacement_, nullptr)),
      target_(std::move(other.target_)) {}

Replacement &Replacement::operator=(Replacement &&other) noexcept {
  if (this != &other) {
    // Must come before the File assignment, which would merely close the replacement held until
    // now and not discard it.
    discard();
    File::operator=(std::move(other));
    EndOfRun::Duty::operator=(std::move(other));
    replacement_ = std::exchange(other.replacement_, nullptr);
    target_ = std::move(other.target_);
  }
  return *this;
}

void Replacement::enrol(EndOfRun &registry, std::string target) {
  target_ = std::move(target);
  EndOfRun::Duty::enrol(registry);
}

std::optional<Leftover> Replacement::atEnd() {
  if (discard() != 0)
    return Leftover{Leftover::Kind::NewCopy, target_};
  return std::nullopt;
}

Replacement::~Replacement() { discard(); }

int Replacement::commit() {
  // Off the list first, and replacement_ is cleared whatever the result: after a failed commit
  // neither the destructor nor the end of the run discards again.
  leave();
  if (!replacement_)
    return closed();
  int result = replacement_->commit();
  replacement_ = nullptr;
  release(); // closed by the commit
  return result;
}

int Replacement::discard() {
  leave();
  if (!replacement_)
    return 0;
  int result = replacement_->discard();
  replacement_ = nullptr;
  release();
  return result;
}

// With replacement_ null, the destructor's discard leaves the handed-over file alone. The downcast
// holds because the constructor accepts only a ReplacementIo.
std::unique_ptr<ReplacementIo> Replacement::releaseReplacement() {
  replacement_ = nullptr;
  return std::unique_ptr<ReplacementIo>(
      static_cast<ReplacementIo *>(release().release()));
}

} // namespace dizivav
