#pragma once

#include "platform/ReplacementOver.h"
#include "platform/unix/DosPath.h"
#include "platform/unix/UnixFile.h"

#include <string>

namespace dizivav {

// A replacement being written on a POSIX host: its descriptor, its
// directory and its own name there, which is all it needs to be renamed
// over its target or deleted, and its host path for the signal handler.
class UnixReplacement final : public ReplacementOver<UnixFile> {
public:
  UnixReplacement(int &lastError, int fd, SharePeer::Holds peers,
                  HostDirectory directory, std::string name, std::string target,
                  std::string hostPath)
      : ReplacementOver(lastError, fd, std::move(peers)),
        directory_(std::move(directory)), name_(std::move(name)),
        target_(std::move(target)), hostPath_(std::move(hostPath)) {}
  ~UnixReplacement() override { UnixReplacement::discard(); }

  int commit() override;
  int discard() override;

private:
  HostDirectory directory_;
  std::string name_;
  std::string target_;
  std::string hostPath_;
  bool done_ = false; // committed or discarded
};

// Hands the entries of the directory behind an O_PATH descriptor to stable
// storage: 0 or an errno value.
int syncDirectory(int directoryFd);

} // namespace dizivav
