/*
 * Runs a command template through /bin/sh and offers its standard input and output as one byte
 * stream. The target's values are checked and filled in first, so a refused value means nothing is
 * spawned. Spawning yields a socket for the stream and two detached coroutines, one collecting
 * error output and one waiting for the exit. Both share a mutex-guarded record with the guard that
 * travels with the stream, and either the guard or the exit watcher reaps the child, whichever
 * comes first. After a failure over the stream, that record supplies the exit code and the last
 * error lines.
 */
#include "net/proxy_command.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "base/unicode.h"
#include "net/timed_step.h"

extern char** environ;

namespace korvane::net {

// What the child's watchers share with the connect operation and the stream.
struct ProxyCommandChild {
  std::mutex mutex;
  pid_t pid = -1;
  bool reaped = false;
  std::optional<int> exit_code;  // set once reaped; nullopt after a signal
  bool stderr_done = false;
  std::deque<char> tail;  // the newest 4096 bytes of the error output

  // Ends the whole process group and reaps the child, unless that happened.
  void end() {
    // The lock stays held from the check through the kill and the wait. Were it released in
    // between, `wait_exit` could reap the child and the signal could land on a reused process id.
    std::lock_guard lock(mutex);
    if (reaped || pid <= 0) return;
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done != pid) {
      ::kill(-pid, SIGKILL);
      while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    }
    reaped = true;
    if (done == pid && WIFEXITED(status)) exit_code = WEXITSTATUS(status);
  }
};

namespace {

// The stream's carrier: ends the command when the session lets go of it.
struct ProxyCommandGuard {
  std::shared_ptr<ProxyCommandChild> child;
  ProxyCommandGuard() = default;
  // A copy would end the command as soon as either of the two was destroyed, so one guard is
  // shared by pointer instead.
  ProxyCommandGuard(const ProxyCommandGuard&) = delete;
  ProxyCommandGuard& operator=(const ProxyCommandGuard&) = delete;
  ~ProxyCommandGuard() {
    if (child) child->end();
  }
};

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // getpwuid's static buffer is shared with every other thread.
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "~";
}

// Which of the shell's quotes the template is inside at a given place. The home folder is
// the one value inserted unchecked, so it is quoted to suit that place.
enum class Quoting { None, Single, Double };

Quoting after(Quoting q, char c) {
  switch (q) {
    case Quoting::None: return c == '\'' ? Quoting::Single : c == '"' ? Quoting::Double : q;
    case Quoting::Single: return c == '\'' ? Quoting::None : q;
    case Quoting::Double: return c == '"' ? Quoting::None : q;
  }
  return q;
}

// The value as one literal word in that place of the command line.
std::string sh_quoted(const std::string& value, Quoting q) {
  std::string out;
  for (char c : value) {
    if (q == Quoting::Double && (c == '"' || c == '$' || c == '`' || c == '\\')) out += '\\';
    // Single quotes allow no escape inside, so an apostrophe closes them, adds an escaped one and
    // reopens them: `a'b` outside quotes becomes `'a'\''b'`. Inside the template's own single
    // quotes the outer pair is already there and isn't added again.
    if (q != Quoting::Double && c == '\'') {
      out += "'\\''";
      continue;
    }
    out += c;
  }
  return q == Quoting::None ? "'" + out + "'" : out;
}

asio::awaitable<void> pump_stderr(std::shared_ptr<ProxyCommandChild> child, int fd) {
  auto ex = co_await asio::this_coro::executor;
  asio::posix::stream_descriptor sd(ex, fd);
  sd.non_blocking(true);
  char buf[1024];
  // Reads until the pipe is empty before waiting. End of file, or a failed read or wait, leaves
  // the loop and marks the error output as done.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      std::lock_guard lock(child->mutex);
      child->tail.insert(child->tail.end(), buf, buf + n);
      while (child->tail.size() > 4096) child->tail.pop_front();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      std::error_code ec;
      co_await sd.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) continue;
    }
    break;
  }
  std::lock_guard lock(child->mutex);
  child->stderr_done = true;
}

asio::awaitable<void> wait_exit(std::shared_ptr<ProxyCommandChild> child) {
  auto ex = co_await asio::this_coro::executor;
  // A pidfd becomes readable when the process ends, so no thread blocks and no polling is needed.
  // Where the call fails, the timer branch checks every 20 ms instead.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child->pid, 0));
  if (pidfd >= 0) {
    asio::posix::stream_descriptor sd(ex, pidfd);
    std::error_code ec;
    co_await sd.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
  } else {
    asio::steady_timer timer(ex);
    for (;;) {
      {
        // The inner block frees the lock before the coroutine suspends; otherwise `end` could
        // block for the whole pause.
        std::lock_guard lock(child->mutex);
        if (child->reaped) co_return;
        int status = 0;
        if (::waitpid(child->pid, &status, WNOHANG) == child->pid) {
          child->reaped = true;
          if (WIFEXITED(status)) child->exit_code = WEXITSTATUS(status);
          co_return;
        }
      }
      timer.expires_after(std::chrono::milliseconds(20));
      std::error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }
  std::lock_guard lock(child->mutex);
  // `end` may have reaped the child while this coroutine was suspended, and the process id must
  // not be waited on a second time.
  if (child->reaped) co_return;
  int status = 0;
  if (::waitpid(child->pid, &status, 0) == child->pid) {
    child->reaped = true;
    if (WIFEXITED(status)) child->exit_code = WEXITSTATUS(status);
  }
}

struct Spawned {
  int stream_fd;
  std::shared_ptr<ProxyCommandChild> child;
};

Result<Spawned> spawn_proxy_command(const asio::any_io_executor& ex, const std::string& command) {
  int pair[2];
  // One end becomes both standard input and output of the command, the other stays here as the
  // stream. Close-on-exec keeps the original descriptors out of the command, while the dup2 copies
  // made below at 0, 1 and 2 survive the exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommand}, io_error(errno)));
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(pair[0]);
    ::close(pair[1]);
    return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommand}, io_error(e)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that ending the stream ends everything it started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Zero makes the child's own pid the group id, which is what lets `end` signal `-pid`.
  posix_spawnattr_setpgroup(&attr, 0);
  std::string sh = "/bin/sh", dash_c = "-c", text = command;
  char* argv[] = {sh.data(), dash_c.data(), text.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  // The parent's copies of the child's ends are closed right after the spawn, whether it worked or
  // not. While one stayed open here, neither the stream nor the error pipe would reach end of file
  // when the command exits.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pair[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(pair[0]);
    ::close(err_pipe[0]);
    return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommand}, io_error(rc)));
  }
  auto child = std::make_shared<ProxyCommandChild>();
  // The pid must be in place before the watchers start. Each holds its own reference to the
  // record, which can therefore outlive the stream; they hold no guard, so they don't delay the
  // end of the command.
  child->pid = pid;
  asio::co_spawn(ex, pump_stderr(child, err_pipe[0]), asio::detached);
  asio::co_spawn(ex, wait_exit(child), asio::detached);
  return Spawned{pair[0], child};
}

// Waits up to `limit` for `done` to hold, checking every few milliseconds.
asio::awaitable<bool> wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex);
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds returns true without a
  // pause. `done` is a reference and must live until the co_await finishes, as the callers'
  // temporaries do.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    timer.expires_after(std::chrono::milliseconds(10));
    std::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return true;
}

}  // namespace

std::expected<std::string, RouteError> check_proxy_value(char token, const std::string& value) {
  const RouteError unsafe{.kind = RouteError::Kind::ProxyCommandUnsafe, .token = token};
  if (value.empty()) return value;
  if (value.front() == '-' || !base::is_valid_utf8(value)) return std::unexpected(unsafe);
  // The shell's quoting and command characters, and those it expands in an unquoted word
  // (patterns, the home folder, a comment).
  static const std::string shell = "'`\"$\\;&<>|(){}*?[]~#";
  for (std::size_t i = 0; i < value.size();) {
    char32_t c = base::next_char_lossy(value, i);
    if (base::is_unicode_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::unexpected(unsafe);
    // The ASCII test comes first because the cast keeps only the low byte: U+0124 would otherwise
    // be taken for `$`, which is 0x24.
    if (c < 0x80 && shell.find(static_cast<char>(c)) != std::string::npos) return std::unexpected(unsafe);
  }
  return value;
}

std::expected<std::string, RouteError> expand_proxy_command(const std::string& command, const std::string& host,
                                                            std::uint16_t port, const std::string& user) {
  std::string out;
  Quoting quoting = Quoting::None;
  bool escaped = false;  // a backslash outside single quotes takes the next character as it is
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '%' || i + 1 == command.size()) {
      // An escaped quote doesn't open or close anything. In `\"%d` the backslash sets `escaped`,
      // the quote leaves `quoting` at None, and the home folder gets single quotes of its own.
      if (!escaped) quoting = after(quoting, command[i]);
      escaped = !escaped && command[i] == '\\' && quoting != Quoting::Single;
      out += command[i];
      continue;
    }
    escaped = false;
    const char t = command[++i];
    switch (t) {
      case '%': out += '%'; break;
      case 'd': out += sh_quoted(home_folder(), quoting); break;
      case 'p': out += std::to_string(port); break;
      // These values are refused when they hold anything the shell reads specially in a
      // word, so they can be inserted as they are, also inside the template's own quotes
      // ("[%h]:%p").
      case 'h':
      case 'n':
      case 'r': {
        // Only placeholders that occur are checked, from left to right, and the first refused
        // value ends the expansion with its letter in the error.
        auto value = check_proxy_value(t, t == 'r' ? user : host);
        if (!value) return std::unexpected(value.error());
        out += *value;
        break;
      }
      default: out += '%'; out += t;
    }
  }
  return out;
}

std::string summarize_proxy_output(const std::string& bytes) {
  // The collected tail is cut by bytes, so it can begin in the middle of a character; lossy
  // decoding copes with that.
  const std::string text = base::utf8_lossy(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    auto trimmed = base::trim_unicode_white(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::string out;
  for (std::size_t k = lines.size() > 3 ? lines.size() - 3 : 0; k < lines.size(); ++k)
    out += (out.empty() ? "" : "\n") + lines[k];
  return out;
}

Result<StartedProxyCommand> start_proxy_command(const asio::any_io_executor& executor, const std::string& command,
                                                const ConnectPlan& plan) {
  auto text = expand_proxy_command(command, plan.address, plan.port, plan.user);
  if (!text) return std::unexpected(Error(text.error()));
  auto spawned = spawn_proxy_command(executor, *text);
  if (!spawned) return std::unexpected(spawned.error());
  // From here the guard decides when the command ends: dropping the last reference to it kills the
  // process group if the child still runs.
  auto guard = std::make_shared<ProxyCommandGuard>();
  guard->child = spawned->child;
  return StartedProxyCommand{RouteStream{spawned->stream_fd, std::move(guard)}, spawned->child};
}

asio::awaitable<std::optional<RouteError>> proxy_command_ending(std::shared_ptr<ProxyCommandChild> child) {
  const bool ended = co_await wait_for(
      [&] {
        std::lock_guard lock(child->mutex);
        return child->reaped;
      },
      std::chrono::milliseconds(300));
  if (!ended) co_return std::nullopt;
  // The exit can be noticed before the last error output was read, so that gets up to 200 ms more.
  // The result is ignored: another process that inherited the pipe may hold it open, and then the
  // lines collected so far are used.
  co_await wait_for(
      [&] {
        std::lock_guard lock(child->mutex);
        return child->stderr_done;
      },
      std::chrono::milliseconds(200));
  RouteError exited{.kind = RouteError::Kind::ProxyCommandExited};
  std::lock_guard lock(child->mutex);
  exited.code = child->exit_code;
  exited.output = summarize_proxy_output(std::string(child->tail.begin(), child->tail.end()));
  co_return exited;
}

asio::awaitable<Result<RouteStream>> open_proxy_command_stream(ConnectionTask& task, const std::string& command,
                                                               const ConnectPlan& plan) {
  auto started = start_proxy_command(task.executor(), command, plan);
  if (!started) co_return std::unexpected(started.error());
  co_return std::move(started->stream);
}

}  // namespace korvane::net
