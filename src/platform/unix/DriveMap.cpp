#include "platform/unix/DriveMap.h"

#include "platform/DosName.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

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

} // namespace

std::string Location::dosPath() const {
  std::string path{letter, ':', '\\'};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0)
      path += '\\';
    path += components[i];
  }
  return path;
}

std::string driveVariable(char letter) {
  return std::string("DIZIVAV_DRIVE_") + letter;
}

bool isUnder(const std::string &path, const std::string &root) {
  if (root == "/")
    return !path.empty() && path[0] == '/';
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = driveVariable(letter);
    const char *value = lookup(variable.c_str());
    if (!value || !*value) {
      if (letter == 'C')
        drives.push_back({'C', "/"});
      continue;
    }
    int error = 0;
    auto root = realPath(value, error);
    struct stat st;
    if (root && ::stat(root->c_str(), &st) != 0)
      error = errno, root.reset();
    else if (root && !S_ISDIR(st.st_mode))
      error = ENOTDIR, root.reset();
    if (!root)
      return {std::nullopt, "dizivav: " + variable + " names " + value +
                                ", which is not a directory (" +
                                std::strerror(error) +
                                "); set it to an existing directory"};
    drives.push_back({letter, *root});
  }
  return {std::move(drives), {}};
}

Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                           const DriveMap &drives) {
  const Drive *best = nullptr;
  for (const Drive &drive : drives)
    if (isUnder(hostCwd, drive.root) &&
        (!best || drive.root.size() > best->root.size()))
      best = &drive;
  if (!best)
    return {std::nullopt, "dizivav: the current directory " + hostCwd +
                              " lies under no DOS drive; set " +
                              driveVariable('C') +
                              " to a directory that holds it"};

  Location location{best->letter, hostCwd, {}};
  std::string below =
      best->root == "/" ? hostCwd.substr(1) : hostCwd.substr(best->root.size());
  std::size_t start = 0;
  while (start < below.size()) {
    if (below[start] == '/') {
      ++start;
      continue;
    }
    std::size_t end = below.find('/', start);
    if (end == std::string::npos)
      end = below.size();
    std::string component = below.substr(start, end - start);
    if (!isDosName(component))
      return {std::nullopt,
              "dizivav: the current directory " + hostCwd +
                  " has a component \"" + component +
                  "\" with no DOS 8.3 name; run from a directory with 8.3 "
                  "names, or set " +
                  driveVariable(best->letter) + " to a directory below it"};
    location.components.push_back(toUpperDos(component));
    start = end;
  }
  std::string dos = location.dosPath();
  if (dos.size() > DOS_MAX_CURRENT_DIRECTORY)
    return {std::nullopt, "dizivav: the current directory " + dos + " is " +
                              std::to_string(dos.size()) +
                              " characters long, more than DOS's " +
                              std::to_string(DOS_MAX_CURRENT_DIRECTORY) +
                              "; set " + driveVariable(best->letter) +
                              " to a directory nearer to it"};
  return {std::move(location), {}};
}

Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup) {
  auto drives = readDriveMap(lookup);
  if (!drives.value)
    return {std::nullopt, drives.problem};
  int error = 0;
  auto cwd = realPath(".", error);
  if (!cwd)
    return {std::nullopt,
            std::string("dizivav: the current directory cannot be read (") +
                std::strerror(error) + ")"};
  auto current = resolveCurrentDirectory(*cwd, *drives.value);
  if (!current.value)
    return {std::nullopt, current.problem};
  return {Startup{std::move(*drives.value), std::move(*current.value)}, {}};
}

} // namespace dizivav
