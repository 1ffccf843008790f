#include "platform/unix/DosPath.h"

#include "platform/DosName.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace dizivav {

std::optional<DosPath> parseDosPath(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = toUpperDos(path[0]);
    if (letter < 'A' || letter > 'Z')
      return std::nullopt;
    parsed.letter = letter;
    path.remove_prefix(2);
  }
  parsed.absolute = !path.empty() && path[0] == '\\';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".")
      continue;
    if (component == "..")
      return std::nullopt;
    if (component.size() > 1 && component.back() == '.' &&
        component.find('.') == component.size() - 1)
      component.remove_suffix(1);
    if (!isDosName(component))
      return std::nullopt;
    parsed.components.push_back(toUpperDos(component));
  }
  return parsed;
}

namespace {

// The 11-character FCB form: name padded to 8, extension padded to 3.
std::string fcbForm(std::string_view name) {
  std::string form(11, ' ');
  std::size_t dot = name.find('.');
  std::string_view halves[2] = {name.substr(0, dot),
                                dot == std::string_view::npos
                                    ? std::string_view()
                                    : name.substr(dot + 1)};
  const std::size_t offsets[2] = {0, 8}, widths[2] = {8, 3};
  for (int h = 0; h < 2; ++h)
    for (std::size_t i = 0; i < widths[h] && i < halves[h].size(); ++i) {
      if (halves[h][i] == '*') {
        std::fill_n(form.begin() + offsets[h] + i, widths[h] - i, '?');
        break;
      }
      form[offsets[h] + i] = halves[h][i];
    }
  return form;
}

std::optional<std::string> realPath(const std::string &path, int &error) {
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) {
    error = errno;
    return std::nullopt;
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string join(const std::string &dir, const std::string &name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

} // namespace

bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  std::string n = fcbForm(toUpperDos(name)), p = fcbForm(toUpperDos(pattern));
  for (std::size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i])
      return false;
  return true;
}

bool matchesEveryName(std::string_view pattern) {
  return fcbForm(pattern) == std::string(11, '?');
}

PathResolver::PathResolver(DriveMap drives, Location current)
    : drives_(std::move(drives)), current_(std::move(current)) {}

const Drive *PathResolver::drive(char letter) const {
  for (const Drive &d : drives_)
    if (d.letter == letter)
      return &d;
  return nullptr;
}

std::optional<std::string> PathResolver::findEntry(const std::string &hostDir,
                                                   const std::string &dosName,
                                                   int &error) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(hostDir.c_str()),
                                           ::closedir);
  if (!dir) {
    error = errno;
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (dirent *entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (toUpperDos(name) != dosName)
      continue;
    if (name == dosName)
      return name;
    if (!found || name < *found)
      found = name;
  }
  error = found ? 0 : ENOENT;
  return found;
}

int PathResolver::walk(const DosPath &path, bool wholePath,
                       std::string &hostDir, const Drive *&onDrive) const {
  char letter = path.letter ? path.letter : current_.letter;
  onDrive = drive(letter);
  if (!onDrive)
    return ENOENT;
  // The components from the drive's root.
  std::vector<std::string> all;
  if (!path.absolute && letter == current_.letter)
    all = current_.components;
  all.insert(all.end(), path.components.begin(), path.components.end());
  std::size_t count = wholePath ? all.size() : all.size() - 1;

  // Start from the current directory when the path runs through it, so that
  // its own host spelling is used; otherwise from the drive's root.
  std::size_t next = 0;
  hostDir = onDrive->root;
  const auto &cwd = current_.components;
  if (letter == current_.letter && count >= cwd.size() &&
      std::equal(cwd.begin(), cwd.end(), all.begin())) {
    hostDir = current_.hostPath;
    next = cwd.size();
  }
  for (; next < count; ++next) {
    int error = 0;
    auto entry = findEntry(hostDir, all[next], error);
    if (!entry)
      return error;
    hostDir = join(hostDir, *entry);
  }
  int error = 0;
  auto real = realPath(hostDir, error);
  if (!real)
    return error;
  struct stat st;
  if (::stat(real->c_str(), &st) != 0)
    return errno;
  if (!S_ISDIR(st.st_mode))
    return ENOTDIR;
  if (!isUnder(*real, onDrive->root))
    return ENOENT; // a symbolic link out of the drive
  hostDir = *real;
  return 0;
}

int PathResolver::resolveDirectory(std::string_view dosPath,
                                   std::string &hostDir) const {
  auto path = parseDosPath(dosPath);
  if (!path)
    return ENOENT;
  const Drive *onDrive = nullptr;
  return walk(*path, true, hostDir, onDrive);
}

int PathResolver::resolveFile(std::string_view dosPath, HostFile &file) const {
  auto path = parseDosPath(dosPath);
  if (!path || path->components.empty())
    return ENOENT;
  const Drive *onDrive = nullptr;
  int error = walk(*path, false, file.directory, onDrive);
  if (error)
    return error;
  const std::string &name = path->components.back();
  auto entry = findEntry(file.directory, name, error);
  if (!entry) {
    if (error != ENOENT)
      return error;
    file.name = name;
    file.exists = false;
    return 0;
  }
  file.name = *entry;
  file.exists = true;
  struct stat st;
  if (::lstat(file.path().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    auto target = realPath(file.path(), error);
    if (!target || !isUnder(*target, onDrive->root))
      return ENOENT; // dangling, or out of the drive
  }
  return 0;
}

} // namespace dizivav
