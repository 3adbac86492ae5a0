#include "terminal/local_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/thread_name.h"
#include "terminal/direct_input.h"
#include "terminal/inline_output.h"
#include "terminal/shell_command.h"
#include "terminal/translate.h"

extern char** environ;

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFolderCheckEvery = 200ms;
// After SIGHUP a program gets this long before SIGKILL.
constexpr auto kHangupGrace = 1s;
// What the reader still passes on once the shell has ended.
constexpr int kDrainChunks = 64;
// A read shorter than this (a keystroke's echo) took what the pty had: another would find
// it empty.
constexpr std::size_t kShortRead = 256;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct winsize window_size(const TerminalSize& size) {
  struct winsize ws {};
  ws.ws_row = clamp_dimension(size.rows);
  ws.ws_col = clamp_dimension(size.columns);
  ws.ws_xpixel = pixel_size(ws.ws_col, size.cell_width);
  ws.ws_ypixel = pixel_size(ws.ws_row, size.cell_height);
  return ws;
}

struct Pty {
  Fd master;
  std::string slave_path;
};

std::optional<Pty> open_pty(const TerminalSize& size) {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return std::nullopt;
  std::array<char, 128> name{};
  if (::ptsname_r(master.get(), name.data(), name.size()) != 0) return std::nullopt;
  struct winsize ws = window_size(size);
  if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return std::nullopt;
  // Line editing in the shell's cooked mode counts UTF-8 characters, not bytes.
  struct termios tio {};
  if (::tcgetattr(master.get(), &tio) == 0) {
    tio.c_iflag |= IUTF8;
    ::tcsetattr(master.get(), TCSANOW, &tio);
  }
  return Pty{std::move(master), name.data()};
}

struct Child {
  pid_t pid = -1;
};

// Starts `argv` in a new session whose controlling terminal is the pty's slave side.
std::expected<Child, int> spawn_in_pty(const std::string& program, const std::vector<std::string>& argv,
                                       const std::vector<std::string>& env, const std::string& slave,
                                       const std::optional<std::string>& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  // The session leader's first terminal opened without O_NOCTTY becomes its controlling one.
  ::posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (dir) ::posix_spawn_file_actions_addchdir_np(&actions, dir->c_str());
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, cargv.data(), cenv.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(rc);
  return Child{pid};
}

// The program's exit code and, when a signal ended it, the signal's name.
event::Exited exit_report(int status) {
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return {std::uint32_t(128 + sig), std::string(name ? name : std::to_string(sig))};
  }
  return {std::uint32_t(WIFEXITED(status) ? WEXITSTATUS(status) : 0), std::nullopt};
}

// What the reader tells the run: output came, so the working folder may have changed. Only
// the first chunk after a check wakes the run's thread.
struct ReaderShared {
  std::atomic<bool> output_seen{false};
  std::function<void()> on_output;  // set before the reader starts
  void saw_output() {
    if (!output_seen.exchange(true)) on_output();
  }
};

// Reads what the pty has now into `buf`, a few KiB per read, until it has nothing more
// or `buf` is full; with `short_ends`, also after a short read. `error`: 0 while the pty
// stays open, else why it ended (EIO: every holder of the slave side closed it; -1: end of
// file).
std::size_t gather(int master, std::string& buf, bool short_ends, int& error) {
  std::size_t filled = 0;
  while (filled < buf.size()) {
    ssize_t n = ::read(master, buf.data() + filled, buf.size() - filled);
    if (n > 0) {
      filled += std::size_t(n);
      if (short_ends && std::size_t(n) < kShortRead) break;
      continue;
    }
    if (n == 0)
      error = -1;
    else if (errno == EINTR)
      continue;
    else if (errno != EAGAIN)
      error = errno;
    break;
  }
  return filled;
}

// A small chunk is applied on this thread when the parser thread is idle (InlineOutput), so
// that an echo wakes only the UI.
void pty_reader_loop(int master, int stop, EventSender events, std::shared_ptr<ReaderShared> shared,
                     std::shared_ptr<InlineOutput> inline_output) {
  base::set_thread_name("pty-reader");
  std::string buf(kPtyChunk, '\0');
  int draining = -1;  // chunks left once stopped
  for (;;) {
    if (draining < 0) {
      struct pollfd fds[2] = {{master, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) draining = kDrainChunks;
    } else if (draining-- == 0) {
      break;
    }
    int error = 0;
    const std::size_t n = gather(master, buf, draining < 0, error);
    if (n > 0) {
      const std::string_view chunk(buf.data(), n);
      const bool applied = inline_output && n <= InlineOutput::kMaxBytes && inline_output->apply(chunk);
      // Sized to the bytes, as the event channel weighs them. Waits while the parser is
      // behind: the pty fills and the program waits too.
      if (!applied && !events.send(event::Output{std::string(chunk)})) break;
      // This comes after the chunk is on its way, because the folder check it may ask for is
      // no part of an echo.
      shared->saw_output();
    }
    if (error > 0 && error != EIO)
      events.send(event::Error{tr("terminal.pty.read_error", {{"error", os_error_text(error)}})});
    if (error != 0 || (n == 0 && draining >= 0)) break;
  }
}

std::optional<std::string> process_folder(pid_t pid) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
  if (ec || !target.is_absolute()) return std::nullopt;
  return target.string();
}

// The run waits on its events only: a command, the child's end (a pidfd), room in the pty for
// pending input, the hang-up grace and the folder check after output. An idle shell costs
// its thread no wake-up.
class Run {
 public:
  Run(const LocalShellLaunch& launch, CommandReceiver commands, EventSender events, std::shared_ptr<DirectInput> direct,
      std::shared_ptr<InlineOutput> inline_output)
      : launch_(launch),
        commands_(std::move(commands)),
        events_(std::move(events)),
        direct_(direct ? std::move(direct) : std::make_shared<DirectInput>()),
        inline_output_(std::move(inline_output)) {}

  std::expected<void, TransportError> start(const TerminalSize& size);
  std::expected<void, TransportError> loop();

 private:
  asio::awaitable<void> take_commands();
  asio::awaitable<void> write_input();
  asio::awaitable<void> watch_exit(std::expected<void, TransportError>& result);
  void handle(TransportCommand& command);
  void hang_up();
  bool write_pending();
  void folder_check_due();
  void check_folder();
  void stop_reader();

  const LocalShellLaunch& launch_;
  CommandReceiver commands_;
  EventSender events_;
  std::shared_ptr<DirectInput> direct_;
  std::shared_ptr<InlineOutput> inline_output_;  // may be null
  asio::io_context io_{1};
  asio::posix::stream_descriptor pty_{io_};   // a copy of the master while input waits for room
  asio::posix::stream_descriptor exit_{io_};  // the child's pidfd
  asio::steady_timer kill_timer_{io_};
  asio::steady_timer folder_timer_{io_};
  std::shared_ptr<base::Waker> waker_ = std::make_shared<base::Waker>(io_.get_executor());  // commands
  Fd master_;
  Fd stop_;
  Child child_;
  std::thread reader_;
  std::shared_ptr<ReaderShared> shared_ = std::make_shared<ReaderShared>();
  std::string pending_;
  bool writing_ = false;
  bool stopping_ = false;
  bool folder_timer_set_ = false;
  std::optional<Clock::time_point> last_check_;
  std::optional<std::string> last_folder_;
};

std::expected<void, TransportError> Run::start(const TerminalSize& size) {
  auto pty = open_pty(size);
  if (!pty) return std::unexpected(TransportError{tr("terminal.pty.open_failed")});
  master_ = std::move(pty->master);

  std::vector<std::string> argv;
  if (launch_.shell) {
    auto words = split_shell_command(*launch_.shell);
    if (!words)
      return std::unexpected(TransportError{tr("terminal.pty.unmatched_quote", {{"command", *launch_.shell}})});
    argv = std::move(*words);
  }
  const bool configured = !argv.empty();
  if (!configured) argv = {default_local_shell().value_or("/bin/sh")};
  auto fail_spawn = [&](int err) {
    if (!configured) return TransportError{tr("terminal.pty.shell_failed")};
    return TransportError{
        tr("terminal.pty.command_failed", {{"command", *launch_.shell}, {"error", os_error_text(err)}})};
  };
  auto program = find_program(argv.front());
  if (!program) return std::unexpected(fail_spawn(ENOENT));

  std::optional<std::string> dir;
  std::error_code ec;
  if (launch_.working_directory && std::filesystem::is_directory(*launch_.working_directory, ec)) {
    dir = launch_.working_directory;
  } else if (const char* home = std::getenv("HOME"); home && std::filesystem::is_directory(home, ec)) {
    dir = home;
  }
  auto child = spawn_in_pty(*program, argv, local_shell_environment(environ), pty->slave_path, dir);
  if (!child) return std::unexpected(fail_spawn(child.error()));
  child_ = *child;

  // By number: this C library's header declares the call without C linkage.
  const int pidfd = int(::syscall(SYS_pidfd_open, child_.pid, 0));
  if (pidfd >= 0) exit_.assign(pidfd);
  if (pidfd < 0) {
    ::kill(-child_.pid, SIGKILL);
    ::waitpid(child_.pid, nullptr, 0);
    return std::unexpected(TransportError{tr("terminal.pty.exit_status")});
  }
  // Posted from the reader's thread; the reader is joined before the runtime goes.
  shared_->on_output = [this] { asio::post(io_, [this] { folder_check_due(); }); };

  stop_ = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  try {
    if (!stop_) throw std::system_error(errno, std::generic_category());
    reader_ = std::thread(pty_reader_loop, master_.get(), stop_.get(), events_, shared_, inline_output_);
  } catch (const std::system_error&) {
    ::kill(-child_.pid, SIGKILL);
    ::waitpid(child_.pid, nullptr, 0);
    return std::unexpected(TransportError{tr("terminal.pty.reader_thread")});
  }
  direct_->open(master_.get(), [this] { return !commands_.ready(); });
  events_.send(event::Connected{});
  return {};
}

void Run::hang_up() {
  if (stopping_) return;
  stopping_ = true;
  direct_->close();
  pending_.clear();
  // Signal the whole session's foreground group, as a terminal that goes away does.
  ::kill(-child_.pid, SIGHUP);
  ::kill(child_.pid, SIGCONT);
  kill_timer_.expires_after(kHangupGrace);
  kill_timer_.async_wait([this](std::error_code ec) {
    if (ec) return;
    ::kill(-child_.pid, SIGKILL);
    ::kill(child_.pid, SIGKILL);
  });
}

void Run::handle(TransportCommand& command) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::Input> || std::is_same_v<C, command::RawInput>) {
          if (stopping_) return;
          pending_ += c.bytes;
          if (writing_) return;
          // Write at once, since a keystroke's echo waits for nothing; only what the pty has no
          // room for waits.
          if (write_pending() && !pending_.empty()) {
            writing_ = true;
            asio::co_spawn(io_, write_input(), asio::detached);
          }
        } else if constexpr (std::is_same_v<C, command::Resize>) {
          if (stopping_) return;
          struct winsize ws = window_size(c.size);
          if (::ioctl(master_.get(), TIOCSWINSZ, &ws) != 0)
            events_.send(event::Error{tr("terminal.pty.resize_error", {{"error", os_error_text(errno)}})});
        } else if constexpr (std::is_same_v<C, command::Close>) {
          hang_up();
        }
        // The rest means nothing to a local shell; a reply end goes with the command.
      },
      command);
}

// Writes what the pty takes now; false when writing failed.
bool Run::write_pending() {
  while (!pending_.empty()) {
    ssize_t n = ::write(master_.get(), pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    events_.send(event::Error{tr("terminal.pty.write_error", {{"error", os_error_text(errno)}})});
    hang_up();
    return false;
  }
  return true;
}

// Output came: the folder is looked at now, or once kFolderCheckEvery has passed since the
// last look, so that a burst of output costs one look.
void Run::folder_check_due() {
  if (stopping_ || folder_timer_set_) return;
  folder_timer_set_ = true;
  const auto now = Clock::now();
  folder_timer_.expires_at(last_check_ ? std::max(now, *last_check_ + kFolderCheckEvery) : now);
  folder_timer_.async_wait([this](std::error_code ec) {
    folder_timer_set_ = false;
    if (!ec) check_folder();
  });
}

void Run::check_folder() {
  if (stopping_) return;
  if (!shared_->output_seen.exchange(false)) return;
  last_check_ = Clock::now();
  auto folder = process_folder(child_.pid);
  if (!folder || (last_folder_ && std::filesystem::path(*folder) == std::filesystem::path(*last_folder_))) return;
  last_folder_ = folder;
  events_.send(event::WorkingDirectory{*folder});
}

void Run::stop_reader() {
  if (!reader_.joinable()) return;
  std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  reader_.join();
}

// The waker stays attached to the channel for the whole run and is detached before the runtime
// goes, so that no sender's wake-up can reach a waker whose runtime is gone.
asio::awaitable<void> Run::take_commands() {
  for (;;) {
    waker_->reset();
    // Marked busy before a command is taken, so that typed input waits behind what the
    // command carries.
    direct_->set_busy(true);
    auto c = commands_.try_recv();
    if (c) {
      handle(*c);
      continue;
    }
    if (c.error() == base::RecvError::Closed) break;
    direct_->set_busy(writing_);
    co_await waker_->wait(std::nullopt);
  }
  // The terminal is gone.
  hang_up();
}

// Runs while input waits for room in the pty. Only meanwhile is the master watched: watched
// all the time, each chunk of the program's output would wake this thread as well.
asio::awaitable<void> Run::write_input() {
  std::error_code ec;
  const int copy = ::fcntl(master_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) ec = std::error_code(errno, std::generic_category());
  if (copy >= 0) {
    pty_.assign(copy, ec);
    if (ec) ::close(copy);
  }
  if (ec) {
    events_.send(event::Error{tr("terminal.pty.write_error", {{"error", os_error_text(ec.value())}})});
    hang_up();
  }
  while (!ec && !pending_.empty()) {
    co_await pty_.async_wait(asio::posix::stream_descriptor::wait_write, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !write_pending()) break;
  }
  std::error_code ignored;
  pty_.close(ignored);
  writing_ = false;
  direct_->set_busy(false);
}

asio::awaitable<void> Run::watch_exit(std::expected<void, TransportError>& result) {
  std::error_code ec;
  co_await exit_.async_wait(asio::posix::stream_descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
  direct_->close();
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(child_.pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  // All the output the shell wrote goes out before its exit report.
  stop_reader();
  std::error_code ignored;
  pty_.close(ignored);
  if (done < 0) {
    result = std::unexpected(TransportError{tr("terminal.pty.exit_status")});
  } else {
    master_.reset();
    if (!stopping_) events_.send(exit_report(status));
  }
  io_.stop();
}

std::expected<void, TransportError> Run::loop() {
  std::expected<void, TransportError> result;
  asio::co_spawn(io_, watch_exit(result), asio::detached);
  commands_.attach(waker_);
  asio::co_spawn(io_, take_commands(), asio::detached);
  io_.run();
  direct_->close();
  commands_.detach(waker_);
  return result;
}

}  // namespace

std::vector<std::string> local_shell_environment(char** base) {
  static constexpr std::string_view kDropped[] = {"ARGV0", "APPIMAGE",  "APPDIR",      "OWD",
                                                  "TERM",  "COLORTERM", "TERM_PROGRAM"};
  std::vector<std::string> env;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (auto d : kDropped) dropped = dropped || name == d;
    if (!dropped) env.emplace_back(entry);
  }
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("COLORTERM=truecolor");
  env.emplace_back("TERM_PROGRAM=Korvane");
  return env;
}

std::expected<void, TransportError> spawn_local_pty(const LocalShellLaunch& launch, TerminalSize size,
                                                    CommandReceiver commands, EventSender events,
                                                    std::shared_ptr<DirectInput> direct,
                                                    std::shared_ptr<InlineOutput> inline_output) {
  if (launch.kept_output) events.send(event::Restore{*launch.kept_output});
  Run run(launch, std::move(commands), events, std::move(direct), std::move(inline_output));
  if (auto started = run.start(size); !started) return started;
  return run.loop();
}

namespace {
class LocalShellRun : public TransportRun {
 public:
  explicit LocalShellRun(LocalShellLaunch launch) : launch_(std::move(launch)) {}
  std::expected<void, TransportError> run(TerminalSize size, CommandReceiver commands, EventSender events) override {
    if (latest_size_) size = latest_size_->get();
    return spawn_local_pty(launch_, size, std::move(commands), std::move(events), direct_, inline_output_);
  }
  void set_latest_size(std::shared_ptr<const Slot<TerminalSize>> size) override { latest_size_ = std::move(size); }
  std::shared_ptr<DirectInput> direct_input() override { return direct_; }
  void set_inline_output(std::shared_ptr<InlineOutput> inline_output) override {
    inline_output_ = std::move(inline_output);
  }

 private:
  LocalShellLaunch launch_;
  std::shared_ptr<DirectInput> direct_ = std::make_shared<DirectInput>();
  std::shared_ptr<InlineOutput> inline_output_;
  std::shared_ptr<const Slot<TerminalSize>> latest_size_;
};
}  // namespace

std::unique_ptr<TransportRun> LocalShellFactory::make_transport() {
  return std::make_unique<LocalShellRun>(launch_);
}

}  // namespace korvane::terminal
