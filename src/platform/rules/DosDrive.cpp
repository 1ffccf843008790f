/*
 * Turns the host's environment variables and working directory into a DOS view: a map of drives,
 * each a letter with a host root directory, and a current location made of a drive letter and 8.3
 * components. resolveStartup runs the steps in order: the drive map first, then the host's own
 * working directory, then the search for the drive that holds it. Each step gives either a value
 * or a problem text worded for the user, and the first problem ends the chain and is handed up
 * unchanged.
 */
#include "platform/DosDrive.h"

#include "platform/DosName.h"
#include "platform/HostName.h"

namespace dizivav {

// Backslashes go only between components: C with DOS and BIN gives C:\DOS\BIN, while no components
// at all gives the root, C:\, with its backslash.
std::string Location::dosPath() const {
  std::string path{letter, ':', '\\'};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0)
      path += '\\';
    path += components[i];
  }
  return path;
}

// Empty names are dropped, so leading, doubled and trailing separators count for nothing: "/a//b/"
// split at '/' gives a and b.
std::vector<std::string> splitHostPath(std::string_view path, char separator) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string driveVariable(char letter) {
  return std::string("DIZIVAV_DRIVE_") + letter;
}

// The letters are tried from A to Z, so the map comes out in letter order.
Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup,
                                const HostDirectoryRules &host) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = driveVariable(letter);
    const char *value = lookup(variable.c_str());
    // An empty variable counts as an unset one: the letter then gets the host's default root, or
    // stays out of the map when there is none.
    if (!value || !*value) {
      std::string root = host.unmapped(letter);
      if (!root.empty())
        drives.push_back({letter, std::move(root), host.unmappedIsGuess});
      continue;
    }
    std::string reason;
    auto root = host.realDirectory(value, reason);
    // A variable that is set but names no directory ends the whole reading; the letter does not
    // fall back to its default root.
    if (!root)
      return {std::nullopt, "dizivav: " + variable + " names " + value +
                                ", which is not a directory (" + reason +
                                "); set it to an existing directory"};
    drives.push_back({letter, *root});
  }
  return {std::move(drives), {}};
}

Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                           const DriveMap &drives,
                                           const HostDirectoryRules &host) {
  const Drive *best = nullptr;
  std::vector<std::string> names;
  for (const Drive &drive : drives) {
    // The longest root wins, since drives may nest: with C at /home and D at /home/work, the
    // directory /home/work/src belongs to D. Between roots of equal length the earlier drive in
    // the map stays.
    if (best && drive.root.size() <= best->root.size())
      continue;
    if (auto below = host.namesBelow(hostCwd, drive.root)) {
      best = &drive;
      names = std::move(*below);
    }
  }
  if (!best)
    return {std::nullopt, "dizivav: the current directory " + hostCwd +
                              " lies under no DOS drive; set " +
                              driveVariable('C') +
                              " to a directory that holds it"};

  Location location{best->letter, hostCwd, {}};
  for (const std::string &component : names) {
    // Two separate hurdles: each character needs a DOS byte, and the result must then have the 8.3
    // form.
    auto dos = dosFromHostName(component);
    if (!dos || !isDosName(*dos))
      return {std::nullopt,
              "dizivav: the current directory " + hostCwd +
                  " has a component \"" + component +
                  "\" with no DOS 8.3 name; run from a directory with 8.3 "
                  "names, or set " +
                  driveVariable(best->letter) + " to a directory below it"};
    location.components.push_back(toUpperDos(*dos));
  }
  std::string dos = location.dosPath();
  // The length counted includes the drive letter, the colon and the first backslash.
  if (dos.size() > DOS_MAX_CURRENT_DIRECTORY)
    return {std::nullopt, "dizivav: the current directory " + dos + " is " +
                              std::to_string(dos.size()) +
                              " characters long, more than DOS's " +
                              std::to_string(DOS_MAX_CURRENT_DIRECTORY) +
                              "; set " + driveVariable(best->letter) +
                              " to a directory nearer to it"};
  return {std::move(location), {}};
}

Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup,
                                 const HostDirectoryRules &host) {
  auto drives = readDriveMap(lookup, host);
  if (!drives.value)
    return {std::nullopt, drives.problem};
  std::string reason;
  auto cwd = host.realDirectory(".", reason);
  if (!cwd)
    return {std::nullopt,
            "dizivav: the current directory cannot be read (" + reason + ")"};
  auto current = resolveCurrentDirectory(*cwd, *drives.value, host);
  if (!current.value)
    return {std::nullopt, current.problem};
  // The map is moved only here, after resolveCurrentDirectory has read it.
  return {Startup{std::move(*drives.value), std::move(*current.value)}, {}};
}

} // namespace dizivav
