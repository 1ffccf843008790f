#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dizivav {

// One DOS emulator's way of keeping its programs' share modes, which every
// sharing open of this backend takes part in beside its own flock lock, so
// that a DOS program under that emulator and the tool keep each other out
// as two DOS programs would. A third emulator's way is one more class.
class SharePeer {
public:
  // The access and share fields of a DOS open's mode byte.
  enum class Access { Read = 0, Write = 1, ReadWrite = 2 };
  enum class Share {
    Compatibility = 0,
    DenyAll = 1,
    DenyWrite = 2,
    DenyRead = 3,
    DenyNone = 4
  };

  // What one open holds with a peer, let go of when destroyed.
  class Hold {
  public:
    virtual ~Hold() = default;
  };
  using Holds = std::vector<std::unique_ptr<Hold>>;

  // Each peer is enrolled for letGoOfEveryPeerAtSignal while it lives.
  SharePeer();
  virtual ~SharePeer();
  SharePeer(const SharePeer &) = delete;
  SharePeer &operator=(const SharePeer &) = delete;

  // Before a run takes part: the peer's state as it finds it. Lines that the
  // operator should read (a peer the run cannot meet) go to notes; a
  // non-empty answer says what keeps the run from taking part safely. With
  // goOnRegardless (the operator's choice) the peer then takes part as far
  // as it safely can.
  virtual std::string checkBeforeRun(bool goOnRegardless,
                                     std::vector<std::string> &notes) = 0;

  // An open of the host file open on fd (hostPath: its path as the peer's
  // programs name it): 0 with what it holds added to holds; EWOULDBLOCK
  // while the peer's rules refuse it, which the caller waits out with its
  // busy countdown, as no call here ever waits; or an errno.
  virtual int open(int fd, const std::string &hostPath, Access access,
                   Share share, Holds &holds) = 0;

  // Keeps the peer's programs from opening the file (fd, which may be -1
  // when it could not be opened, and hostPath) until kept is let go of,
  // once none has it open: 0, EWOULDBLOCK while one does, or an errno. DOS
  // deletes no file that another program has open.
  virtual int keepUnopened(int fd, const std::string &hostPath,
                           Holds &kept) = 0;

  // Async-signal-safe: lets go of whatever the process holds with the peer,
  // for an end by a signal, where no destructor runs.
  virtual void letGoAtSignal() = 0;

  // Async-signal-safe: letGoAtSignal of every living peer.
  static void letGoOfEveryPeerAtSignal();

  // Where the lines the peer has for the operator during the run go (the
  // file system's notices, which reach the console); the standard error
  // until one is given.
  using Say = std::function<void(const std::string &hostLine)>;
  void sayThrough(Say say) { say_ = std::move(say); }

protected:
  void say(const std::string &hostLine) const;

private:
  Say say_;
};

} // namespace dizivav
