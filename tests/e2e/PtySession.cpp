#include "PtySession.h"

#include "platform/Cp437.h"

#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

extern char **environ;

namespace dizivav::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// One row of cells as text. A blank cell has no characters; the cell after
// a double-width character carries the marker (uint32_t)-1.
template <typename GetCell> std::string rowText(int columns, GetCell getCell) {
  std::string text;
  VTermScreenCell cell;
  for (int column = 0; column < columns; ++column) {
    getCell(column, cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1))
      continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      appendUtf8(text, static_cast<char32_t>(cell.chars[i]));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void writeAll(int fd, const char *bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return; // the program is gone; nobody is left to read it
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Both ends close on exec: only the gate keeps the ones it is given.
struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
  }
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
};

// The pipes between a test, the gate and the program it holds.
struct GatePipes {
  Pipe says;     // the gate to the test: held, or why it cannot hold
  Pipe resume;   // the test to the gate: go on
  Pipe go;       // the program to the gate: trace me now
  Pipe attached; // the gate to the program: traced, exec away
};

// In the child, before its exec: forks the gate, lets it trace this
// process, and goes on once it does. Only async-signal-safe calls here.
void startGate(char *const *gateArgs, char *const *envp,
               const GatePipes &pipes) {
  pid_t gate = ::fork();
  if (gate < 0)
    ::_exit(125);
  if (gate == 0) {
    for (int fd : {pipes.says.writeEnd.get(), pipes.resume.readEnd.get(),
                   pipes.go.readEnd.get(), pipes.attached.writeEnd.get()})
      ::fcntl(fd, F_SETFD, 0);
    // Off the terminal, which then closes with the program alone.
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
      ::dup2(null, fd);
    ::execve(gateArgs[0], gateArgs, envp);
    ::_exit(127);
  }
  // Where tracing is kept to a process's descendants, the gate is not one.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(gate), 0, 0, 0);
  char byte = 'g';
  if (::write(pipes.go.writeEnd.get(), &byte, 1) != 1)
    ::_exit(125);
  ssize_t n;
  do
    n = ::read(pipes.attached.readEnd.get(), &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1)
    ::_exit(125); // the gate said why on its own pipe
}

} // namespace

struct PtySession::Callbacks {
  static void output(const char *bytes, size_t length, void *self) {
    writeAll(static_cast<PtySession *>(self)->master_.get(), bytes, length);
  }
  static int bell(void *self) {
    ++static_cast<PtySession *>(self)->bells_;
    return 1;
  }
  static int scrollOff(int columns, const VTermScreenCell *cells, void *self) {
    static_cast<PtySession *>(self)->scrolledOff_.push_back(
        rowText(columns, [cells](int column, VTermScreenCell &cell) {
          cell = cells[column];
        }));
    return 1;
  }
  static const VTermScreenCallbacks screen;
};

const VTermScreenCallbacks PtySession::Callbacks::screen = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = nullptr,
    .bell = &PtySession::Callbacks::bell,
    .resize = nullptr,
    .sb_pushline = &PtySession::Callbacks::scrollOff,
    .sb_popline = nullptr,
};

PtySession::PtySession(const std::vector<std::string> &argv,
                       const std::filesystem::path &cwd,
                       const std::map<std::string, std::string> &env,
                       ScreenSize size, const std::optional<SyscallStop> &stop)
    : size_(size) {
  if (argv.empty())
    throw std::invalid_argument("PtySession: no program given");

  vt_ = vterm_new(size_.rows, size_.columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Callbacks::output, this);
  vtScreen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(vtScreen_, &Callbacks::screen, this);
  vterm_screen_reset(vtScreen_, 1);

  // Everything the child needs is built before the fork.
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    if (variable.starts_with("DIZIVAV_") || variable.starts_with("TERM=") ||
        variable.starts_with("COLUMNS=") || variable.starts_with("LINES="))
      continue;
    if (env.contains(std::string(variable.substr(0, variable.find('=')))))
      continue;
    environment.emplace_back(variable);
  }
  if (!env.contains("TERM"))
    environment.emplace_back("TERM=xterm");
  for (const auto &[name, value] : env)
    environment.push_back(name + "=" + value);

  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char *> envp;
  for (const std::string &variable : environment)
    envp.push_back(const_cast<char *>(variable.c_str()));
  envp.push_back(nullptr);
  std::string directory = cwd.string();

  // A program started with a stop starts its gate first, which traces it
  // from before its exec on.
  std::optional<GatePipes> gate;
  std::vector<std::string> gateArgv;
  if (stop) {
    gate.emplace();
    gateArgv = {DIZIVAV_SYSCALL_GATE,
                std::to_string(gate->says.writeEnd.get()),
                std::to_string(gate->resume.readEnd.get()),
                std::to_string(gate->go.readEnd.get()),
                std::to_string(gate->attached.writeEnd.get()),
                std::to_string(stop->number),
                std::to_string(stop->count),
                std::to_string(stop->size)};
  }
  std::vector<char *> gateArgs;
  for (const std::string &arg : gateArgv)
    gateArgs.push_back(const_cast<char *>(arg.c_str()));
  gateArgs.push_back(nullptr);

  winsize window{};
  window.ws_row = static_cast<unsigned short>(size_.rows);
  window.ws_col = static_cast<unsigned short>(size_.columns);
  int master = -1;
  int slaveFd = -1;
  if (::openpty(&master, &slaveFd, nullptr, nullptr, &window) != 0) {
    vterm_free(vt_);
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  master_.reset(master);
  FileDescriptor slave(slaveFd);
  // Taken before the program can touch it.
  ::tcgetattr(slave.get(), &startMode_);
  child_ = ::fork();
  if (child_ < 0) {
    int error = errno;
    vterm_free(vt_);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  if (child_ == 0) {
    ::close(master_.get()); // the child ends by exec or _exit, never returns
    if (::login_tty(slave.get()) != 0)
      ::_exit(126);
    if (::chdir(directory.c_str()) != 0) {
      std::perror(directory.c_str());
      ::_exit(126);
    }
    if (gate)
      startGate(gateArgs.data(), envp.data(), *gate);
    ::execve(args[0], args.data(), envp.data());
    std::perror(args[0]);
    ::_exit(127);
  }
  slave.reset(); // the program's side: EIO here once the program is gone
  ::fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
  if (gate) {
    gateSays_ = std::move(gate->says.readEnd);
    gateResume_ = std::move(gate->resume.writeEnd);
  }
}

PtySession::~PtySession() {
  // A gate still holding the program would keep its end from reaching us.
  gateResume_.reset();
  if (!reap(false)) {
    ::kill(child_, SIGKILL);
    reap(true);
  }
  vterm_free(vt_);
}

void PtySession::send(std::string_view keys) {
  writeAll(master_.get(), keys.data(), keys.size());
}

void PtySession::signal(int number) {
  if (!reaped_)
    ::kill(child_, number);
}

termios PtySession::mode() const {
  // On Linux the master answers with the mode of the program's side, which
  // outlives the program.
  termios mode{};
  if (::tcgetattr(master_.get(), &mode) != 0)
    throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
  return mode;
}

bool PtySession::pump(std::chrono::milliseconds timeout) {
  if (closed_)
    return false;
  pollfd fd{master_.get(), POLLIN, 0};
  int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0)
    return true;
  char buffer[4096];
  ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return true;
  if (n <= 0) {
    // EIO: every descriptor of the program's side is closed.
    closed_ = true;
    return false;
  }
  received_.append(buffer, static_cast<size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  return true;
}

bool PtySession::reap(bool block) {
  if (reaped_)
    return true;
  int status = 0;
  pid_t pid;
  do
    pid = ::waitpid(child_, &status, block ? 0 : WNOHANG);
  while (pid < 0 && errno == EINTR);
  if (pid != child_)
    return false;
  reaped_ = true;
  status_ = WIFEXITED(status)     ? WEXITSTATUS(status)
            : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                  : -1;
  return true;
}

bool PtySession::transcriptContains(std::string_view text) const {
  for (const std::string &line : transcript())
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

bool PtySession::waitFor(std::string_view text,
                         std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!transcriptContains(text)) {
    if (Clock::now() >= end)
      return false;
    if (!pump(std::chrono::milliseconds(50)))
      return transcriptContains(text);
  }
  return true;
}

bool PtySession::waitUntil(const std::function<bool()> &condition,
                           std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!condition()) {
    if (Clock::now() >= end)
      return false;
    if (!pump(std::chrono::milliseconds(10)))
      ::poll(nullptr, 0, 10); // the terminal is closed: nothing to read
  }
  return true;
}

void PtySession::readGate() {
  while (gateSays_) {
    pollfd fd{gateSays_.get(), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
      return;
    char buffer[512];
    ssize_t n = ::read(gateSays_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      gateSays_.reset(); // the gate has ended
      return;
    }
    std::string said(buffer, static_cast<size_t>(n));
    if (said.starts_with("S"))
      stopped_ = !resumed_;
    else
      gateMessage_ += said;
  }
}

bool PtySession::waitForStop(std::chrono::milliseconds deadline) {
  return waitForAnyStop({this}, deadline) == 0;
}

bool PtySession::waitForStopUnread(std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    readGate();
    if (stopped_)
      return true;
    if (!gateSays_ || resumed_ || Clock::now() >= end)
      return false;
    pollfd fd{gateSays_.get(), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
}

void PtySession::hangUp() {
  master_.reset();
  closed_ = true;
}

int PtySession::waitForAnyStop(const std::vector<PtySession *> &terminals,
                               std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    std::vector<pollfd> fds;
    for (size_t i = 0; i < terminals.size(); ++i) {
      PtySession &terminal = *terminals[i];
      terminal.readGate();
      if (terminal.stopped_)
        return static_cast<int>(i);
      if (terminal.gateSays_ && !terminal.resumed_)
        fds.push_back({terminal.gateSays_.get(), POLLIN, 0});
      if (!terminal.closed_)
        fds.push_back({terminal.master_.get(), POLLIN, 0});
    }
    bool gates = false;
    for (PtySession *terminal : terminals)
      gates = gates || (terminal->gateSays_ && !terminal->resumed_);
    if (!gates || Clock::now() >= end)
      return -1;
    ::poll(fds.data(), fds.size(), 50);
    for (PtySession *terminal : terminals)
      terminal->pump(std::chrono::milliseconds(0));
  }
}

void PtySession::resume() {
  if (!gateResume_)
    return;
  char byte = 'r';
  // A gate that is gone (its run killed where it was held) must not take
  // the test with it: the write's SIGPIPE is blocked and taken back.
  sigset_t pipeOnly, before;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
  if (::write(gateResume_.get(), &byte, 1) < 0 && errno == EPIPE &&
      !sigismember(&before, SIGPIPE)) {
    timespec noWait{0, 0};
    ::sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  gateResume_.reset();
  stopped_ = false;
  resumed_ = true;
}

int PtySession::waitForExit(std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!reap(false)) {
    if (Clock::now() >= end)
      return -1;
    pump(std::chrono::milliseconds(50));
  }
  // Draw all that the program wrote: the terminal reports its end once the
  // last descriptor of the program's side is closed and all is read.
  while (!closed_ && Clock::now() < end)
    pump(std::chrono::milliseconds(50));
  return status_;
}

std::string PtySession::row(int row) const {
  if (row < 1 || row > size_.rows)
    throw std::out_of_range("PtySession::row " + std::to_string(row));
  return rowText(size_.columns, [this, row](int column, VTermScreenCell &cell) {
    vterm_screen_get_cell(vtScreen_, VTermPos{row - 1, column}, &cell);
  });
}

int PtySession::foreground(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vtScreen_, VTermPos{row - 1, column - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
    return -1;
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -2;
}

std::vector<std::string> PtySession::screen() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= size_.rows; ++r)
    rows.push_back(row(r));
  return rows;
}

std::vector<std::string> PtySession::transcript() const {
  std::vector<std::string> rows = scrolledOff_;
  for (std::string &r : screen())
    rows.push_back(std::move(r));
  return rows;
}

std::string PtySession::dump() const {
  std::vector<std::string> rows = transcript();
  int first = static_cast<int>(scrolledOff_.size());
  std::string out = "\n---- terminal (rows above 1 scrolled off) ----\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    int number = static_cast<int>(i) - first + 1;
    char label[16];
    std::snprintf(label, sizeof label, "%3d|", number);
    out += label + rows[i] + "\n";
  }
  out += "---- cursor at row " + std::to_string(cursorRow()) + ", column " +
         std::to_string(cursorColumn()) + " ----\n";
  if (!gateMessage_.empty())
    out += "---- the gate: " + gateMessage_ + " ----\n";
  return out;
}

int PtySession::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtySession::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

} // namespace dizivav::e2e
