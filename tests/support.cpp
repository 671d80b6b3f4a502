#include "support.h"

#include "driver/run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelk::test {

std::string Result::file(const std::string& name) const {
  auto found = host.files.find(name);
  return found == host.files.end() ? std::string() : found->second;
}

Result runInMemory(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& files, Paths paths) {
  Result result;
  result.host.files = files;
  result.exitCode = runAssembler(result.host, arguments, paths);
  result.console = result.host.out;
  result.progress = result.host.err;
  return result;
}

Result assemble(const std::string& source, std::vector<std::string> options,
                const std::string& name, const std::map<std::string, std::string>& moreFiles) {
  std::map<std::string, std::string> files = moreFiles;
  files[name] = source;
  options.push_back(name);
  return runInMemory(options, files);
}

std::string blankLines(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  return text;
}

std::string afterSignOn(const Result& r) {
  std::size_t end = r.console.find('\n');
  return end == std::string::npos ? r.console : r.console.substr(end + 1);
}

namespace {

constexpr int pageWidth = 79;

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xffff);
  return text;
}

} // namespace

std::string pageHeader(int page, const std::string& caption) {
  const std::string title = "ZELK Assembler for M6800/1/2/3 [1.30].";
  char number[16];
  std::snprintf(number, sizeof number, "Page %4d", page);
  std::string first = title + std::string(pageWidth - 1 - title.size() - 9, ' ') + number;
  int room = pageWidth - static_cast<int>(caption.size()) - 3;
  std::string rule = std::string(static_cast<std::size_t>(room / 2), '-') + " " + caption + " " +
                     std::string(static_cast<std::size_t>((room + 1) / 2), '-');
  return (page > 1 ? "\f" : "") + first + "\n" + rule + "\n\n";
}

std::string codeLine(unsigned address, const std::string& bytes, const std::string& text,
                     char mark) {
  std::string field = bytes + std::string(bytes.size() < 16 ? 16 - bytes.size() : 0, ' ');
  return hex4(address) + " : " + field + mark + text + "\n";
}

std::string textLine(const std::string& text, char mark) {
  return std::string(23, ' ') + mark + text + "\n";
}

std::string valueLine(unsigned value, const std::string& text, char mark) {
  return hex4(value) + " =" + std::string(17, ' ') + mark + text + "\n";
}

std::string structLine(unsigned offset, const std::string& text) {
  return hex4(offset) + " =" + std::string(18, ' ') + text + "\n";
}

TempDir::TempDir() {
  char pattern[] = "/tmp/zelk-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  path_ = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path full = *this / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDir::exists(const std::string& name) const {
  return std::filesystem::exists(*this / name);
}

std::set<std::string> TempDir::namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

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
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      ::close(fds[i].fd);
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

void expectObjects(const std::vector<ObjectCase>& cases) {
  for (const ObjectCase& c : cases) {
    SCOPED_TRACE(c.source);
    Result r = assemble(c.source);
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.object, r.file("prog.bin"));
  }
}

Process runProgram(const std::vector<std::string>& command, const std::string& directory,
                   const std::vector<std::string>& environment) {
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
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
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
