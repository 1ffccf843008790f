// Runs one command the way the host runs the tool unattended, and prints what
// the kernel accounted for it:
//
//   bench_measure [-C DIR] [-o FILE] [-e FILE] [-t] -- COMMAND [ARG...]
//
// The child gets a session of its own (so no controlling terminal), standard
// input from /dev/null, standard output and error to the files given
// (/dev/null otherwise) and DIR as its working directory. With -t it gets a
// new pseudo-terminal of 80 x 25 instead, as its controlling terminal and
// its standard input, output and error; this program reads everything the
// child draws there and answers nothing (not even a cursor position report,
// like script(1)). One line comes out:
//
//   wall_s=0.012345 user_s=0.004000 sys_s=0.008000 maxrss_kib=3456 ivcsw=2
//   status=0 [tty_bytes=123]
//
// (on one line): wall from fork to reaped child; user, sys, peak resident set
// size and involuntary context switches (how often other work took the CPU
// away: a sign of a busy machine) from wait4's rusage; status is the exit
// status, or 128 + signal.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void usage() {
  std::fputs("usage: bench_measure [-C DIR] [-o FILE] [-e FILE] [-t] -- "
             "COMMAND [ARG...]\n",
             stderr);
  std::exit(2);
}

double seconds(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// In the child: failures here can only be told on the inherited stderr.
void redirect(int target, const char *path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0 || ::dup2(fd, target) < 0) {
    std::fprintf(stderr, "bench_measure: %s: %s\n", path, std::strerror(errno));
    ::_exit(127);
  }
  ::close(fd);
}

} // namespace

int main(int argc, char **argv) {
  const char *directory = nullptr;
  const char *outPath = "/dev/null";
  const char *errPath = "/dev/null";
  bool terminal = false;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "-t") == 0) {
      terminal = true;
      continue;
    }
    if (i + 1 >= argc)
      usage();
    if (std::strcmp(argv[i], "-C") == 0)
      directory = argv[++i];
    else if (std::strcmp(argv[i], "-o") == 0)
      outPath = argv[++i];
    else if (std::strcmp(argv[i], "-e") == 0)
      errPath = argv[++i];
    else
      usage();
  }
  if (i >= argc)
    usage();
  char **command = argv + i;

  int master = -1;
  const char *slaveName = nullptr;
  if (terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        !(slaveName = ::ptsname(master))) {
      std::perror("bench_measure: pseudo-terminal");
      return 2;
    }
    winsize window{};
    window.ws_row = 25;
    window.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &window);
  }

  double start = now();
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench_measure: fork");
    return 2;
  }
  if (pid == 0) {
    // A new session drops the controlling terminal: the tool's console then
    // draws nothing and never asks the terminal anything.
    ::setsid();
    if (terminal) {
      // The first terminal a session leader opens becomes its own.
      redirect(STDIN_FILENO, slaveName, O_RDWR);
      ::dup2(STDIN_FILENO, STDOUT_FILENO);
      ::dup2(STDIN_FILENO, STDERR_FILENO);
    } else {
      redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
      redirect(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
      redirect(STDERR_FILENO, errPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (directory && ::chdir(directory) != 0)
      ::_exit(127);
    ::execvp(command[0], command);
    ::_exit(127);
  }
  // Draining the terminal until the child's side is closed (EIO) or the
  // child is gone.
  long long ttyBytes = 0;
  if (terminal) {
    char buffer[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info,
                     WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
          break;
        continue;
      }
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0 && errno != EINTR)
        break;
      if (n > 0)
        ttyBytes += n;
    }
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) {
      std::perror("bench_measure: wait4");
      return 2;
    }
  double wall = now() - start;
  int code = WIFEXITED(status)
                 ? WEXITSTATUS(status)
                 : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  std::printf("wall_s=%.6f user_s=%.6f sys_s=%.6f maxrss_kib=%ld ivcsw=%ld "
              "status=%d",
              wall, seconds(usage.ru_utime), seconds(usage.ru_stime),
              usage.ru_maxrss, usage.ru_nivcsw, code);
  if (terminal)
    std::printf(" tty_bytes=%lld", ttyBytes);
  std::printf("\n");
  return 0;
}
