#pragma once

#include "platform/unix/FileDescriptor.h"
#include "platform/unix/SharePeer.h"

#include <cerrno>
#include <list>
#include <memory>
#include <set>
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
// waiting to test whether anyone holds it). It is made beside the others as
// "<name>.XXXXXX" with its lock file already locked and renamed into place,
// so nobody ever sees it empty; lock files that anyone can lock belong to
// dead holders and are removed by whoever passes. The kernel drops a dead
// holder's flocks, so a killed holder is let go at once.
//
// Every directory below the folder is reached from a descriptor of the
// folder, one name at a time, never through a link. dosemu2 waits for a
// file's mutex; this class never does: a mutex held elsewhere refuses the
// open like a DOS program's hold, for the caller's countdown.
//
// The key is the host path with every '/' written as '\': the drive's root
// as realpath(3) gives it, then the names below it as they stand on disk.
// Two names for one file are two keys.
class DosemuShare final : public SharePeer {
public:
  using Access = SharePeer::Access;
  using Share = SharePeer::Share;

  // The locks one open holds, let go of when it is destroyed or the program
  // exits; the kernel drops their flocks when it is killed.
  struct Parked;
  class Hold final : public SharePeer::Hold {
  public:
    Hold() = default;
    // Lets go, or is kept for the next open (see open).
    ~Hold() override;
    Hold(Hold &&other) noexcept
        : locks_(std::move(other.locks_)), parkIn_(std::move(other.parkIn_)),
          key_(std::move(other.key_)) {
      other.locks_.clear();
    }
    Hold &operator=(Hold &&other) noexcept;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    bool empty() const { return locks_.empty(); }
    void release();

    // One directory held, as this module keeps it.
    struct Lock {
      // The lock folder and dosemu2_sh or dosemu2_ex in it, removed when
      // left empty.
      std::shared_ptr<const FileDescriptor> root;
      std::shared_ptr<const FileDescriptor> parent;
      std::string parentName;
      std::string name;     // the directory held, in parent
      std::string lockName; // our LCK.. file in it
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
    // Where a shared read's hold is kept when it is destroyed.
    std::weak_ptr<Parked> parkIn_;
    std::string key_;
  };
  // The hold of the last shared read closed, and its file's key.
  struct Parked {
    std::string key;
    Hold hold;
  };

  // dosemu2's own folder for the running user: /tmp/dosemu2_<uid>.
  static std::string userRoot();
  // Takes part in the locks below root, or in none while root is not a
  // directory of the running user's (no dosemu2 has run here). Looked at
  // again at each open while it is not there: a dosemu2 started meanwhile
  // is met from then on.
  explicit DosemuShare(std::string root = userRoot());

  // The key of a host path.
  static std::string keyOf(std::string_view hostPath);

  // An open of hostPath with a DOS mode, under the file's mutex as dosemu2
  // takes it. The lock directories of a read-only deny-none open made
  // through the SharePeer interface stay held once its hold is destroyed
  // (its file closed), until the next open: when that is a read-write
  // deny-all open of the same file (the update after the backup's read),
  // it takes them over and takes only the states it adds, testing the read
  // state it keeps for other holders alone; any other open lets them go
  // first. So do those of a write-only deny-all open (a temporary file),
  // which a delete of the same file next takes over in place of the mutex
  // (see keepUnopened). Answers: 0 with hold holding what the open holds,
  // EWOULDBLOCK when dosemu2's rules refuse the open (DOS error 20h there) or
  // another holds the mutex, LAYOUT_UNKNOWN when the lock directories are not
  // as this revision leaves them, or the errno of a lock that could not be
  // made. Holds nothing and answers 0 where no dosemu2 can open the file: no
  // lock folder, a key too long for one, or a name that starts with a dot,
  // which dosemu2 shows its DOS programs under no DOS name.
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
  bool active();

  // The folder against the layout this revision of dosemu2 leaves: a
  // directory of this user that nobody else may write to, no link, holding
  // only names dosemu2 makes there. Clears what dead runs left of lock
  // directories they were making. The empty string when the folder is
  // absent or as expected; otherwise what is unexpected, after which this
  // object takes part only where the layout is known (the operator's
  // choice to go on regardless) and never in a folder that is not the
  // user's own or that others may write to.
  std::string checkLayout();

  // dosemu2's lock folders in parent that this process cannot take part
  // in: other users' and those of a setuid dosemu2.
  static std::vector<std::string>
  foldersOutOfReach(const std::string &parent = "/tmp");

  // Async-signal-safe: removes every lock file of this process and the
  // directories that leaves empty, for an end by a signal, where no
  // destructor runs. Leaves them to dosemu2's clearing of dead holders when
  // the signal came amid a change of them.
  static void letGoOfEveryLockAtSignal();

  // The answer for lock directories that are not as this revision of
  // dosemu2 leaves them.
  static constexpr int LAYOUT_UNKNOWN = EPROTO;

  // The operator's choice to take part in a folder whose layout is not
  // this revision's, as far as it is known.
  void goOnRegardless(bool goOn) { goOn_ = goOn; }

  // SharePeer
  std::string checkBeforeRun(bool goOnRegardless,
                             std::vector<std::string> &notes) override;
  int open(int fd, const std::string &hostPath, Access access, Share share,
           Holds &holds) override;
  int keepUnopened(int fd, const std::string &hostPath, Holds &kept) override;
  void letGoAtSignal() override { letGoOfEveryLockAtSignal(); }

private:
  // The file's mutex, taken once nobody holds the file open: 0, EWOULDBLOCK
  // or an errno.
  int lockIfUnopened(std::string_view hostPath, Hold &mutex);
  // Whether no DOS program under dosemu2 can open the key's file (see open),
  // or no folder is here.
  bool outOfReach(const std::string &key);
  // The folder's descriptor, opened anew: 0 or an errno.
  int reopenRoot();
  // Whether error (of a take) came of the whole folder's removal; then it
  // is looked for anew at the next open.
  bool folderWent(int error);
  // dosemu2_sh or dosemu2_ex, opened (and made when create) on demand: its
  // descriptor, or null with error set.
  std::shared_ptr<const FileDescriptor> parent(int which, bool create,
                                               int &error);
  // Once the file's mutex is taken: dosemu2_sh as it stands now (see
  // parent).
  void freshOpenDirectory();
  // Holds the directory name in dosemu2_sh or dosemu2_ex (shared, or
  // exclusive for the mutex), never waiting for its flock: 0 with lock
  // filled, EWOULDBLOCK, or an errno.
  int take(int which, const std::string &name, bool exclusive,
           Hold::Lock &lock);
  // Whether anyone holds the directory: 0 when not, EWOULDBLOCK when so, or
  // the errno of a test that could not be made.
  int held(const std::string &name);
  int hold(const std::string &name, Hold &hold);
  // Says (SharePeer::say), once for each file, that its lock directories
  // are not as this revision leaves them.
  void sayOnce(int error, const std::string &hostPath);

  std::string root_;
  std::shared_ptr<const FileDescriptor> rootFd_;
  std::shared_ptr<const FileDescriptor> parents_[2];
  // dosemu2_sh was not there when looked for under the present mutex.
  bool openDirectoryAbsent_ = false;
  // The folder is not one to take part in at all (another user's, one that
  // others may change), or holds what this revision does not make.
  bool refused_ = false;
  bool unknown_ = false;
  bool goOn_ = false;
  std::set<std::string> said_;
  std::shared_ptr<Parked> parked_ = std::make_shared<Parked>();
  std::string pid_;
};

} // namespace dizivav
