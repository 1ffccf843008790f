#pragma once

#include <cstdint>

namespace dizivav {

// The DOS emulators' view of sharing modes, beside the flock locks.
//
// A DOS program under an emulator opens a host file with a share mode by
// looking for, and taking, a POSIX record lock on one byte far past any real
// data: a write lock there means someone holds the file deny-all (or
// deny-read), a read lock deny-write (or deny-all for reading only). The tool
// takes the same byte as an open file description lock: it conflicts with the
// emulator's classic fcntl locks, and, unlike them, is not dropped when another
// descriptor of the file is closed. It goes with the descriptor: closing it
// releases it.
//
// Each call answers 0 when the open may go ahead, or the errno that refuses
// it: EWOULDBLOCK when another open holds the byte, which is DOS error 5
// like a refused flock. A file system without such locks (EINVAL, ENOLCK)
// answers 0: the flock lock is then the only one.
class ShareLock {
public:
  // The locked byte: 4 GiB, so that no read or write of a record touches it.
  static constexpr std::int64_t OFFSET = 0x100000000;

  // Deny-all: takes a write lock on the byte without waiting, refused while
  // anyone holds any lock there. A read-only descriptor cannot hold a write
  // lock; it takes a read lock once no lock is found.
  static int denyAll(int fd);
  // Deny-none: takes nothing, refused while someone holds a write lock.
  static int denyNone(int fd);
  // Takes nothing, refused while anyone else holds any lock there: DOS
  // deletes no file that another program has open with a share mode.
  static int heldByNobody(int fd);
};

} // namespace dizivav
