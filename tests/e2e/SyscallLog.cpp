// Runs a program under ptrace and writes to LOG, one line each, the system
// calls that the way back rests on, as they succeed and in their order, the
// fields of a line apart by tabs:
//
//   syscall-log LOG PROGRAM ARGS...
//
//   open PATH            an open that made or reached a file or directory
//   write PATH           a write that moved bytes to a file
//   fsync PATH           fsync or fdatasync of a file or directory
//   rename FROM TO       rename, renameat or renameat2
//   unlink PATH          unlink or unlinkat
//   truncate PATH        ftruncate
//
// Paths are the host's, absolute, as /proc names each descriptor at the
// call (a directory's descriptor for the *at calls). The log ends with
// "exit STATUS"; the tracer ends with the program's status, or 125 when it
// cannot trace, having said why on the standard error.

#include <sys/ptrace.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t traced = -1;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "syscall-log: %s: %s\n", what, std::strerror(errno));
  if (traced > 0)
    ::kill(traced, SIGKILL);
  ::_exit(125);
}

std::string linkOf(const std::string &proc) {
  char target[4096];
  ssize_t n = ::readlink(proc.c_str(), target, sizeof target);
  return n < 0 ? "?" : std::string(target, static_cast<std::size_t>(n));
}

std::string pathOfFd(long fd) {
  if (fd == AT_FDCWD)
    return linkOf("/proc/" + std::to_string(traced) + "/cwd");
  return linkOf("/proc/" + std::to_string(traced) + "/fd/" +
                std::to_string(fd));
}

// A string of the traced program's memory.
std::string stringAt(std::uint64_t address) {
  std::string text;
  char chunk[256];
  while (text.size() < 8192) {
    iovec local{chunk, sizeof chunk};
    iovec remote{reinterpret_cast<void *>(address + text.size()), sizeof chunk};
    ssize_t n = ::process_vm_readv(traced, &local, 1, &remote, 1, 0);
    if (n <= 0)
      break;
    const char *end =
        static_cast<const char *>(std::memchr(chunk, 0, std::size_t(n)));
    if (end) {
      text.append(chunk, static_cast<std::size_t>(end - chunk));
      return text;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// A name as given to a call relative to a directory descriptor.
std::string pathAt(long dirFd, std::uint64_t nameAddress) {
  std::string name = stringAt(nameAddress);
  if (name.starts_with("/"))
    return name;
  if (name == ".")
    return pathOfFd(dirFd);
  return pathOfFd(dirFd) + "/" + name;
}

// What one call's entry says, kept for its exit.
struct Pending {
  std::string line; // empty: nothing to log
  bool opens = false;
};

Pending onEntry(const __ptrace_syscall_info &info) {
  const auto &a = info.entry.args;
  auto fd = static_cast<long>(static_cast<int>(a[0]));
  switch (info.entry.nr) {
  case SYS_openat:
  case SYS_open:
    return {"", true};
  case SYS_write:
  case SYS_pwrite64:
  case SYS_writev:
  case SYS_pwritev:
  case SYS_pwritev2:
    return {"write\t" + pathOfFd(fd)};
  case SYS_fsync:
  case SYS_fdatasync:
    return {"fsync\t" + pathOfFd(fd)};
  case SYS_ftruncate:
    return {"truncate\t" + pathOfFd(fd)};
  case SYS_rename:
    return {"rename\t" + pathAt(AT_FDCWD, a[0]) + "\t" +
            pathAt(AT_FDCWD, a[1])};
  case SYS_renameat:
  case SYS_renameat2:
    return {"rename\t" + pathAt(fd, a[1]) + "\t" +
            pathAt(static_cast<int>(a[2]), a[3])};
  case SYS_unlink:
    return {"unlink\t" + pathAt(AT_FDCWD, a[0])};
  case SYS_unlinkat:
    return {"unlink\t" + pathAt(fd, a[1])};
  default:
    return {};
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: syscall-log LOG PROGRAM ARGS...\n");
    return 125;
  }
  std::FILE *log = std::fopen(argv[1], "w");
  if (!log)
    fail(argv[1]);

  traced = ::fork();
  if (traced < 0)
    fail("fork");
  if (traced == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      ::_exit(126);
    ::raise(SIGSTOP);
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(traced, &status, 0) < 0 || !WIFSTOPPED(status))
    fail("the program's start");
  long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, traced, nullptr,
               reinterpret_cast<void *>(options)) != 0)
    fail("PTRACE_SETOPTIONS");

  Pending pending;
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, traced, nullptr,
                 reinterpret_cast<void *>(static_cast<long>(deliver))) != 0)
      fail("PTRACE_SYSCALL");
    deliver = 0;
    if (::waitpid(traced, &status, 0) < 0)
      fail("waitpid");
    if (WIFEXITED(status) || WIFSIGNALED(status))
      break;
    int signal = WSTOPSIG(status);
    if (status >> 16 != 0)
      continue; // the exec's own stop
    if (signal != (SIGTRAP | 0x80)) {
      deliver = signal; // on its way to the program
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, traced, sizeof info, &info) <= 0)
      fail("PTRACE_GET_SYSCALL_INFO");
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      pending = onEntry(info);
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      long result = static_cast<long>(info.exit.rval);
      if (pending.opens && result >= 0)
        std::fprintf(log, "open\t%s\n", pathOfFd(result).c_str());
      else if (!pending.line.empty() && result >= 0 &&
               !(pending.line.starts_with("write\t") && result == 0))
        std::fprintf(log, "%s\n", pending.line.c_str());
      pending = {};
    }
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(log, "exit\t%d\n", code);
  std::fclose(log);
  return code;
}
