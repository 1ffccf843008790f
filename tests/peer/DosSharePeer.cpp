// A DOS program's open under an emulator that keeps share modes as POSIX
// record locks: it opens the host file, looks for a lock on the share byte
// and takes one there as the share mode asks, with classic fcntl locks.
//
//   dos_share_peer FILE ACCESS SHARE
//     ACCESS  read | write | readwrite
//     SHARE   compatibility | deny-all | deny-write | deny-read | deny-none
//
// Writes one line to the standard output: "open", "denied" (the emulator's
// error 5), or "error N" when the host refused the open or the lock with
// errno N. An open file is then held until the standard input ends: the
// test lets go, never a clock.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr off_t SHARE_BYTE = 0x100000000;

enum class Share { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

struct flock shareByte(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = SHARE_BYTE;
  lock.l_len = 1;
  return lock;
}

int answer(const char *verdict) {
  std::printf("%s\n", verdict);
  std::fflush(stdout);
  return 0;
}

int answerError(int error) {
  std::printf("error %d\n", error);
  std::fflush(stdout);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: dos_share_peer FILE read|write|readwrite "
                       "compatibility|deny-all|deny-write|deny-read|"
                       "deny-none\n");
  return 2;
}

// Until the standard input ends.
void hold() {
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 && !(n < 0 && errno == EINTR))
      return;
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4)
    return usage();
  std::string access = argv[2];
  std::string mode = argv[3];
  int flags;
  if (access == "read")
    flags = O_RDONLY;
  else if (access == "write")
    flags = O_WRONLY;
  else if (access == "readwrite")
    flags = O_RDWR;
  else
    return usage();
  Share share;
  if (mode == "compatibility")
    share = Share::Compatibility;
  else if (mode == "deny-all")
    share = Share::DenyAll;
  else if (mode == "deny-write")
    share = Share::DenyWrite;
  else if (mode == "deny-read")
    share = Share::DenyRead;
  else if (mode == "deny-none")
    share = Share::DenyNone;
  else
    return usage();
  int fd = ::open(argv[1], flags);
  if (fd < 0)
    return answerError(errno);

  // What stands on the share byte: a write lock asked for finds any lock.
  struct flock found = shareByte(F_WRLCK);
  if (::fcntl(fd, F_GETLK, &found) != 0)
    return answerError(errno);
  bool readLock = found.l_type == F_RDLCK;
  bool writeLock = found.l_type == F_WRLCK;
  bool denied =
      (readLock && flags != O_RDONLY) || (writeLock && flags != O_WRONLY);
  short take = F_UNLCK;
  switch (share) {
  case Share::Compatibility:
    denied = denied || writeLock;
    break;
  case Share::DenyNone:
    break;
  case Share::DenyWrite:
    denied = denied || writeLock;
    take = F_RDLCK;
    break;
  case Share::DenyRead:
    denied = denied || readLock;
    take = F_WRLCK;
    break;
  case Share::DenyAll:
    denied = denied || readLock || writeLock;
    take = flags == O_RDONLY ? F_RDLCK : F_WRLCK;
    break;
  }
  if (denied) {
    ::close(fd);
    return answer("denied");
  }
  if (take != F_UNLCK) {
    struct flock lock = shareByte(take);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
      int error = errno;
      ::close(fd);
      // Taken by someone between the look and the lock.
      if (error == EAGAIN || error == EACCES)
        return answer("denied");
      return answerError(error);
    }
  }
  answer("open");
  hold();
  ::close(fd);
  return 0;
}
