// Runs programs (zelk, zelk-dbg, the tools the tests compare with) as POSIX processes.
#include "support.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a command with posix_spawn, collects its output and errors through two pipes and reduces
// its wait status to one number. runZelk puts the binary in front of the arguments and calls
// runProgram; runZelkWithFileSizeLimit goes through runZelk while this process's own limit is
// lowered. runProgram drains the pipes before it waits for the child, so that a long output can't
// block both sides.
extern char** environ;

namespace zelk::test {

namespace {

// Reads both pipes to their ends without letting either one fill up and block the child.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      // revents can be POLLHUP alone when a writer closes without leaving data; the read then
      // returns 0 and the pipe is retired below.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      ::close(fds[i].fd);
      // poll skips negative descriptors, so the other pipe keeps its index and its sink.
      fds[i].fd = -1;
      --open;
    }
  }
}

} // namespace

Process runZelk(const std::vector<std::string>& arguments, const std::string& directory,
                const std::vector<std::string>& environment) {
  std::vector<std::string> command = {ZELK_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProgram(command, directory, environment);
}

Process runZelkWithFileSizeLimit(std::uint64_t limit, const std::vector<std::string>& arguments,
                                 const std::string& directory) {
  rlimit previous;
  ::getrlimit(RLIMIT_FSIZE, &previous);
  // Only the soft limit is lowered; with the hard one untouched, the old value can be set again.
  rlimit limited = previous;
  limited.rlim_cur = static_cast<rlim_t>(limit);
  // The child inherits both: the limit, and the signal's disposition, which a host made in this
  // process may have set to ignore.
  auto previousHandler = std::signal(SIGXFSZ, SIG_DFL);
  ::setrlimit(RLIMIT_FSIZE, &limited);
  Process result = runZelk(arguments, directory);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  return result;
}

Process runProgram(const std::vector<std::string>& command, const std::string& directory,
                   const std::vector<std::string>& environment, const std::string& inputFile) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "INCLUDE=", 8) != 0)
      env.emplace_back(*entry);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& argument : args)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  Process process;
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
    return process;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  // The child keeps the pipes as its standard output and error only, so that a daemon it
  // starts (a tmux server) with those redirected does not hold them open.
  posix_spawn_file_actions_addclose(&actions, outPipe[1]);
  posix_spawn_file_actions_addclose(&actions, errPipe[1]);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (!inputFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
  pid_t child = 0;
  int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  drain(outPipe[0], errPipe[0], process.out, process.err);
  if (spawned != 0)
    return process;
  int status = 0;
  ::waitpid(child, &status, 0);
  process.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return process;
}

} // namespace zelk::test
