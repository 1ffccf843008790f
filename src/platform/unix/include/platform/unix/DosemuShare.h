#pragma once

#include "platform/unix/FileDescriptor.h"

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// dosemu2's share modes, taken part in as one more of its DOS programs.
//
// dosemu2 (2.0 devel, as of its October 2024 revision) keeps the share modes
// of its DOS programs' opens not as locks on the host file but in lock
// directories under /tmp/dosemu2_<uid>: dosemu2_ex/<key> is a per-file
// mutex around each open's check-and-take, dosemu2_sh/<key> marks the file
// open, and dosemu2_sh/<key>.compat, .noncompat, .denyR, .denyW, .R and .W
// hold what the opens of the file do and deny. A directory is held by a
// lock file "LCK..<pid>_<random>" in it, under an exclusive flock, and by a
// flock on the directory itself (shared to hold, exclusive and without
// waiting to test whether anyone holds it). It is made beside the others
// with its lock file already locked and renamed into place, so nobody ever
// sees it empty; lock files that anyone can lock belong to dead holders and
// are removed by whoever passes. The kernel drops a dead holder's flocks, so
// a killed holder is let go at once.
//
// The key is the host path with every '/' written as '\': the drive's root
// as realpath(3) gives it, then the names below it as they stand on disk.
// Two names for one file are two keys.
class DosemuShare {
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

  // The locks one open holds, let go of when it is destroyed or the program
  // exits; the kernel drops their flocks when it is killed.
  class Hold {
  public:
    Hold() = default;
    ~Hold() { release(); }
    Hold(Hold &&other) noexcept : locks_(std::move(other.locks_)) {
      other.locks_.clear();
    }
    Hold &operator=(Hold &&other) noexcept;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    bool empty() const { return locks_.empty(); }
    void release();

    // One directory held, as this module keeps it.
    struct Lock {
      std::string directory; // dosemu2_sh or dosemu2_ex, removed when empty
      std::string held;      // the directory held
      std::string lockFile;  // our LCK.. file in it
      FileDescriptor lockFd;
      FileDescriptor directoryFd;
      void release(); // once; nothing the second time
    };
    // Every lock of the process, so that an exit lets go of those that no
    // destructor reached. Never destroyed.
    using Locks = std::list<Lock>;
    static Locks &everyLock();

  private:
    friend class DosemuShare;
    void add(Lock lock);
    std::vector<Locks::iterator> locks_;
  };

  // dosemu2's own folder for the running user: /tmp/dosemu2_<uid>.
  static std::string userRoot();
  // Takes part in the locks below root, or in none while root is not a
  // directory of the running user's (no dosemu2 has run here). Looked at
  // again at each open: a dosemu2 started meanwhile is met from then on.
  explicit DosemuShare(std::string root = userRoot());

  // The key of a host path.
  static std::string keyOf(std::string_view hostPath);

  // An open of hostPath with a DOS mode, under the file's mutex as dosemu2
  // takes it: 0 with hold holding what the open holds, EWOULDBLOCK when
  // dosemu2's rules refuse the open (DOS error 20h there), or the errno of a
  // lock that could not be made. Holds nothing and answers 0 where no
  // dosemu2 can open the file: no lock folder, or a key too long for one.
  int open(std::string_view hostPath, Access access, Share share, Hold &hold);

  // Runs action while no DOS program can open hostPath, when none holds it
  // open: action's answer, or EWOULDBLOCK while one does, as dosemu2 keeps
  // a delete, rename or attribute change off a file open elsewhere.
  template <class Action>
  int whileNotOpen(std::string_view hostPath, Action action) {
    Hold mutex;
    if (int error = lockIfUnopened(hostPath, mutex))
      return error;
    return action();
  }

  // Whether root is, now, a folder this process takes part in.
  bool active() const;

  // Async-signal-safe: removes every lock file of this process and the
  // directories that leaves empty, for an end by a signal, where no
  // destructor runs. Leaves them to dosemu2's clearing of dead holders when
  // the signal came amid a change of them.
  static void letGoAtSignal();

private:
  // The file's mutex, taken once nobody holds the file open: 0, EWOULDBLOCK
  // or an errno.
  int lockIfUnopened(std::string_view hostPath, Hold &mutex);
  // Whether the key is too long for dosemu2 to open, or no folder is here.
  bool outOfReach(const std::string &key) const;
  // Holds the directory name in directory (shared, or exclusive for the
  // mutex), waiting for its flock as dosemu2 does: 0 with lock filled, or an
  // errno.
  int take(const char *directory, const std::string &name, bool exclusive,
           Hold::Lock &lock) const;
  // Whether anyone holds the directory: 0 when not, EWOULDBLOCK when so, or
  // the errno of a test that could not be made.
  int held(const std::string &name) const;
  int hold(const std::string &name, Hold &hold) const;

  std::string root_;
};

} // namespace dizivav
