#include "DosEmulator.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace dizivav::emulators {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void writeFile(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush())
    throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path makeScratch() {
  std::string pattern = fs::temp_directory_path() / "dizivav-emu-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  return fs::canonical(pattern);
}

// The environment of this process with the given variables set.
std::vector<std::string>
environment(const std::vector<std::pair<std::string, std::string>> &set) {
  std::vector<std::string> result;
  for (char **entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool replaced = std::any_of(set.begin(), set.end(),
                                [&](const auto &v) { return v.first == name; });
    if (!replaced)
      result.push_back(text);
  }
  for (const auto &[name, value] : set)
    result.push_back(name + "=" + value);
  return result;
}

pid_t spawn(const std::vector<std::string> &argv,
            const std::vector<std::string> &env, const fs::path &output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Its own process group, so that whatever it starts ends with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char *> args, envp;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string &e : env)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes,
                            args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error)
    throw std::runtime_error("cannot start " + argv[0] + ": " +
                             std::strerror(error));
  return pid;
}

} // namespace

std::string nameOf(Emulator emulator) {
  return emulator == Emulator::DosboxX ? "DOSBox-X" : "dosemu2";
}

std::string versionOf(Emulator emulator) {
  fs::path scratch = makeScratch();
  fs::path output = scratch / "version.txt";
  std::vector<std::string> env =
      environment({{"HOME", scratch}, {"SDL_VIDEODRIVER", "dummy"}});
  pid_t pid =
      spawn({emulator == Emulator::Dosemu2 ? DOSEMU_PROGRAM : DOSBOX_X_PROGRAM,
             "--version"},
            env, output);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Past the warnings, the lines that name the version.
  std::string version;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("dosemu2-") || line.starts_with("Revision:") ||
        line.starts_with("DOSBox-X version"))
      version += (version.empty() ? "" : ", ") + line;
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return version;
}

fs::path findCaseless(const fs::path &folder, const std::string &dosName) {
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error))
    if (upper(entry.path().filename().string()) == upper(dosName))
      return entry.path();
  return {};
}

DosProgram::DosProgram(Emulator emulator, const fs::path &driveC,
                       const std::vector<std::string> &plan)
    : emulator_(emulator), driveC_(driveC), scratch_(makeScratch()) {
  std::string planText;
  for (const std::string &line : plan)
    planText += line + "\r\n";
  planText += emulator == Emulator::Dosemu2 ? "E\r\n" : "Q\r\n";
  writeFile(driveC / "PLAN.TXT", planText);
  fs::path home = scratch_ / "home";
  fs::create_directories(home);
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env{{"HOME", home}};
  if (emulator == Emulator::Dosemu2) {
    // Its drive C is $HOME/.dosemu/drive_c, which it resolves as realpath
    // does; the program is the first it runs.
    fs::create_directories(home / ".dosemu");
    fs::create_directory_symlink(driveC, home / ".dosemu" / "drive_c");
    fs::copy_file(DOS_SHARE_PROGRAM, driveC / "COMMAND.COM");
    argv = {DOSEMU_PROGRAM, "-dumb"};
  } else {
    fs::copy_file(DOS_SHARE_PROGRAM, driveC / "SHARETST.COM");
    fs::path conf = scratch_ / "dosbox-x.conf";
    writeFile(conf, "[sdl]\noutput=surface\n[dosbox]\nnocachedir=true\n"
                    "[dos]\nshare=true\n[mixer]\nnosound=true\n"
                    "[autoexec]\nmount -nocachedir c \"" +
                        driveC.string() + "\"\nc:\nSHARETST.COM\nexit\n");
    argv = {DOSBOX_X_PROGRAM,
            "-nopromptfolder",
            "-fastlaunch",
            "-nogui",
            "-nomenu",
            "-conf",
            conf,
            "-time-limit",
            "120"};
    env.emplace_back("SDL_VIDEODRIVER", "dummy");
    env.emplace_back("SDL_AUDIODRIVER", "dummy");
  }
  pid_ = spawn(argv, environment(env), scratch_ / "output.txt");
}

DosProgram::~DosProgram() {
  if (!reap(false)) {
    ::kill(-pid_, SIGKILL);
    reap(true);
  }
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

bool DosProgram::reap(bool block) {
  if (pid_ < 0 || status_ >= 0)
    return true;
  int status = 0;
  pid_t done;
  do
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done != pid_)
    return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool DosProgram::waitForFile(const std::string &dosName,
                             std::chrono::seconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (has(dosName))
      return true;
    if (reap(false))
      return has(dosName);
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool DosProgram::has(const std::string &dosName) const {
  return !findCaseless(driveC_, dosName).empty();
}

void DosProgram::signal(const std::string &dosName) const {
  writeFile(driveC_ / dosName, "");
}

int DosProgram::waitForExit(std::chrono::seconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= end)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

std::vector<std::string> DosProgram::log() const {
  std::vector<std::string> lines;
  fs::path path = findCaseless(driveC_, "LOG.TXT");
  if (path.empty())
    return lines;
  std::string text = readFile(path);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string DosProgram::output() const {
  return readFile(scratch_ / "output.txt");
}

} // namespace dizivav::emulators
