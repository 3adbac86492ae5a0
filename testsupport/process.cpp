/*
 * Starts programs for tests, either to completion with their output collected or as a background
 * child tied to an object, and looks up programs and processes. Both ways go through one spawn
 * helper, which makes the child the leader of its own process group; signals are therefore sent to
 * the negative pid and reach the whole group. A child's status can be collected from the kernel
 * just once, so ChildProcess keeps it in status_ and its other methods work from there.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/read_rest.h"
#include "testsupport/wait.h"

extern char** environ;

namespace korvane::testsupport {
namespace {

std::vector<std::string> merged_env(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // The key keeps its '=', so that an extra "HOME=/x" replaces "HOME=/root" but leaves
    // "HOMEPAGE=y" alone.
    auto key = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const auto& x : extra) overridden |= x.rfind(key, 0) == 0;
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the strings of `v`, which must stay alive and unchanged while the array
// is in use. The null at the end marks where the array stops.
std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t spawn(std::vector<std::string> argv, int out_fd, const std::vector<std::string>& extra_env) {
  auto env = merged_env(extra_env);
  auto cargv = c_strings(argv);
  auto cenv = c_strings(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a program that asks a question reads end of file instead of
  // blocking the test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Own process group, so that stop() also ends what the child started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is what makes kill(-pid)
  // work.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so `rc` is tested and not errno. It searches
  // PATH when argv[0] has no slash.
  int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int decode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
              const std::vector<std::string>& extra_env) {
  int fds[2];
  // With O_CLOEXEC the child keeps neither pipe end; the copies that dup2 makes as its descriptors
  // 1 and 2 do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The parent must close its write end straight after this, or read would never see end of file
  // and the loop below would last until the limit.
  pid_t pid = spawn(argv, fds[1], extra_env);
  ::close(fds[1]);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    // The time left is worked out anew on each pass, so output that keeps trickling in cannot
    // stretch the limit. On time-out the group is killed, and the caller gets the output so far
    // with exit code -1.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // A poll that timed out goes back to the top, where the deadline check ends the loop.
    if (r <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // Collects the child so that no zombie is left; a wait that a signal interrupted is taken up
  // again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.exit_code = decode(status);
  return result;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system folders come last, so a program found on the caller's PATH wins.
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name = base::read_rest(in);
  if (name.ends_with('\n')) name.pop_back();
  return name;
}

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat = base::read_rest(in);
  // The name in parentheses may hold anything, parentheses too.
  const auto close = stat.rfind(')');
  // The state follows the last ')' and a blank: in "42 (my )app) S 1" that parenthesis is at index
  // 11 and 'S' at 13. A file that could not be read gives no parenthesis, hence 0.
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '\0';
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log_path,
                           const std::vector<std::string>& extra_env) {
  // The log is opened for appending, so several children started in turn on one path add to it and
  // a retry keeps the messages of the failed start.
  int fd = log_path.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                            : ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open log " + log_path.string());
  pid_ = spawn(argv, fd, extra_env);
  ::close(fd);
}

ChildProcess::~ChildProcess() {
  stop();
}

bool ChildProcess::running() {
  // Once collected, the pid may belong to another process, so it must not be waited for again.
  if (status_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = decode(status);
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  // The call of running() that ends the wait has also set status_, so the value returned here is
  // present; it is -1 when a signal ended the child.
  if (!wait_until([this] { return !running(); }, limit)) return std::nullopt;
  return status_;
}

void ChildProcess::stop() {
  // Asking running() first keeps the signals from going to a pid that has already been collected.
  // A child that ignores SIGTERM is killed after 3 seconds, and the second wait collects it.
  if (pid_ <= 0 || !running()) return;
  ::kill(-pid_, SIGTERM);
  if (!wait_for(std::chrono::seconds(3))) {
    ::kill(-pid_, SIGKILL);
    wait_for(std::chrono::seconds(3));
  }
}

}  // namespace korvane::testsupport
