#include "platform/HostDrives.h"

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

std::optional<std::string> realDirectory(const std::string &value,
                                         std::string &reason) {
  int error = 0;
  auto root = realPath(value, error);
  struct stat st;
  if (root && ::stat(root->c_str(), &st) != 0)
    error = errno, root.reset();
  else if (root && !S_ISDIR(st.st_mode))
    error = ENOTDIR, root.reset();
  if (!root)
    reason = std::strerror(error);
  return root;
}

std::optional<std::vector<std::string>> namesBelow(const std::string &path,
                                                   const std::string &root) {
  if (!isUnderRoot(path, root))
    return std::nullopt;
  return splitHostPath(std::string_view(path).substr(root.size()), '/');
}

} // namespace

bool isUnderRoot(std::string_view path, std::string_view root) {
  if (root == "/")
    return !path.empty() && path[0] == '/';
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

const HostDirectoryRules &hostDirectoryRules() {
  static const HostDirectoryRules rules{
      [](char letter) { return std::string(letter == 'C' ? "/" : ""); },
      realDirectory, namesBelow, true};
  return rules;
}

EnvironmentLookup hostEnvironment() {
  return [](const char *name) { return std::getenv(name); };
}

} // namespace dizivav
