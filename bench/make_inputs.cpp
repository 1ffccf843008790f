// Writes one language's inputs for a benchmark run below ROOT:
//   ROOT/VRQ/GEN/VRQTEXT.FRE  RECORDS records of 80 bytes
//   ROOT/VRQ/GEN/VRQLST.FRE   LINES list lines naming records 1 to LINES
//   ROOT/VRQ/GEN/FRE/         FILES files with extensions 1 to FILES
// ROOT then stands for drive C: and ROOT/VRQ/GEN is C:\VRQ\GEN. The content
// is fixed, so that two runs on two copies can be compared byte for byte.
//
//   bench_make_inputs ROOT RECORDS LINES FILES

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr std::size_t RECORD_SIZE = 80;
constexpr std::size_t TEXT_WIDTH = 79;
// A list line has four positions for its number, an extension three.
constexpr long MAX_LINES = 9999;
constexpr long MAX_FILES = 999;
constexpr long MAX_RECORDS = 32767;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "bench_make_inputs: %s\n", what.c_str());
  std::exit(1);
}

void writeFile(const std::filesystem::path &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0)
    fail("cannot write " + path.string());
}

long number(const char *text, long low, long high, const char *what) {
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < low || value > high)
    fail(std::string(what) + " must be " + std::to_string(low) + " to " +
         std::to_string(high));
  return value;
}

// Record texts of varying length; now and then one carries the bytes a text
// mode copy would change (CR, LF, Ctrl-Z).
std::string textFile(long records) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * RECORD_SIZE);
  for (long n = 0; n < records; ++n) {
    std::string record(RECORD_SIZE, ' ');
    record[0] = static_cast<char>('0' + n % 10);
    std::string text = "Prompt " + std::to_string(n) + " as shipped";
    text.append(static_cast<std::size_t>(n % 50), '.');
    if (n % 97 == 0)
      text += "\r\n\x1a";
    std::memcpy(&record[1], text.data(), std::min(text.size(), TEXT_WIDTH));
    bytes += record;
  }
  return bytes;
}

std::string listFile(long lines) {
  std::string bytes;
  for (long n = 1; n <= lines; ++n) {
    char head[32];
    std::snprintf(head, sizeof head, "%04ld%c ", n,
                  static_cast<char>('A' + n % 26));
    std::string text = "Texte de remplacement numero " + std::to_string(n);
    text.append(static_cast<std::size_t>(20 + n % 40), '-');
    bytes += head + text.substr(0, TEXT_WIDTH) + "\r\n";
  }
  return bytes;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5)
    fail("usage: bench_make_inputs ROOT RECORDS LINES FILES");
  long records = number(argv[2], 2, MAX_RECORDS, "RECORDS");
  long lines = number(argv[3], 0, MAX_LINES, "LINES");
  long files = number(argv[4], 1, MAX_FILES, "FILES");
  if (lines >= records || files >= records)
    fail("every line and file must name a record of the text file");

  std::filesystem::path gen = std::filesystem::path(argv[1]) / "VRQ" / "GEN";
  std::filesystem::path language = gen / "FRE";
  std::error_code error;
  std::filesystem::create_directories(language, error);
  if (error)
    fail("cannot create " + language.string());

  writeFile(gen / "VRQTEXT.FRE", textFile(records));
  if (lines > 0)
    writeFile(gen / "VRQLST.FRE", listFile(lines));
  for (long n = 1; n <= files; ++n) {
    char name[48];
    std::snprintf(name, sizeof name, "P%04ld.%ld", n, n);
    writeFile(language / name,
              "Fichier d'invite " + std::to_string(n) + "\r\n");
  }
  return 0;
}
