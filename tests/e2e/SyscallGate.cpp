// Holds the program that started it at one of its system calls, so that a
// test can act while the program is at a known point of its run.
//
//   syscall-gate STOPPED RESUME GO ATTACHED NUMBER COUNT SIZE
//
// The program forks the gate and waits on ATTACHED before it starts the
// program under test; the gate traces its parent from GO on. When the
// traced program enters system call NUMBER for the COUNT-th time after its
// exec (counting only calls whose third argument is SIZE, unless SIZE is
// -1, and never those in dosemu2's lock folders, which the program works in
// only where the machine has one), the gate writes "S" to STOPPED and keeps the
// program there until RESUME has a byte or is closed; then it lets the program
// go on untraced. A failure is written to STOPPED as "E" and a reason. The gate
// ends with the program; STOPPED is closed then.

#include <sys/ptrace.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int stoppedFd = -1;

// Whether the call's first argument is a descriptor of a directory in
// dosemu2's lock folders (/tmp/dosemu2_<uid>), where the program's calls
// depend on whether a dosemu2 has run on the machine.
bool inDosemuFolder(pid_t traced, std::uint64_t fd) {
  if (fd > 1u << 20)
    return false; // AT_FDCWD, or no descriptor at all
  std::string link =
      "/proc/" + std::to_string(traced) + "/fd/" + std::to_string(fd);
  char target[4096];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 && std::string(target, static_cast<std::size_t>(n))
                          .rfind("/tmp/dosemu2_", 0) == 0;
}

void writeAll(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void fail(const std::string &what) {
  writeAll(stoppedFd, "E" + what + ": " + std::strerror(errno));
  ::_exit(1);
}

char readByte(int fd) {
  char byte = 0;
  ssize_t n;
  do
    n = ::read(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? byte : 0;
}

// ptrace's data argument is a pointer that carries a number.
void *asData(long value) {
  return reinterpret_cast<void *>(static_cast<std::uintptr_t>(value));
}

bool isStopSignal(int signal) {
  return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN ||
         signal == SIGTTOU;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 8)
    return 2;
  stoppedFd = std::atoi(argv[1]);
  int resumeFd = std::atoi(argv[2]);
  int goFd = std::atoi(argv[3]);
  int attachedFd = std::atoi(argv[4]);
  long number = std::atol(argv[5]);
  long count = std::atol(argv[6]);
  long size = std::atol(argv[7]);
  pid_t traced = ::getppid();

  // The parent has allowed the gate to trace it by then.
  if (readByte(goFd) == 0)
    return 1;
  long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC;
  if (::ptrace(PTRACE_SEIZE, traced, nullptr, asData(options)) != 0)
    fail("PTRACE_SEIZE");
  if (::ptrace(PTRACE_INTERRUPT, traced, nullptr, nullptr) != 0)
    fail("PTRACE_INTERRUPT");

  bool attached = false;
  bool started = false; // counting begins with the program's exec
  long seen = 0;
  for (;;) {
    int status = 0;
    if (::waitpid(traced, &status, __WALL) < 0) {
      if (errno == EINTR)
        continue;
      fail("waitpid");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status))
      return 0;
    if (!WIFSTOPPED(status))
      continue;
    int signal = WSTOPSIG(status);
    int event = status >> 16;
    int deliver = 0;
    if (signal == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, traced, sizeof info, &info) <= 0)
        fail("PTRACE_GET_SYSCALL_INFO");
      if (started && info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          static_cast<long>(info.entry.nr) == number &&
          (size < 0 ||
           info.entry.args[2] == static_cast<std::uint64_t>(size)) &&
          !inDosemuFolder(traced, info.entry.args[0]) && ++seen == count) {
        writeAll(stoppedFd, "S");
        readByte(resumeFd);
        // The call itself goes ahead as the program made it.
        if (::ptrace(PTRACE_DETACH, traced, nullptr, nullptr) != 0)
          fail("PTRACE_DETACH");
        return 0;
      }
    } else if (event == PTRACE_EVENT_EXEC) {
      started = true;
    } else if (event == PTRACE_EVENT_STOP) {
      if (isStopSignal(signal)) {
        // A group stop: the program stays stopped until it is continued.
        if (::ptrace(PTRACE_LISTEN, traced, nullptr, nullptr) != 0)
          fail("PTRACE_LISTEN");
        continue;
      }
    } else if (event == 0) {
      deliver = signal; // a signal on its way to the program
    }
    if (::ptrace(PTRACE_SYSCALL, traced, nullptr, asData(deliver)) != 0)
      fail("PTRACE_SYSCALL");
    if (!attached) {
      attached = true;
      char byte = 'a';
      if (::write(attachedFd, &byte, 1) != 1)
        fail("write");
      ::close(attachedFd);
    }
  }
}
