#include "support/zavo_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zavo::testing {

ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment) {
  ZavoLaunch launch;
  launch.environment = environment;
  return RunZavo(directory, arguments, launch);
}

ProcessResult RunZavo(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const ZavoLaunch& launch) {
  ProcessResult result;
  // Everything the child needs is made before the fork: after it, the child only calls
  // async-signal-safe functions up to the exec.
  std::vector<std::string> args = {ZAVO_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  if (launch.environment != nullptr) {
    env = *launch.environment;
  } else {
    env = {"COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC"};
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string where = directory.string();

  int pipe_ends[2] = {-1, -1};
  if (launch.output < 0 && pipe(pipe_ends) != 0) return result;
  const int output = launch.output >= 0 ? launch.output : pipe_ends[1];

  const pid_t child = fork();
  if (child == 0) {
    if (launch.own_process_group) setpgid(0, 0);
    for (const int number : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD}) signal(number, SIG_DFL);
    for (const int number : launch.ignored_signals) signal(number, SIG_IGN);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (chdir(where.c_str()) != 0) _exit(127);
    execve(ZAVO_BINARY, argv.data(), envp.data());
    _exit(127);
  }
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
  if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
  return result;
}

}  // namespace zavo::testing
