/*
 * Starts the zavo program as a child process and gathers its output and the way it ended. Both
 * RunZavo forms settle the environment through ChildEnvironment and meet in Run, which has one
 * body for Windows and one for POSIX. Each body joins standard output and standard error in one
 * pipe, reads it to the end and only then waits for the child. If the pipe or the process cannot
 * be created, the result keeps its defaults, with exit code -1.
 */
#include "support/zavo_process.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "support/console_text.h"
#include "support/host_shell.h"

namespace zavo::testing {
namespace {

// A given list is used as it stands, even when empty: TZ=UTC is not added to it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>* environment) {
  if (environment != nullptr) return *environment;
  std::vector<std::string> env = ShellEnvironment();
  env.push_back("TZ=UTC");
  return env;
}

#ifdef _WIN32

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  // Length -1 makes the count include the terminator, which the resize drops: "AB" gives n = 3 and
  // a length of 2. A failed conversion gives 0 and so an empty string.
  const int n = MultiByteToWideChar(CP_OEMCP, 0, text.c_str(), -1, wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return wide;
}

// One argument quoted so that the child's command-line splitting gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known. Before a quote they are doubled and one more escapes it: one backslash and a quote
    // become three backslashes and a quote. Before other characters they stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// zavo.exe beside the test program.
std::wstring ZavoBinary() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"zavo.exe";
}

ProcessResult Run(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const ZavoLaunch& launch, std::vector<std::string> env) {
  ProcessResult result;
  // Descriptors, process groups and signals are POSIX's; a Windows test never asks for them.
  if (launch.output >= 0 || launch.own_process_group || !launch.ignored_signals.empty()) {
    // ADD_FAILURE marks the test as failed but does not leave the function, hence the return.
    ADD_FAILURE() << "a POSIX launch option on Windows";
    return result;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return result;
  // Both ends were created inheritable; the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = ZavoBinary();
  std::wstring line = Quoted(program);
  for (const std::string& argument : arguments) line += L" " + Quoted(Widen(argument));
  std::wstring block;
  // Each entry ends with a NUL and one more NUL ends the block: A=1 and B=2 become A=1\0B=2\0\0.
  for (const std::string& entry : env) block += Widen(entry) + L'\0';
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION child{};
  // Handle inheritance must be on for the child to use write_end. CreateProcessW may modify the
  // command line, so it gets the writable buffer of line.
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, block.data(),
                                      directory.wstring().c_str(), &startup, &child) != 0;
  // While the parent holds a write end the pipe never reports its end, and the read loop below
  // would hang.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return result;
  }
  CloseHandle(child.hThread);
  std::string written;
  char buffer[65536];
  DWORD got = 0;
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
  // waiting first could deadlock.
  while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    written.append(buffer, got);
  }
  CloseHandle(read_end);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  if (GetExitCodeProcess(child.hProcess, &exit_code)) {
    result.exit_code = static_cast<int>(exit_code);
  }
  CloseHandle(child.hProcess);
  result.written = written;
  result.output = ConsoleText(written);
  return result;
}

#else

ProcessResult Run(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const ZavoLaunch& launch, std::vector<std::string> env) {
  ProcessResult result;
  // Everything the child needs is made before the fork: after it, the child only calls
  // async-signal-safe functions up to the exec.
  std::vector<std::string> args = {ZAVO_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into args and env, so neither may change from here to the exec.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string where = directory.string();

  int pipe_ends[2] = {-1, -1};
  // A descriptor from the caller replaces the pipe; both pipe ends then stay -1 and the later
  // steps skip them.
  if (launch.output < 0 && pipe(pipe_ends) != 0) return result;
  const int output = launch.output >= 0 ? launch.output : pipe_ends[1];

  const pid_t child = fork();
  if (child == 0) {
    if (launch.own_process_group) setpgid(0, 0);
    // Ignored signals stay ignored across an exec, so the test program's own settings are undone
    // first. The requested ones follow, because the reverse order would reset them.
    for (const int number : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD}) signal(number, SIG_DFL);
    for (const int number : launch.ignored_signals) signal(number, SIG_IGN);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which could
    // otherwise print twice. A failed chdir or exec shows up as exit code 127.
    if (chdir(where.c_str()) != 0) _exit(127);
    execve(ZAVO_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  // As long as the parent keeps its write end open, read() cannot return 0 and the loop would not
  // finish.
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  if (child < 0) {
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    return result;
  }
  if (pipe_ends[0] >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(pipe_ends[0], buffer, sizeof(buffer));
      if (n > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(pipe_ends[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // A child ended by a signal has no exit code, so exit_code stays -1 and end_signal tells why.
  if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
  // No line ends are converted here, so both fields are equal. Both are empty when the output went
  // to the caller's descriptor.
  result.written = result.output;
  return result;
}

#endif

}  // namespace

ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment) {
  ZavoLaunch launch;
  // Only the pointer is stored, so the caller's list must live until the call returns.
  launch.environment = environment;
  return RunZavo(directory, arguments, launch);
}

ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const ZavoLaunch& launch) {
  return Run(directory, arguments, launch, ChildEnvironment(launch.environment));
}

}  // namespace zavo::testing
