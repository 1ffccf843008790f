// The tool's hot paths at the largest sizes the file format allows, on the
// in-memory platform (_Fake) and on the real backend (_Unix), each next to
// the bare system calls that do the same work, opens included (_Syscalls):
//
//   ReadLines        one pass of BufferedFile::readLine over a 9999-line
//                    list; OpenList_Unix is its fixed part (open, temporary
//                    output, buffer, delete)
//   ReplaceRecords   readRecord + setAttribute + setText + writeRecord for
//                    records 1 to 9999 of a 32767-record text file;
//                    _SeekSyscalls does it as lseek + read + lseek + write
//   SearchDirectory  the language directory's 999 files, sorted by name
//
// Real files go to a scratch directory below $DIZIVAV_BENCH_DIR (the
// system's temporary directory without it); a tmpfs keeps the disk out of
// the figures. Items per second count lines, records or files.

#include "bufferedfile/BufferedFile.h"
#include "platform/fake/FakePlatform.h"
#include "platform/unix/UnixFileSystem.h"
#include "recordfile/TextRecordFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace dizivav {
namespace {

constexpr int LIST_LINES = 9999;
constexpr int TEXT_RECORDS = 32767;
constexpr int DIRECTORY_FILES = 999;
constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;

// The same shapes as the end-to-end benchmark's generated inputs.
std::string listLine(int n) {
  char head[32];
  std::snprintf(head, sizeof head, "%04d%c ", n, 'A' + n % 26);
  std::string text = "Texte de remplacement numero " + std::to_string(n);
  text.append(static_cast<std::size_t>(20 + n % 40), '-');
  return head + text.substr(0, RECORD_TEXT_WIDTH) + "\r\n";
}

const std::string &listBytes() {
  static const std::string bytes = [] {
    std::string all;
    for (int n = 1; n <= LIST_LINES; ++n)
      all += listLine(n);
    return all;
  }();
  return bytes;
}

// Each list line as the list pass hands it on: CR dropped, LF kept.
const std::vector<std::string> &listLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all;
    for (int n = 1; n <= LIST_LINES; ++n) {
      std::string line = listLine(n);
      line.erase(line.size() - 2, 1);
      all.push_back(line);
    }
    return all;
  }();
  return lines;
}

const std::string &textBytes() {
  static const std::string bytes = [] {
    std::string all(static_cast<std::size_t>(TEXT_RECORDS) * RECORD_SIZE, ' ');
    for (int n = 0; n < TEXT_RECORDS; ++n)
      all[static_cast<std::size_t>(n) * RECORD_SIZE] =
          static_cast<char>('0' + n % 10);
    return all;
  }();
  return bytes;
}

// A failure ends the benchmark loudly; there is no screen, and messages
// go to the standard error.
class NullConsole final : public Console {
public:
  NullConsole() : Console(parts_, parts_) {}
  [[noreturn]] void endProcess(int status) override {
    std::fprintf(stderr, "\nbench_hot_paths: the program ended with %d\n",
                 status);
    std::abort();
  }

private:
  struct Parts final : ConsoleDevice, MessageStreams {
    bool present() const override { return false; }
    void start(int &, int &) override {}
    void render(ScreenModel &, bool, ScreenModel &, int) override {}
    bool drawsMessages() const override { return false; }
    void message(std::string_view, Stream) override {}
    bool resized(int &, int &) override { return false; }
    std::optional<std::pair<int, int>> cursor() override { return {}; }
    bool keyWaiting() override { return false; }
    int readKey() override { return KEY_ESC; }
    void restore() override {}
    void waitOneSecond() override {}
    void write(std::string_view text) override {
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
    void flush() override {}
    bool writeError(std::string_view text) override {
      write(text);
      return true;
    }
    bool isScreen(Stream) const override { return false; }
  };
  Parts parts_;
};

// Drive C: in a scratch directory, C:\VRQ\GEN current, holding the list
// file, the text file and the language directory FRE.
class UnixWorld {
public:
  UnixWorld() {
    const char *base = std::getenv("DIZIVAV_BENCH_DIR");
    std::filesystem::path parent = base && *base
                                       ? std::filesystem::path(base)
                                       : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "dizivav-hot-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("bench_hot_paths: mkdtemp");
      std::exit(1);
    }
    root_ = std::filesystem::canonical(pattern);
    gen_ = root_ / "VRQ" / "GEN";
    std::filesystem::create_directories(gen_ / "FRE");
    std::ofstream(gen_ / "VRQLST.FRE", std::ios::binary) << listBytes();
    std::ofstream(gen_ / "VRQTEXT.FRE", std::ios::binary) << textBytes();
    for (int n = 1; n <= DIRECTORY_FILES; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "P%04d.%d", n, n);
      std::ofstream(gen_ / "FRE" / name, std::ios::binary) << "Fichier\r\n";
    }
    files_.emplace(DriveMap{{'C', root_.string()}},
                   Location{'C', gen_.string(), {"VRQ", "GEN"}});
  }
  ~UnixWorld() {
    files_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  Platform platform() { return {console_, *files_, memory_}; }
  const std::filesystem::path &root() const { return root_; }
  bool onTmpfs() const {
    struct statfs fs;
    return ::statfs(root_.c_str(), &fs) == 0 &&
           static_cast<long>(fs.f_type) == TMPFS_MAGIC_NUMBER;
  }
  UnixFileSystem &files() { return *files_; }
  std::string host(const std::string &name) const {
    return (gen_ / name).string();
  }

private:
  std::filesystem::path root_;
  std::filesystem::path gen_;
  NullConsole console_;
  Memory memory_;
  std::optional<UnixFileSystem> files_;
};

UnixWorld &unixWorld() {
  static UnixWorld world;
  return world;
}

// --- Line reading --------------------------------------------------------

void readAllLines(Platform platform, benchmark::State &state) {
  BufferedFile list(platform, "VRQLST.FRE", 1, std::nullopt);
  list.discardOutput();
  int lines = 0;
  while (const char *line = list.readLine()) {
    benchmark::DoNotOptimize(line);
    ++lines;
  }
  if (lines != LIST_LINES)
    state.SkipWithError("wrong line count");
}

void ReadLines_Fake(benchmark::State &state) {
  std::optional<FakePlatform> fake;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh machine each time: the fake logs every operation it serves.
    fake.emplace();
    fake->addFile("VRQLST.FRE", listBytes());
    state.ResumeTiming();
    readAllLines(fake->platform(), state);
  }
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}
BENCHMARK(ReadLines_Fake)->Unit(benchmark::kMicrosecond);

void ReadLines_Unix(benchmark::State &state) {
  UnixWorld &world = unixWorld();
  for (auto _ : state)
    readAllLines(world.platform(), state);
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}
BENCHMARK(ReadLines_Unix)->Unit(benchmark::kMicrosecond);

// What ReadLines_Unix spends before and after its lines: opening the list
// and a temporary output, sizing the buffer, deleting the temporary.
void OpenList_Unix(benchmark::State &state) {
  UnixWorld &world = unixWorld();
  for (auto _ : state) {
    BufferedFile list(world.platform(), "VRQLST.FRE", 1, std::nullopt);
    list.discardOutput();
  }
}
BENCHMARK(OpenList_Unix)->Unit(benchmark::kMicrosecond);

// The floor of the same work: the list opened and a temporary output made
// beside it, as ReadLines_Unix does, the same bytes in 64 KiB reads, lines
// found with memchr, and the temporary deleted.
void ReadLines_Syscalls(benchmark::State &state) {
  std::string path = unixWorld().host("VRQLST.FRE");
  std::string temporary = unixWorld().host("TMP1.$$$");
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     0644);
    if (fd < 0 || out < 0)
      state.SkipWithError("cannot open the list or make the temporary");
    int lines = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
      for (const char *p = buffer.data(), *end = p + got;
           (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
        ++lines;
    ::close(fd);
    ::close(out);
    ::unlink(temporary.c_str());
    if (lines != LIST_LINES)
      state.SkipWithError("wrong line count");
  }
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}
BENCHMARK(ReadLines_Syscalls)->Unit(benchmark::kMicrosecond);

// --- Record replacement --------------------------------------------------

void replaceRecords(TextRecordFile &records) {
  const std::vector<std::string> &lines = listLines();
  for (int n = 1; n <= LIST_LINES; ++n) {
    const std::string &line = lines[static_cast<std::size_t>(n - 1)];
    records.readRecord(n);
    records.setAttribute(line[4]);
    records.setText(std::string_view(line).substr(6));
    records.writeRecord();
  }
}

void ReplaceRecords_Fake(benchmark::State &state) {
  std::optional<FakePlatform> fake;
  for (auto _ : state) {
    state.PauseTiming();
    fake.emplace();
    fake->addFile("VRQTEXT.FRE", textBytes());
    state.ResumeTiming();
    TextRecordFile records(fake->platform(), "FRE", 1);
    replaceRecords(records);
  }
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}
BENCHMARK(ReplaceRecords_Fake)->Unit(benchmark::kMicrosecond);

void ReplaceRecords_Unix(benchmark::State &state) {
  UnixWorld &world = unixWorld();
  TextRecordFile records(world.platform(), "FRE", 1);
  for (auto _ : state)
    replaceRecords(records);
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}
BENCHMARK(ReplaceRecords_Unix)->Unit(benchmark::kMicrosecond);

// The record work by bare system calls: positioned reads and writes (the
// floor), or a seek before each read and each write as the record file does.
template <bool SEEK> void replaceBySyscalls(benchmark::State &state) {
  std::string path = unixWorld().host("VRQTEXT.FRE");
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const std::vector<std::string> &lines = listLines();
  char image[RECORD_SIZE];
  bool ok = true;
  for (auto _ : state) {
    for (int n = 1; n <= LIST_LINES; ++n) {
      const std::string &line = lines[static_cast<std::size_t>(n - 1)];
      off_t at = static_cast<off_t>(n) * static_cast<off_t>(RECORD_SIZE);
      if (SEEK)
        ok &= ::lseek(fd, at, SEEK_SET) == at &&
              ::read(fd, image, RECORD_SIZE) == RECORD_SIZE;
      else
        ok &= ::pread(fd, image, RECORD_SIZE, at) == RECORD_SIZE;
      image[0] = line[4];
      std::memset(image + 1, ' ', RECORD_TEXT_WIDTH);
      std::size_t size = std::min(line.size() - 7, RECORD_TEXT_WIDTH);
      std::memcpy(image + 1, line.data() + 6, size);
      if (SEEK)
        ok &= ::lseek(fd, at, SEEK_SET) == at &&
              ::write(fd, image, RECORD_SIZE) == RECORD_SIZE;
      else
        ok &= ::pwrite(fd, image, RECORD_SIZE, at) == RECORD_SIZE;
    }
  }
  ::close(fd);
  if (!ok)
    state.SkipWithError("short record transfer");
  state.SetItemsProcessed(state.iterations() * LIST_LINES);
}

void ReplaceRecords_Syscalls(benchmark::State &state) {
  replaceBySyscalls<false>(state);
}
BENCHMARK(ReplaceRecords_Syscalls)->Unit(benchmark::kMicrosecond);

void ReplaceRecords_SeekSyscalls(benchmark::State &state) {
  replaceBySyscalls<true>(state);
}
BENCHMARK(ReplaceRecords_SeekSyscalls)->Unit(benchmark::kMicrosecond);

// --- Directory listing ---------------------------------------------------

void SearchDirectory_Unix(benchmark::State &state) {
  UnixWorld &world = unixWorld();
  std::vector<DirectoryEntry> entries;
  for (auto _ : state) {
    if (!world.files().searchDirectory("C:\\VRQ\\GEN\\FRE\\*.*", entries) ||
        entries.size() != DIRECTORY_FILES)
      state.SkipWithError("wrong directory listing");
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * DIRECTORY_FILES);
}
BENCHMARK(SearchDirectory_Unix)->Unit(benchmark::kMicrosecond);

// The floor: readdir with the entry types it already reports, then a sort.
void SearchDirectory_Syscalls(benchmark::State &state) {
  std::string path = unixWorld().host("FRE");
  std::vector<std::string> names;
  for (auto _ : state) {
    names.clear();
    DIR *dir = ::opendir(path.c_str());
    while (dirent *entry = ::readdir(dir))
      if (entry->d_name[0] != '.' && entry->d_type == DT_REG)
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.size() != DIRECTORY_FILES)
      state.SkipWithError("wrong directory listing");
  }
  state.SetItemsProcessed(state.iterations() * DIRECTORY_FILES);
}
BENCHMARK(SearchDirectory_Syscalls)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace dizivav

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Made before the run so that the header can say where the files are.
  dizivav::UnixWorld &world = dizivav::unixWorld();
  benchmark::AddCustomContext(
      "scratch",
      world.root().string() + (world.onTmpfs() ? " (tmpfs)" : " (no tmpfs)"));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
