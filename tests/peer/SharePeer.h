#pragma once

#include "platform/unix/FileDescriptor.h"

#include <string>
#include <sys/types.h>

namespace dizivav::peer {

enum class Access { Read, Write, ReadWrite };
enum class Share { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

// "deny-all read-write" and the like, for test names and messages.
std::string describe(Access access, Share share);

// A DOS program under an emulator opening a file with a share mode, in a
// process of its own (dos_share_peer). Once built it has its answer; an
// open file stays held until release() or destruction.
class SharePeer {
public:
  SharePeer(const std::string &path, Access access, Share share);
  ~SharePeer(); // releases
  SharePeer(const SharePeer &) = delete;
  SharePeer &operator=(const SharePeer &) = delete;

  // "open", "denied" (DOS error 5) or "error N".
  const std::string &answer() const { return answer_; }
  bool opened() const { return answer_ == "open"; }
  bool denied() const { return answer_ == "denied"; }

  // Lets go of the file and waits until the peer has ended.
  void release();

private:
  pid_t pid_ = -1;
  FileDescriptor input_; // the peer's standard input: holds while open
  std::string answer_;
};

} // namespace dizivav::peer
