#include "cli/cli_server.h"

#include <gtest/gtest.h>

#include "cli/testing/change_limit.h"
#include "cli/testing/idle_backend.h"
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/instance_id.h"
#include "base/watch.h"
#include "cli/frame.h"
#include "cli/hand_over.h"
#include "cli/instance_socket.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::cli {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A runtime folder of its own, so that no real instance is reached.
class InstanceSocket : public ::testing::Test {
 protected:
  testsupport::TempDir runtime_{"korvane-runtime"};
  testsupport::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  testsupport::TempDir data_{"korvane-data"};
  std::string socket_ = startup::instance_pipe_name(data_.path());
  fs::path lock_ = startup::instance_lock_path(data_.path());

  std::mutex mutex_;
  std::condition_variable changed_;
  int activations_ = 0;

  std::unique_ptr<CliServer> start_server() {
    auto server = CliServer::start(socket_, lock_, [this] {
      std::lock_guard lock(mutex_);
      ++activations_;
      changed_.notify_all();
    });
    EXPECT_TRUE(server) << server.error().message;
    return server ? std::move(*server) : nullptr;
  }

  bool wait_for_activations(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return activations_ >= count; });
  }
};

TEST_F(InstanceSocket, SecondStartHandsItsRequestOver) {
  EXPECT_FALSE(forward_to_running_instance(socket_, std::nullopt));  // nobody runs yet

  auto server = start_server();
  ASSERT_TRUE(server);
  struct stat st {};
  ASSERT_EQ(::stat(fs::path(socket_).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  startup::OpenLink link{"ssh://srv", "Build 7", std::nullopt};
  EXPECT_TRUE(forward_to_running_instance(socket_, link));
  EXPECT_TRUE(forward_to_running_instance(socket_, std::nullopt));
  ASSERT_TRUE(wait_for_activations(2));
  auto taken = server->take_launch_requests();
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 1u);
  EXPECT_EQ(taken->front(), link);

  // Another process for the same folder cannot serve it while this one does.
  auto second = CliServer::start(socket_, lock_, [] {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, SocketError::Kind::AddressInUse);
  EXPECT_TRUE(forward_to_running_instance(socket_, std::nullopt));  // the first still serves

  server.reset();
  EXPECT_FALSE(fs::exists(socket_));
  EXPECT_FALSE(forward_to_running_instance(socket_, std::nullopt));
  // Nothing of the ended instance is left: no lock in the data folder, none beside the socket.
  EXPECT_FALSE(fs::exists(lock_));
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(socket_).parent_path()), fs::directory_iterator()), 0);
}

// A connect that meets a full backlog waits for room, and goes through once the instance
// takes a connection off it.
TEST_F(InstanceSocket, AConnectWaitsForRoomInAFullBacklog) {
  ASSERT_TRUE(prepare_private_dir(fs::path(socket_).parent_path()));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);  // room for one connection not yet taken
  auto first = connect_instance_socket(socket_);
  ASSERT_TRUE(first) << first.error().message;
  {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_NE(::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(errno, EAGAIN) << "the backlog is full";
  }
  auto second = std::async(std::launch::async, [this] { return connect_instance_socket(socket_); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout) << "no room yet";
  UniqueFd taken(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(taken);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  auto connected = second.get();
  ASSERT_TRUE(connected) << connected.error().message;
  // What it writes reaches the instance, with no time limit left on the socket.
  UniqueFd served(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(served);
  timeval limit{1, 0};
  socklen_t size = sizeof limit;
  ASSERT_EQ(::getsockopt(connected->get(), SOL_SOCKET, SO_SNDTIMEO, &limit, &size), 0);
  EXPECT_EQ(limit.tv_sec, 0);
  EXPECT_EQ(limit.tv_usec, 0);
  ASSERT_EQ(::send(connected->get(), "x", 1, MSG_NOSIGNAL), 1);
  char byte = 0;
  EXPECT_EQ(::recv(served.get(), &byte, 1, 0), 1);
  EXPECT_EQ(byte, 'x');
  ::unlink(socket_.c_str());
}

TEST_F(InstanceSocket, OneInstancePerDataFolderWhereverItsSocketLives) {
  auto server = start_server();
  ASSERT_TRUE(server);
  EXPECT_TRUE(fs::is_regular_file(lock_));
  // A start without XDG_RUNTIME_DIR names its socket in another folder.
  testsupport::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::string elsewhere = startup::instance_pipe_name(data_.path());
  ASSERT_NE(elsewhere, socket_);
  auto second = CliServer::start(elsewhere, lock_, [] {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, SocketError::Kind::AddressInUse);
  // It finds the running instance through the lock and hands over.
  EXPECT_TRUE(connect_instance_of(data_.path()));
  EXPECT_EQ(claim_instance(data_.path(), startup::OpenLink{"ssh://srv", {}, {}}), InstanceClaim::HandedOver);
  EXPECT_TRUE(wait_for_activations(1));
  server.reset();
  EXPECT_FALSE(connect_instance_of(data_.path()));
}

// Starts at the same moment, each in a process of its own released by one barrier: the
// first to take the data folder's lock serves it, and every other hands its request over.
TEST_F(InstanceSocket, OfStartsAtTheSameMomentExactlyOneServes) {
  constexpr int kStarts = 5;
  int barrier[2], results[2], done[2];
  ASSERT_EQ(::pipe(barrier), 0);
  ASSERT_EQ(::pipe(results), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kStarts; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(barrier[1]);
      ::close(done[1]);
      char byte = 0;
      (void)!::read(barrier[0], &byte, 1);  // returns when the parent closes its end
      const InstanceClaim claim = claim_instance(data_.path(), std::nullopt);
      char mark = claim == InstanceClaim::Ours ? 'O' : claim == InstanceClaim::HandedOver ? 'H' : 'U';
      std::unique_ptr<CliServer> server;
      if (claim == InstanceClaim::Ours) {
        auto started = CliServer::start(socket_, lock_, [] {});
        if (!started) mark = 'F';
        server = started ? std::move(*started) : nullptr;
      }
      (void)!::write(results[1], &mark, 1);
      if (server) (void)!::read(done[0], &byte, 1);  // serves until the parent is done
      server.reset();
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(barrier[0]);
  ::close(barrier[1]);  // all go at once
  ::close(done[0]);
  std::string marks;
  for (int i = 0; i < kStarts; ++i) {
    pollfd p{results[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "got only " << marks;
    char mark = 0;
    ASSERT_EQ(::read(results[0], &mark, 1), 1);
    marks += mark;
  }
  ::close(done[1]);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  ::close(results[0]);
  ::close(results[1]);
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, "HHHHO");
}

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::size_t pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(InstanceSocket, SlowClientsCostTheirBytesAndEndAtTheDeadline) {
  auto server = start_server();
  ASSERT_TRUE(server);
  const std::size_t before = resident_bytes();
  // Each announces the largest request and then sends one byte now and then.
  std::vector<UniqueFd> slow;
  for (int i = 0; i < 200; ++i) {
    auto fd = connect_instance_socket(socket_);
    ASSERT_TRUE(fd) << i << ": " << fd.error().message;
    const std::string header = frame_header(FrameKind::Json, static_cast<std::uint32_t>(kMaxFramePayload));
    ASSERT_EQ(::send(fd->get(), header.data(), header.size(), MSG_NOSIGNAL), 5);
    slow.push_back(std::move(*fd));
  }
  const auto started = std::chrono::steady_clock::now();
  // Still served: a request among them is answered at once.
  EXPECT_TRUE(forward_to_running_instance(socket_, std::nullopt));
  EXPECT_TRUE(wait_for_activations(1));
  std::this_thread::sleep_for(300ms);  // a while in which buffers for the announced sizes would show
  EXPECT_LT(resident_bytes() - std::min(before, resident_bytes()), 64u * 1024 * 1024);

  // Trickling does not keep a connection: the whole request has one deadline.
  bool all_closed = true;
  for (auto& fd : slow) {
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - started < 15s) {
      (void)::send(fd.get(), "{", 1, MSG_NOSIGNAL);
      pollfd p{fd.get(), POLLIN, 0};
      if (::poll(&p, 1, 500) > 0) {
        char byte;
        closed = ::recv(fd.get(), &byte, 1, MSG_DONTWAIT) <= 0;
      }
    }
    all_closed = all_closed && closed;
  }
  EXPECT_TRUE(all_closed);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 4s);
  EXPECT_LT(waited, 12s);
}

TEST_F(InstanceSocket, SocketLeftByACrashDoesNotBlockTheNextStart) {
  ASSERT_TRUE(prepare_private_dir(fs::path(socket_).parent_path()));
  {
    // Bound and never unlinked, as after a crash: connecting is refused.
    UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(fs::exists(socket_));
  EXPECT_FALSE(forward_to_running_instance(socket_, std::nullopt));

  auto server = start_server();
  ASSERT_TRUE(server);
  EXPECT_TRUE(forward_to_running_instance(socket_, std::nullopt));
  EXPECT_TRUE(wait_for_activations(1));
}

TEST_F(InstanceSocket, FolderThatIsNotPrivateIsNotTrusted) {
  auto server = start_server();
  ASSERT_TRUE(server);
  const fs::path dir = fs::path(socket_).parent_path();

  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_FALSE(forward_to_running_instance(socket_, std::nullopt));
  // The server side closes its own folder again.
  ASSERT_TRUE(prepare_private_dir(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder reached through a symbolic link is not the private folder itself.
  const fs::path link = runtime_.path() / "elsewhere";
  fs::create_directory_symlink(dir, link);
  EXPECT_FALSE(forward_to_running_instance((link / fs::path(socket_).filename()).string(), std::nullopt));
  EXPECT_EQ(activations_, 0);
}

TEST_F(InstanceSocket, AnotherUserCannotReachTheSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Only the socket's own folder keeps others out here.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0755), 0);
  auto server = start_server();
  ASSERT_TRUE(server);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const bool raw = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const bool checked = connect_instance_socket(socket_).has_value();
    ::_exit(raw || checked ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(activations_, 0);
}

TEST_F(InstanceSocket, SilentInstanceIsReportedAfterTwoSeconds) {
  ASSERT_TRUE(prepare_private_dir(fs::path(socket_).parent_path()));
  auto listener = InstanceListener::listen(socket_, lock_);
  ASSERT_TRUE(listener);
  std::promise<void> done;
  std::thread silent([&, ended = done.get_future()] {
    // Takes the connection and never answers.
    UniqueFd held(::accept(listener->fd(), nullptr, nullptr));
    ended.wait();
  });
  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(forward_to_running_instance(socket_, startup::OpenLink{"ssh://srv", {}, {}}));
  const auto waited = std::chrono::steady_clock::now() - started;
  const std::string err = ::testing::internal::GetCapturedStderr();
  done.set_value();
  silent.join();
  EXPECT_GE(waited, 1900ms);
  EXPECT_NE(err.find("korvane: the running instance did not answer"), std::string::npos) << err;
}

TEST_F(InstanceSocket, ConnectionsThatSendNothingCostOnlyThemselves) {
  auto server = start_server();
  ASSERT_TRUE(server);
  auto idle = connect_instance_socket(socket_);  // connects and never sends
  ASSERT_TRUE(idle);
  auto output_first = connect_instance_socket(socket_);
  ASSERT_TRUE(output_first);
  ASSERT_TRUE(write_cli_data_frame(output_first->get(), 0, "x"));
  FrameReader reader(output_first->get());
  auto reply = reader.read_frame();  // closed without a reply
  ASSERT_TRUE(reply);
  EXPECT_FALSE(*reply);

  EXPECT_TRUE(forward_to_running_instance(socket_, std::nullopt));
  EXPECT_TRUE(wait_for_activations(1));
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

using NoSecrets = IdleBackend;

// Whether the server thread answers or a request thread does, each connection gets its
// one reply, also while many wait on request threads.
TEST_F(InstanceSocket, EveryAdmittedRequestIsAnsweredOnWhicheverThread) {
  auto server = start_server();
  ASSERT_TRUE(server);
  server->set_backend(std::make_shared<NoSecrets>());
  server->set_serving(true);
  const std::string requests[] = {
      R"({"version":2,"request":{"type":"list"}})",
      R"({"version":2,"request":{"type":"exec","host":"h","command":"true"}})",
      R"({"version":2,"request":{"type":"show_host","host":"h"}})",
  };
  std::vector<UniqueFd> connections;
  for (int round = 0; round < 20; ++round) {
    for (const auto& request : requests) {
      auto connection = connect_instance_socket(socket_);
      ASSERT_TRUE(connection);
      ASSERT_TRUE(write_cli_json_frame(connection->get(), request));
      connections.push_back(std::move(*connection));
    }
  }
  for (auto& connection : connections) {
    FrameReader reader(connection.get());
    auto reply = reader.read_frame();
    ASSERT_TRUE(reply && *reply);
    const std::string_view json(reinterpret_cast<const char*>((*reply)->payload.data()), (*reply)->payload.size());
    EXPECT_TRUE(json.starts_with(R"({"type":"hosts")") ||
                json.find(R"("code":"host_not_found")") != std::string_view::npos)
        << json;
    // The reply is the last frame: the connection closes after it.
    auto after = reader.read_frame();
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
  }
}

// Serves, with one host to run commands on: "web", whose id is "h1".
void serve_one_host(CliServer& server) {
  server.set_serving(true);
  hosts::HostData data = hosts::empty_hosts_data();
  hosts::Host host;
  host.id = 1;
  host.public_id = "h1";
  host.name = "web";
  host.address = "127.0.0.1";
  data.hosts.push_back(host);
  server.set_lists(build_cli_host_list(data), build_cli_credential_list(data));
}

// A remote command that writes to both streams, one chunk larger than a frame holds.
struct ChattyCommand final : IdleBackend {
  std::expected<std::int32_t, CliError> run_cli_exec(const CliHostEntry& entry, const std::string& command,
                                                     CliOutput& out) override {
    if (!out.write(0, entry.host.name) || !out.write(1, command)) return std::unexpected(CliError{});
    if (!out.write(0, std::string(kMaxFramePayload + 1, 'z'))) return std::unexpected(CliError{});
    return 7;
  }
};

TEST_F(InstanceSocket, ACommandsOutputStreamsInFramesBeforeItsExit) {
  auto server = start_server();
  ASSERT_TRUE(server);
  server->set_backend(std::make_shared<ChattyCommand>());
  serve_one_host(*server);

  auto connection = connect_instance_socket(socket_);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(write_cli_json_frame(connection->get(),
                                   R"({"version":2,"request":{"type":"exec","host":" h1 ","command":"id"}})"));
  FrameReader reader(connection->get());
  std::vector<std::pair<FrameKind, std::size_t>> frames;
  std::string first_out, first_err, last;
  for (;;) {
    auto frame = reader.read_frame();
    ASSERT_TRUE(frame && *frame);
    const std::string_view payload(reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size());
    frames.emplace_back((*frame)->kind, payload.size());
    if (frames.size() == 1) first_out = payload;
    if (frames.size() == 2) first_err = payload;
    if ((*frame)->kind == FrameKind::Json) {
      last = payload;
      break;
    }
  }
  EXPECT_EQ(first_out, "web");
  EXPECT_EQ(first_err, "id");
  // The large chunk goes as a full frame and the byte left over.
  const std::vector<std::pair<FrameKind, std::size_t>> want{{FrameKind::Stdout, 3},
                                                            {FrameKind::Stderr, 2},
                                                            {FrameKind::Stdout, kMaxFramePayload},
                                                            {FrameKind::Stdout, 1},
                                                            {FrameKind::Json, last.size()}};
  EXPECT_EQ(frames, want);
  EXPECT_EQ(last, R"({"type":"exit","code":7})");
}

TEST_F(InstanceSocket, ARequestPastTheLargestFrameGetsNoReply) {
  auto server = start_server();
  ASSERT_TRUE(server);
  auto connection = connect_instance_socket(socket_);
  ASSERT_TRUE(connection);
  const std::string header = frame_header(FrameKind::Json, static_cast<std::uint32_t>(kMaxFramePayload + 1));
  ASSERT_EQ(::write(connection->get(), header.data(), header.size()), static_cast<ssize_t>(header.size()));
  FrameReader reader(connection->get());
  auto reply = reader.read_frame();
  // Closed at the header: nothing of a reply, and no 16 MiB waited for.
  EXPECT_TRUE(!reply || !*reply);
}

// One delete_host request on a connection of its own; the reply read on its own thread.
class ChangeRequest {
 public:
  explicit ChangeRequest(const std::string& socket) {
    auto connection = connect_instance_socket(socket);
    EXPECT_TRUE(connection);
    if (!connection) return;
    fd_ = std::move(*connection);
    EXPECT_TRUE(write_cli_json_frame(fd_.get(), R"({"version":2,"request":{"type":"delete_host","host":"h"}})"));
    reader_ = std::thread([this] {
      FrameReader reader(fd_.get());
      auto frame = reader.read_frame();
      if (frame && *frame)
        reply_.assign(reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size());
    });
  }
  ~ChangeRequest() {
    if (reader_.joinable()) reader_.join();
  }
  const std::string& reply() {
    if (reader_.joinable()) reader_.join();
    return reply_;
  }

 private:
  UniqueFd fd_;
  std::thread reader_;
  std::string reply_;
};

TEST_F(InstanceSocket, AChangeIsMadeByWhoeverTakesItInTimeOrNotAtAll) {
  auto server = start_server();
  ASSERT_TRUE(server);
  server->set_backend(std::make_shared<NoSecrets>());
  server->set_serving(true);
  testing::set_change_limit(*server, 300ms);
  std::atomic<int> wakes = 0;
  server->set_change_waker([&] { ++wakes; });

  // Nobody takes it: refused once the limit passes, and gone from the queue.
  {
    ChangeRequest late(socket_);
    EXPECT_NE(late.reply().find(R"("code":"connect_failed")"), std::string::npos) << late.reply();
    EXPECT_FALSE(server->take_pending_change());
  }
  EXPECT_GE(wakes.load(), 1);

  // Taken in time: answered with what the taker says, however long it takes.
  {
    ChangeRequest taken(socket_);
    std::optional<PendingChange> pending;
    ASSERT_TRUE(testsupport::wait_until([&] { return (pending = server->take_pending_change()).has_value(); }, 5s));
    EXPECT_EQ(std::get<change::DeleteHost>(pending->change).host, "h");
    std::this_thread::sleep_for(500ms);  // past the limit: the time is the point
    pending->reply.send(R"({"type":"error","code":"save_failed","message":"m"})");
    EXPECT_EQ(taken.reply(), R"({"type":"error","code":"save_failed","message":"m"})");
  }

  // Turned off while it waits: refused as off.
  testing::set_change_limit(*server, std::chrono::seconds(30));
  {
    // Read before the request is sent: the server may wake the taker before the next line.
    const int before = wakes.load();
    ChangeRequest waiting(socket_);
    ASSERT_TRUE(testsupport::wait_until([&] { return wakes.load() > before; }, 5s));
    server->set_serving(false);
    EXPECT_NE(waiting.reply().find(R"("code":"not_enabled")"), std::string::npos) << waiting.reply();
  }

  // The server goes while it waits: the app closed before it got to the change.
  server->set_serving(true);
  {
    // Read before the request is sent: the server may wake the taker before the next line.
    const int before = wakes.load();
    ChangeRequest waiting(socket_);
    ASSERT_TRUE(testsupport::wait_until([&] { return wakes.load() > before; }, 5s));
    server.reset();
    EXPECT_NE(waiting.reply().find(R"("code":"connect_failed")"), std::string::npos) << waiting.reply();
  }
}

// A remote command that only the server's end can free: one writing to a client that reads
// nothing, or a quiet one (a command that runs long without a byte of output).
struct StalledCommand final : IdleBackend {
  explicit StalledCommand(bool writes_nothing) : quiet(writes_nothing) {}
  std::expected<std::int32_t, CliError> run_cli_exec(const CliHostEntry&, const std::string&, CliOutput& out) override {
    started = true;
    if (quiet) {
      wait_for_stop(out.stop());
    } else {
      const std::string chunk(64 * 1024, 'x');
      while (out.write(0, chunk)) {}
    }
    ended = true;
    return 0;
  }
  static void wait_for_stop(const std::shared_ptr<base::CancelSender>& stop) {
    if (!stop) return;
    std::promise<void> set;
    auto is_set = set.get_future();
    // A waker may fire more than once; a promise is set only once.
    std::atomic<bool> fired{false};
    auto waker = std::make_shared<base::Waker>([&set, &fired] {
      if (!fired.exchange(true)) set.set_value();
    });
    auto seen = stop->subscribe();
    seen.attach(waker);
    if (!stop->get()) (void)is_set.wait_for(60s);
    seen.detach(waker);
  }
  const bool quiet;
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
};

// Whatever a connection is stalled on when the server's owner lets it go, its work stops
// and its threads end: the client sees its connection close and no thread of the server is
// left to run on into the process's end.
TEST_F(InstanceSocket, ItsEndStopsStalledRequestsAndEndsTheirThreads) {
  enum class Stall { HalfARequest, ClientReadsNothing, QuietCommand };
  for (const Stall stall : {Stall::HalfARequest, Stall::ClientReadsNothing, Stall::QuietCommand}) {
    SCOPED_TRACE(static_cast<int>(stall));
    auto server = start_server();
    ASSERT_TRUE(server);
    auto backend = std::make_shared<StalledCommand>(stall == Stall::QuietCommand);
    server->set_backend(backend);
    serve_one_host(*server);

    auto connection = connect_instance_socket(socket_);
    ASSERT_TRUE(connection);
    const std::string request = R"({"version":2,"request":{"type":"exec","host":"h1","command":"sleep 600"}})";
    if (stall == Stall::HalfARequest) {
      const std::string frame = frame_header(FrameKind::Json, static_cast<std::uint32_t>(request.size())) + request;
      const std::size_t half = frame.size() / 2;
      ASSERT_EQ(::send(connection->get(), frame.data(), half, MSG_NOSIGNAL), static_cast<ssize_t>(half));
      // Parked in its poll with the half request read.
      ASSERT_TRUE(testsupport::wait_until([] {
        const pid_t serving = testsupport::thread_named("korvane-cli");
        return serving != 0 && testsupport::thread_sleeps(serving);
      }));
    } else {
      ASSERT_TRUE(write_cli_json_frame(connection->get(), request));
      ASSERT_TRUE(testsupport::wait_until([&] { return backend->started.load(); }));
      // Parked in its write to the full socket, or in its quiet wait.
      ASSERT_TRUE(testsupport::wait_until([] {
        const pid_t request_thread = testsupport::thread_named("korvane-cli-request");
        return request_thread != 0 && testsupport::thread_sleeps(request_thread);
      }));
    }

    server.reset();
    if (stall != Stall::HalfARequest) {
      EXPECT_TRUE(testsupport::wait_until([&] { return backend->ended.load(); }));
    }
    EXPECT_TRUE(testsupport::wait_until([] {
      return testsupport::thread_named("korvane-cli-request") == 0 && testsupport::thread_named("korvane-cli") == 0;
    }));
    // What was written before is read to the end, where the connection is closed.
    bool closed = false;
    char buffer[64 * 1024];
    for (pollfd p{connection->get(), POLLIN, 0}; !closed && ::poll(&p, 1, 20'000) > 0;)
      closed = ::recv(connection->get(), buffer, sizeof buffer, 0) <= 0;
    EXPECT_TRUE(closed);
  }
}
}  // namespace
}  // namespace korvane::cli
