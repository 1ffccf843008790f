#include "SharePeer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dizivav::peer {

namespace {

// A safety net for a hung peer, never a timing assertion.
constexpr int ANSWER_DEADLINE_MS = 40000;

const char *accessWord(Access access) {
  switch (access) {
  case Access::Read:
    return "read";
  case Access::Write:
    return "write";
  case Access::ReadWrite:
    return "readwrite";
  }
  return "?";
}

const char *shareWord(Share share) {
  switch (share) {
  case Share::Compatibility:
    return "compatibility";
  case Share::DenyAll:
    return "deny-all";
  case Share::DenyWrite:
    return "deny-write";
  case Share::DenyRead:
    return "deny-read";
  case Share::DenyNone:
    return "deny-none";
  }
  return "?";
}

std::runtime_error failure(const char *what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

std::string describe(Access access, Share share) {
  return std::string(shareWord(share)) + " " + accessWord(access);
}

SharePeer::SharePeer(const std::string &path, Access access, Share share) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0)
    throw failure("pipe");
  FileDescriptor peerInput(in[0]), input(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw failure("pipe");
  FileDescriptor answers(out[0]), peerOutput(out[1]);
  pid_ = ::fork();
  if (pid_ < 0)
    throw failure("fork");
  if (pid_ == 0) {
    ::dup2(peerInput.get(), STDIN_FILENO);
    ::dup2(peerOutput.get(), STDOUT_FILENO);
    const char *program = DOS_SHARE_PEER_PROGRAM;
    ::execl(program, program, path.c_str(), accessWord(access),
            shareWord(share), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  peerInput.reset();
  peerOutput.reset();
  input_ = std::move(input);

  struct pollfd answer {
    answers.get(), POLLIN, 0
  };
  char c;
  for (;;) {
    int ready = ::poll(&answer, 1, ANSWER_DEADLINE_MS);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    ssize_t n = ::read(answers.get(), &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || c == '\n')
      break;
    answer_ += c;
  }
  answers.reset();
  if (answer_.empty()) {
    release();
    throw std::runtime_error("the share peer gave no answer for " + path);
  }
}

SharePeer::~SharePeer() { release(); }

void SharePeer::release() {
  input_.reset();
  if (pid_ > 0) {
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

} // namespace dizivav::peer
