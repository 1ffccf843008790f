#include "platform/InterruptCleanup.h"

#include "platform/InterruptedRun.h"
#include "platform/unix/SharePeer.h"
#include "platform/unix/WriterThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace dizivav {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t NOTE_ROOM = 256;
constexpr std::size_t LINE_ROOM = NOTE_ROOM + 64;

// Only plain values are touched in the signal handler.
struct Temporary {
  char path[InterruptCleanup::PATH_ROOM];
  char name[NAME_MAX + 1];
  int directory;
  volatile sig_atomic_t remembered;
};
Temporary g_temporaries[InterruptCleanup::TEMPORARY_SLOTS];

volatile sig_atomic_t g_rawFd = -1;
termios g_savedMode;

volatile sig_atomic_t g_outputFd = -1;
const std::string *volatile g_pending = nullptr;

// The terminal's frames and the paced standard output.
constexpr int QUEUE_SLOTS = 2;
const WriterThread *volatile g_queues[QUEUE_SLOTS] = {};

// " VRQTEXT.FR$ holds VRQTEXT.FRE as it was." once
// records change, empty before.
char g_note[NOTE_ROOM];

volatile sig_atomic_t g_critical = 0;
volatile sig_atomic_t g_deferred = 0;

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : ENDING_SIGNALS)
    sigaddset(&set, signal);
  return set;
}

// Async-signal-safe: appends text to out (of room bytes) at length.
void append(char *out, std::size_t room, std::size_t &length,
            const char *text) {
  while (*text && length + 1 < room)
    out[length++] = *text++;
  out[length] = '\0';
}

// Async-signal-safe: the interrupted line, without its CR LFs.
std::size_t formatLine(char *out, std::size_t room, int signal) {
  std::size_t length = 0;
  out[0] = '\0';
  append(out, room, length, "Run interrupted by signal ");
  char digits[12];
  int n = 0;
  unsigned value = signal > 0 ? static_cast<unsigned>(signal) : 0;
  do
    digits[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0 && n < 11);
  char number[12];
  for (int i = 0; i < n; ++i)
    number[i] = digits[n - 1 - i];
  number[n] = '\0';
  append(out, room, length, number);
  append(out, room, length, ".");
  append(out, room, length, g_note);
  return length;
}

// Async-signal-safe: writes all of data unless fd stays unwritable for
// OUTPUT_WAIT_MS (a terminal or pipe nobody reads).
void writeOut(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, InterruptCleanup::OUTPUT_WAIT_MS) <= 0)
      return;
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: the end of a run by the signal.
[[noreturn]] void endBySignal(int signal) {
  sigset_t set = endingSignals();
  ::sigprocmask(SIG_BLOCK, &set, nullptr); // one ending only
  int fd = g_rawFd;
  if (fd >= 0)
    ::tcsetattr(fd, TCSANOW, &g_savedMode); // never waits for the output
  InterruptCleanup::removeTemporary();
  // No DOS program under an emulator waits for us.
  SharePeer::letGoOfEveryPeerAtSignal();
  // What the writers were given goes first, in its order.
  for (const WriterThread *queue : g_queues)
    if (queue)
      queue->awaitAtSignal();
  // Before the run has its message output, or after it, the line goes to
  // the standard error: a run ended by a signal always says so.
  int out = g_outputFd >= 0 ? g_outputFd : STDERR_FILENO;
  if (const std::string *pending = g_pending)
    writeOut(out, pending->data(), pending->size());
  char line[LINE_ROOM];
  std::size_t length = 0;
  append(line, sizeof line, length, "\r\n");
  length += formatLine(line + length, sizeof line - length - 2, signal);
  append(line, sizeof line, length, "\r\n");
  writeOut(out, line, length);
  ::_exit(128 + signal);
}

extern "C" void onEndingSignal(int signal) {
  if (g_critical > 0) {
    g_deferred = signal;
    return;
  }
  endBySignal(signal);
}

} // namespace

InterruptCleanup::Blocked::Blocked() {
  sigset_t set = endingSignals();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptCleanup::Blocked::~Blocked() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

InterruptCleanup::Critical::Critical() {
  g_critical = g_critical + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptCleanup::Critical::~Critical() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_critical = g_critical - 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_critical == 0 && g_deferred != 0)
    endBySignal(g_deferred);
}

void InterruptCleanup::install() {
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  // No SA_RESTART: a write blocked on a terminal nobody reads returns.
  sigemptyset(&action.sa_mask);
  for (int signal : ENDING_SIGNALS)
    sigaddset(&action.sa_mask, signal);
  for (int signal : ENDING_SIGNALS)
    ::sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

void InterruptCleanup::rememberTemporary(const std::string &hostPath,
                                         int directoryFd,
                                         const std::string &name) {
  if (hostPath.size() >= PATH_ROOM || name.size() > NAME_MAX)
    return;
  for (Temporary &slot : g_temporaries)
    if (!slot.remembered) {
      int directory = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
      if (directory < 0)
        return;
      std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
      slot.directory = directory;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      slot.remembered = 1;
      return;
    }
}

bool InterruptCleanup::forgetTemporary(const std::string &hostPath) {
  for (Temporary &slot : g_temporaries)
    if (slot.remembered && hostPath == slot.path) {
      slot.remembered = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      ::close(slot.directory);
      return true;
    }
  return false;
}

void InterruptCleanup::removeTemporary() {
  for (Temporary &slot : g_temporaries)
    if (slot.remembered)
      ::unlinkat(slot.directory, slot.name, 0); // async-signal-safe
}

void InterruptCleanup::terminalRaw(int fd, const termios &saved) {
  // Published before the terminal leaves its mode.
  g_savedMode = saved;
  g_rawFd = fd;
}

void InterruptCleanup::terminalRestored(int fd) {
  if (g_rawFd == fd)
    g_rawFd = -1;
}

void InterruptCleanup::messageOutput(int fd, const std::string *pending) {
  Critical critical;
  g_pending = pending;
  g_outputFd = fd;
}

void InterruptCleanup::forgetMessageOutput(const std::string *pending) {
  Critical critical;
  if (g_pending != pending)
    return;
  g_pending = nullptr;
  g_outputFd = -1;
}

void InterruptCleanup::outputQueue(const WriterThread *queue) {
  Critical critical;
  for (const WriterThread *volatile &slot : g_queues)
    if (!slot) {
      slot = queue;
      return;
    }
}

void InterruptCleanup::forgetOutputQueue(const WriterThread *queue) {
  Critical critical;
  for (const WriterThread *volatile &slot : g_queues)
    if (slot == queue)
      slot = nullptr;
}

bool InterruptCleanup::deferred() { return g_deferred != 0; }

void InterruptCleanup::recordsChanging(std::string_view backupPath,
                                       std::string_view textPath) {
  recordsChanging(backupHoldsNote(backupPath, textPath));
}

void InterruptCleanup::recordsChanging(std::string_view note) {
  Critical critical;
  std::size_t length = std::min(note.size(), NOTE_ROOM - 1);
  std::memcpy(g_note, note.data(), length);
  g_note[length] = '\0';
}

void InterruptCleanup::recordsSettled() {
  Critical critical;
  g_note[0] = '\0';
}

} // namespace dizivav
