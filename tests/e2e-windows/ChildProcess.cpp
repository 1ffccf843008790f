#include "ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dizivav::e2e {

namespace fs = std::filesystem;

namespace {

std::string lastError(const char *what) {
  return std::string(what) + " failed with Windows error " +
         std::to_string(GetLastError());
}

// One argument as the C runtime's parser reads it back.
std::wstring quoted(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return std::towupper(c); });
  return text;
}

// This process's environment without DIZIVAV_*, then env, as a block of
// variables sorted by name as Windows keeps them.
std::wstring environmentBlock(const std::map<std::wstring, std::wstring> &env) {
  std::map<std::wstring, std::wstring> byName; // upper-case name -> entry
  wchar_t *strings = GetEnvironmentStringsW();
  for (const wchar_t *entry = strings; *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    std::wstring variable(entry);
    // "=C:=C:\..." entries keep the drives' directories: name from index 1.
    size_t equals = variable.find(L'=', 1);
    std::wstring name = upper(variable.substr(0, equals));
    if (name.starts_with(L"DIZIVAV_"))
      continue;
    byName[name] = variable;
  }
  FreeEnvironmentStringsW(strings);
  for (const auto &[name, value] : env)
    byName[upper(name)] = name + L"=" + value;
  std::wstring block;
  for (const auto &[name, variable] : byName) {
    block += variable;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE inheritable(const fs::path &path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error(lastError("CreateFileW"));
  return handle;
}

std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::wstring> &argv,
                           const fs::path &cwd,
                           const std::map<std::wstring, std::wstring> &env,
                           const fs::path &outputDir,
                           const PseudoConsole *console) {
  if (argv.empty())
    throw std::invalid_argument("ChildProcess: no program given");
  static std::atomic<int> started{0};
  std::wstring stem = L"run" + std::to_wstring(++started);
  outPath_ = outputDir / (stem + L".out");
  errPath_ = outputDir / (stem + L".err");

  std::wstring commandLine;
  for (const std::wstring &arg : argv)
    commandLine += (commandLine.empty() ? L"" : L" ") + quoted(arg);
  std::wstring environment = environmentBlock(env);

  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(outPath_, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(errPath_, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  // Without a console the run's console operations do nothing, and its
  // messages are all in the output file. With one, it reads its keys there.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS;
  std::vector<char> attributes;
  if (console != nullptr) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    startup.lpAttributeList =
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    HPCON handle = console->handle();
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0,
                                           &size) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                   PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, handle,
                                   sizeof handle, nullptr, nullptr))
      throw std::runtime_error(lastError("UpdateProcThreadAttribute"));
    flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  }
  BOOL created = CreateProcessW(argv[0].c_str(), commandLine.data(), nullptr,
                                nullptr, TRUE, flags, environment.data(),
                                cwd.c_str(), &startup.StartupInfo, &process_);
  DWORD error = GetLastError();
  if (startup.lpAttributeList != nullptr)
    DeleteProcThreadAttributeList(startup.lpAttributeList);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!created) {
    SetLastError(error);
    throw std::runtime_error(lastError("CreateProcessW"));
  }
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    TerminateProcess(process_.hProcess, 255);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

long ChildProcess::waitForExit(std::chrono::milliseconds deadline) {
  if (WaitForSingleObject(process_.hProcess,
                          static_cast<DWORD>(deadline.count())) !=
      WAIT_OBJECT_0)
    return -1;
  ended_ = true;
  DWORD status = 0;
  GetExitCodeProcess(process_.hProcess, &status);
  return static_cast<long>(status);
}

bool ChildProcess::running() const {
  return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

std::string ChildProcess::output() const { return contents(outPath_); }

std::string ChildProcess::errors() const { return contents(errPath_); }

std::vector<std::string> textLines(const std::string &text) {
  std::vector<std::string> lines{""};
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c;
  }
  return lines;
}

} // namespace dizivav::e2e
