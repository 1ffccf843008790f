#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav::e2e {

// Writes bytes to a file, replacing what it held.
void writeBytes(const std::filesystem::path &path, std::string_view bytes);

// The files of a scratch tree's working directory (C:\VRQ\GEN unless the
// tree names another), as the end-to-end suites of every system lay them out
// and read them back.
class ScratchFiles {
public:
  // The working directory on the machine.
  const std::filesystem::path &workDir() const { return work_; }

  // Files below the working directory; name may hold "/" for subdirectories.
  void writeFile(const std::string &name, std::string_view bytes) const;
  std::string readFile(const std::string &name) const;
  bool exists(const std::string &name) const;

  void writeTextFile(const std::string &name, int records) const;
  // A language directory (FRE, LANG, ...) holding the given files.
  void writeLanguageDir(const std::string &name,
                        const std::map<std::string, std::string> &files) const;
  // A list file of the given lines, each ending in CR LF.
  void writeListFile(const std::string &name,
                     const std::vector<std::string> &lines) const;

protected:
  explicit ScratchFiles(std::filesystem::path work) : work_(std::move(work)) {}

private:
  std::filesystem::path work_;
};

} // namespace dizivav::e2e
