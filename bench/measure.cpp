// Runs one command the way the host runs the tool unattended, and prints what
// the kernel accounted for it:
//
//   bench_measure [-C DIR] [-o FILE] [-e FILE] -- COMMAND [ARG...]
//
// The child gets a session of its own (so no controlling terminal), standard
// input from /dev/null, standard output and error to the files given
// (/dev/null otherwise) and DIR as its working directory. One line comes out:
//
//   wall_s=0.012345 user_s=0.004000 sys_s=0.008000 maxrss_kib=3456 ivcsw=2
//   status=0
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void usage() {
  std::fputs("usage: bench_measure [-C DIR] [-o FILE] [-e FILE] -- COMMAND "
             "[ARG...]\n",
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
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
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
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(STDERR_FILENO, errPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (directory && ::chdir(directory) != 0)
      ::_exit(127);
    ::execvp(command[0], command);
    ::_exit(127);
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
              "status=%d\n",
              wall, seconds(usage.ru_utime), seconds(usage.ru_stime),
              usage.ru_maxrss, usage.ru_nivcsw, code);
  return 0;
}
