#include "ScratchFiles.h"

#include "Records.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dizivav::e2e {

namespace fs = std::filesystem;

void writeBytes(const fs::path &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

void ScratchFiles::writeFile(const std::string &name,
                             std::string_view bytes) const {
  fs::path path = work_ / name;
  fs::create_directories(path.parent_path());
  writeBytes(path, bytes);
}

std::string ScratchFiles::readFile(const std::string &name) const {
  std::ifstream in(work_ / name, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + (work_ / name).string());
  return {std::istreambuf_iterator<char>(in), {}};
}

bool ScratchFiles::exists(const std::string &name) const {
  return fs::exists(work_ / name);
}

void ScratchFiles::writeTextFile(const std::string &name, int records) const {
  writeFile(name, textRecords(records));
}

void ScratchFiles::writeLanguageDir(
    const std::string &name,
    const std::map<std::string, std::string> &files) const {
  fs::create_directories(work_ / name);
  for (const auto &[file, content] : files)
    writeFile(name + "/" + file, content);
}

void ScratchFiles::writeListFile(const std::string &name,
                                 const std::vector<std::string> &lines) const {
  std::string bytes;
  for (const std::string &line : lines)
    bytes += line + "\r\n";
  writeFile(name, bytes);
}

} // namespace dizivav::e2e
