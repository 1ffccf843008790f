// Text mode of the real backend on a real file: the fuzzer's bytes (after a
// 4-byte seed for the transfer sizes) are read back with reads and line reads
// of random sizes, alone and mixed on one descriptor, and written back in
// random pieces; every result must follow the rules (carriage returns
// dropped, the data ends at the first Ctrl-Z, line reads stop after a line
// feed or when the buffer is full, each line feed written as CR LF). The
// in-memory platform must follow the same rules on the same calls.

#include "Reference.h"

#include "platform/FileSystem.h"
#include "platform/fake/FakePlatform.h"
#include "platform/unix/UnixFileSystem.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace dizivav::fuzz {
namespace {

// The scratch drive C:, made once per process.
class Scratch {
public:
  Scratch() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/dizivav-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      fault("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern).string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string &root() const { return root_; }
  void write(const std::string &name, std::string_view bytes) const {
    std::string path = root_ + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    DIZIVAV_REQUIRE(fd >= 0, "cannot create " + path);
    DIZIVAV_REQUIRE(::write(fd, bytes.data(), bytes.size()) ==
                        static_cast<ssize_t>(bytes.size()),
                    "cannot write " + path);
    ::close(fd);
  }
  std::string read(const std::string &name) const {
    std::string path = root_ + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY);
    DIZIVAV_REQUIRE(fd >= 0, "cannot open " + path);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
  }

private:
  std::string root_;
};

Scratch &scratch() {
  static Scratch instance;
  return instance;
}

// The transfer sizes: the same sequence for both platforms.
class Sizes {
public:
  explicit Sizes(std::uint32_t seed) : state_(seed | 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Mostly small, sometimes past the backend's internal 4096-byte pieces.
  std::size_t size(std::size_t minimum) {
    std::uint32_t r = next();
    std::size_t limit = (r & 3) == 0 ? 9000 : (r & 3) == 1 ? 300 : 8;
    return minimum + (r >> 8) % limit;
  }
  bool coin() { return next() & 1; }

private:
  std::uint32_t state_;
};

constexpr const char *FILE_NAME = "DATA.TXT";

// One platform under test: its file system and a name for messages.
struct Subject {
  FileSystem &files;
  const char *name;
};

std::string context(const Subject &s, std::string_view raw, const char *what) {
  return std::string(s.name) + " " + what + " of " + shown(raw);
}

// Reads alone, then line reads alone.
void checkSeparately(Subject s, std::string_view raw, std::uint32_t seed) {
  const std::string data = textModeData(raw);
  {
    Sizes sizes(seed);
    File fd = s.files.openSharedRead(FILE_NAME);
    DIZIVAV_REQUIRE(fd, context(s, raw, "open"));
    std::string got;
    std::vector<char> buffer;
    for (;;) {
      std::size_t size = sizes.size(1);
      buffer.assign(size, '\0');
      long n = fd.read(buffer.data(), size);
      DIZIVAV_REQUIRE(n >= 0 && static_cast<std::size_t>(n) <= size,
                      context(s, raw, "read count"));
      if (n == 0)
        break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
      DIZIVAV_REQUIRE(got.size() <= data.size(),
                      context(s, raw, "read past the data"));
    }
    DIZIVAV_REQUIRE(got == data,
                    context(s, raw, "reads") + " gave " + shown(got));
    char more[16];
    DIZIVAV_REQUIRE(fd.read(more, sizeof more) == 0,
                    context(s, raw, "read after the end"));
    DIZIVAV_REQUIRE(fd.close() == 0, context(s, raw, "close"));
  }
  {
    Sizes sizes(seed ^ 0x5A5A5A5A);
    File stream = s.files.openSharedRead(FILE_NAME);
    DIZIVAV_REQUIRE(stream, context(s, raw, "open"));
    std::size_t at = 0;
    std::vector<char> buffer;
    for (;;) {
      std::size_t size = sizes.size(2);
      buffer.assign(size + 1, '\x55');
      long n = stream.readLine(buffer.data(), static_cast<int>(size));
      std::size_t want = at < data.size() ? lineLength(data, at, size) : 0;
      DIZIVAV_REQUIRE(n >= 0 && static_cast<std::size_t>(n) == want,
                      context(s, raw, "line length") + " at " +
                          std::to_string(at) + " size " + std::to_string(size) +
                          ": " + std::to_string(n) + ", want " +
                          std::to_string(want));
      DIZIVAV_REQUIRE(std::memcmp(buffer.data(), data.data() + at, want) == 0 &&
                          buffer[want] == '\0',
                      context(s, raw, "line bytes") + " at " +
                          std::to_string(at));
      DIZIVAV_REQUIRE(buffer[size] == '\x55',
                      context(s, raw, "line read overran"));
      if (n == 0)
        break;
      at += want;
    }
    DIZIVAV_REQUIRE(stream.close() == 0, context(s, raw, "close"));
  }
}

// Reads and line reads taking turns on one file: together they must
// deliver the data once, in order.
void checkMixed(Subject s, std::string_view raw, std::uint32_t seed) {
  const std::string data = textModeData(raw);
  Sizes sizes(seed ^ 0x0F0F0F0F);
  File fd = s.files.openSharedRead(FILE_NAME);
  DIZIVAV_REQUIRE(fd, context(s, raw, "open"));
  std::size_t at = 0;
  std::vector<char> buffer;
  for (int quiet = 0; quiet < 2;) {
    bool line = sizes.coin();
    std::size_t size = sizes.size(line ? 2 : 1);
    buffer.assign(size + 1, '\0');
    long n = line ? fd.readLine(buffer.data(), static_cast<int>(size))
                  : fd.read(buffer.data(), size);
    std::string where = (line ? " mixed line read at " : " mixed read at ") +
                        std::to_string(at) + " size " + std::to_string(size);
    DIZIVAV_REQUIRE(n >= 0, context(s, raw, "result") + where);
    auto got = static_cast<std::size_t>(n);
    if (line)
      DIZIVAV_REQUIRE(got ==
                          (at < data.size() ? lineLength(data, at, size) : 0),
                      context(s, raw, "line length") + where);
    else
      DIZIVAV_REQUIRE(got <= size && (got > 0 || at == data.size()),
                      context(s, raw, "read count") + where);
    DIZIVAV_REQUIRE(at + got <= data.size() &&
                        std::memcmp(buffer.data(), data.data() + at, got) == 0,
                    context(s, raw, "bytes") + where);
    at += got;
    quiet = got == 0 ? quiet + 1 : 0;
  }
  DIZIVAV_REQUIRE(at == data.size(),
                  context(s, raw, "mixed reads stopped early"));
  DIZIVAV_REQUIRE(fd.close() == 0, context(s, raw, "close"));
}

// Writes in random pieces, of bytes and of text: each line feed
// arrives as CR LF, nothing else changes.
void checkWriting(Subject s, std::string_view raw, std::uint32_t seed,
                  const std::function<std::string()> &written) {
  Sizes sizes(seed ^ 0x33333333);
  File fd = s.files.openExclusiveOutput("OUT.TXT");
  DIZIVAV_REQUIRE(fd, context(s, raw, "open output"));
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t size = std::min(sizes.size(1), raw.size() - at);
    long n = sizes.coin() ? fd.write(raw.data() + at, size)
                          : fd.write(raw.substr(at, size));
    DIZIVAV_REQUIRE(n == static_cast<long>(size),
                    context(s, raw, "write count"));
    at += size;
  }
  DIZIVAV_REQUIRE(fd.close() == 0, context(s, raw, "close"));
  DIZIVAV_REQUIRE(written() == textModeWritten(raw),
                  context(s, raw, "writes") + " gave " + shown(written()));
}

} // namespace
} // namespace dizivav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  using namespace dizivav;
  using namespace dizivav::fuzz;
  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i)
    seed = seed << 8 | data[i];
  std::string_view raw(reinterpret_cast<const char *>(data), size);
  raw.remove_prefix(std::min<std::size_t>(4, size));

  const Scratch &disk = scratch();
  disk.write(FILE_NAME, raw);
  {
    Location root{'C', disk.root(), {}};
    UnixFileSystem real({{'C', disk.root()}}, root);
    Subject subject{real, "unix"};
    checkSeparately(subject, raw, seed);
    checkMixed(subject, raw, seed);
    checkWriting(subject, raw, seed, [&] { return disk.read("OUT.TXT"); });
  }
  {
    FakePlatform fake("C:\\");
    fake.addFile(FILE_NAME, raw);
    Subject subject{fake, "fake"};
    checkSeparately(subject, raw, seed);
    checkMixed(subject, raw, seed);
    checkWriting(subject, raw, seed, [&] { return fake.fileBytes("OUT.TXT"); });
  }
  return 0;
}
