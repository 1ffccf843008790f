// The floors a language update can be measured against. Run like the tool,
// from C:\VRQ\GEN with DIZIVAV_DRIVE_C set:
//
//   bench_yardstick FRE     what the tool must do for the same promise
//   bench_floor FRE         the same data moved, and nothing else
//
// bench_yardstick keeps the tool's promise the plain way:
// 1. Copies VRQTEXT.FRE (shared lock) to a new hidden copy
//    .VRQTEXT.FR$.new (made new, exclusive lock) 64 KiB at a time, syncs
//    it, renames it to VRQTEXT.FR$ and syncs the directory.
// 2. Holds VRQTEXT.FRE exclusively; before its first record write makes the
//    unfinished-run mark .VRQTEXT.FRE.unfinished (made new, its line
//    written and synced, the directory synced).
// 3. Applies each line of VRQLST.FRE: one pread and one pwrite of the
//    record it names; then lists FRE\ in name order and points the record
//    named by each file's extension at the file, one pread and one pwrite
//    each.
// 4. Syncs the text file, deletes the mark and syncs the directory.
//
// bench_floor (built with YARDSTICK_FLOOR) is the physical floor: the
// backup's bytes written straight to VRQTEXT.FR$, the records read and
// written, each written file synced once; no copy, rename, mark or
// directory sync.
//
// Both trust their input (the benchmark generates it) and check no more than
// a record number's range; the result must equal the tool's byte for byte.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t RECORD_SIZE = 80;
constexpr std::size_t TEXT_WIDTH = 79;
constexpr std::size_t CHUNK = 64 * 1024;

char chunk[CHUNK];

#ifdef YARDSTICK_FLOOR
constexpr bool FLOOR = true;
#else
constexpr bool FLOOR = false;
#endif

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "bench_%s: %s: %s\n", FLOOR ? "floor" : "yardstick",
               what.c_str(), std::strerror(errno));
  std::exit(1);
}

void syncFile(int fd, const std::string &path) {
  if (::fsync(fd) != 0)
    fail(path);
}

// The working directory's own entries reach the disk.
void syncDirectory() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    fail(".");
  syncFile(fd, ".");
  ::close(fd);
}

int openLocked(const std::string &path, int flags, int lock) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0 || ::flock(fd, lock | LOCK_NB) != 0)
    fail(path);
  return fd;
}

void writeAll(int fd, const char *data, std::size_t size,
              const std::string &path) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put <= 0)
      fail(path);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

long leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1e6;
       ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

class Records {
public:
  Records(const std::string &path)
      : path_(path), fd_(openLocked(path, O_RDWR, LOCK_EX)) {
    struct stat st;
    if (::fstat(fd_, &st) != 0)
      fail(path);
    count_ = st.st_size / static_cast<off_t>(RECORD_SIZE);
  }

  // Synced, and unmarked once on the disk.
  void finish() {
    syncFile(fd_, path_);
    ::close(fd_);
    if (marked_) {
      if (::unlink(mark_.c_str()) != 0)
        fail(mark_);
      syncDirectory();
    }
  }

  // Reads record n, lets edit change the image, writes it back.
  template <typename Edit> void replace(long n, Edit edit) {
    if (n < 1 || n >= count_) {
      errno = ERANGE;
      fail(path_ + " record " + std::to_string(n));
    }
    off_t at = static_cast<off_t>(n) * static_cast<off_t>(RECORD_SIZE);
    if (::pread(fd_, image_, RECORD_SIZE, at) !=
        static_cast<ssize_t>(RECORD_SIZE))
      fail(path_);
    edit(image_);
    if (!FLOOR && !marked_)
      mark();
    if (::pwrite(fd_, image_, RECORD_SIZE, at) !=
        static_cast<ssize_t>(RECORD_SIZE))
      fail(path_);
  }

private:
  // Marked before the first change, the mark on the disk.
  void mark() {
    mark_ = "." + path_ + ".unfinished";
    int fd = openLocked(mark_, O_WRONLY | O_CREAT | O_EXCL, LOCK_EX);
    std::string line = "VRQTEXT.FR$ holds " + path_ + " as it was\r\n";
    writeAll(fd, line.data(), line.size(), mark_);
    syncFile(fd, mark_);
    ::close(fd);
    syncDirectory();
    marked_ = true;
  }

  std::string path_;
  std::string mark_;
  bool marked_ = false;
  int fd_;
  off_t count_ = 0;
  char image_[RECORD_SIZE];
};

void setText(char *image, std::string_view text) {
  text = text.substr(0, std::min(text.size(), TEXT_WIDTH));
  std::memset(image + 1, ' ', TEXT_WIDTH);
  std::memcpy(image + 1, text.data(), text.size());
}

void backUp(const std::string &text, const std::string &backup) {
  int in = openLocked(text, O_RDONLY, LOCK_SH);
  std::string copy = FLOOR ? backup : "." + backup + ".new";
  int out =
      openLocked(copy, O_WRONLY | O_CREAT | (FLOOR ? 0 : O_EXCL), LOCK_EX);
  // Emptied only once the lock is held.
  if (FLOOR && ::ftruncate(out, 0) != 0)
    fail(backup);
  for (;;) {
    ssize_t got = ::read(in, chunk, CHUNK);
    if (got < 0)
      fail(text);
    if (got == 0)
      break;
    writeAll(out, chunk, static_cast<std::size_t>(got), copy);
  }
  syncFile(out, copy);
  if (!FLOOR) {
    // Renamed while held, as the tool does.
    if (::rename(copy.c_str(), backup.c_str()) != 0)
      fail(copy);
    syncDirectory();
  }
  ::close(out);
  ::close(in);
}

void applyLine(Records &records, std::string_view line) {
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  if (line.size() <= 4)
    return;
  records.replace(leadingNumber(line), [&](char *image) {
    image[0] = line[4];
    setText(image, line.substr(std::min<std::size_t>(6, line.size())));
  });
}

void applyList(Records &records, const std::string &list) {
  int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      return;
    fail(list);
  }
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
    fail(list);
  std::string carry;
  for (;;) {
    ssize_t got = ::read(fd, chunk, CHUNK);
    if (got < 0)
      fail(list);
    if (got == 0)
      break;
    std::string_view rest(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
      if (carry.empty()) {
        applyLine(records, rest.substr(0, end));
      } else {
        carry.append(rest.substr(0, end));
        applyLine(records, carry);
        carry.clear();
      }
    }
    carry.append(rest);
  }
  if (!carry.empty())
    applyLine(records, carry);
  ::close(fd);
}

// C:\VRQ\GEN for the host directory DIZIVAV_DRIVE_C/VRQ/GEN.
std::string dosCurrentDirectory() {
  const char *drive = std::getenv("DIZIVAV_DRIVE_C");
  char *root = ::realpath(drive && *drive ? drive : "/", nullptr);
  char *cwd = ::getcwd(nullptr, 0);
  if (!root || !cwd)
    fail("current directory");
  std::string below(cwd + std::strlen(root));
  std::free(root);
  std::free(cwd);
  std::replace(below.begin(), below.end(), '/', '\\');
  for (char &c : below)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return "C:" + (below.empty() ? std::string("\\") : below);
}

void applyDirectory(Records &records, const std::string &directory,
                    const std::string &dosDirectory) {
  DIR *dir = ::opendir(directory.c_str());
  if (!dir)
    fail(directory);
  std::vector<std::string> names;
  while (dirent *entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      std::string path = directory + "/" + entry->d_name;
      regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular)
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::size_t dot = name.find('.');
    long n = dot == std::string::npos ? 0 : leadingNumber(name.substr(dot + 1));
    if (n < 1)
      continue;
    std::string reference = "%" + dosDirectory + "\\" + name;
    std::printf("\n%s   Record number #%ld", name.c_str(), n);
    records.replace(n, [&](char *image) { setText(image, reference); });
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs(FLOOR ? "usage: bench_floor EXTENSION\n"
                     : "usage: bench_yardstick EXTENSION\n",
               stderr);
    return 2;
  }
  std::string extension = argv[1];
  std::string text = "VRQTEXT." + extension;
  std::string backup = text;
  backup.back() = '$';

  backUp(text, backup);
  Records records(text);
  applyList(records, "VRQLST." + extension);
  std::string cwd = dosCurrentDirectory();
  applyDirectory(records, extension,
                 cwd + (cwd.back() == '\\' ? "" : "\\") + extension);
  records.finish();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
