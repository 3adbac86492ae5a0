// Channels against a real OpenSSH server: flow control, end of file both ways,
// exit reports, requests, races and several channels on one session.

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "ssh/channel/channel.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/session.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/prompt.h"
#include "testsupport/ports.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh {
namespace {

using namespace std::chrono_literals;

// ASSERT for coroutine bodies: reports the failure and ends the body.
#define CO_ASSERT(cond, ...)                                \
  do {                                                      \
    if (!(cond)) {                                          \
      ADD_FAILURE() << "failed: " #cond " " << __VA_ARGS__; \
      co_return;                                            \
    }                                                       \
  } while (0)
using testing::PeerWorld;
using testing::plan_for;

testsupport::SshdServer& server() {
  static testsupport::SshdServer s;
  return s;
}

// Connects and runs `body` on the connection's runtime; every step of the body is
// bounded so that a hang fails the test instead of stalling it.
void with_session(std::function<asio::awaitable<void>(ConnectionTask&, std::shared_ptr<SshSession>)> body) {
  PeerWorld world;
  world.trust(server());
  asio::io_context io;
  auto [tx, rx] = base::make_cancel_signal();
  ConnectionTask task(io.get_executor(), new_client_handler({}, rx));
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto connected = co_await connect_ssh(task, world.request, plan_for(server(), AuthKind::Key));
        EXPECT_TRUE(connected) << connected.error().full_text() << server().log();
        if (connected) co_await body(task, std::move(connected->session));
        finished = true;
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(finished);
}

struct Collected {
  std::string out, err;
};

// Reads both streams until they end.
asio::awaitable<Result<Collected>> read_all(ConnectionTask& task, Channel& channel) {
  Collected c;
  char buffer[4096];
  for (;;) {
    auto got = co_await channel.read(task, buffer);
    if (!got) co_return std::unexpected(got.error());
    if (got->size == 0) co_return c;
    (got->stream == ChannelStream::Output ? c.out : c.err).append(buffer, got->size);
  }
}

template <class T>
asio::awaitable<Result<T>> limited(ConnectionTask& task, asio::awaitable<Result<T>> step) {
  co_return co_await task.run_time_limited(20s, std::move(step));
}

// A session channel running `text`.
asio::awaitable<Result<Channel>> command(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                         const std::string& text) {
  auto channel = co_await limited(task, Channel::open_session(task, std::move(session)));
  if (!channel) co_return channel;
  auto started = co_await limited(task, channel->exec(task, text));
  if (!started) co_return std::unexpected(started.error());
  co_return channel;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

TEST(Channel, LargeWriteWaitsForTheWindowAndArrivesWhole) {
  // Far more than the server's channel window (2 MiB), so the write has to wait
  // for the command, which reads nothing for its first second.
  std::string data(8 << 20, '\0');
  std::mt19937 random(7);
  for (auto& c : data) c = static_cast<char>(random());
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await command(task, session, "sleep 1; sha256sum");
    CO_ASSERT(channel, channel.error().full_text());
    const auto start = std::chrono::steady_clock::now();
    auto written = co_await limited(task, channel->write(task, data));
    CO_ASSERT(written, written.error().full_text());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms) << "the write waited for the command to read";
    CO_ASSERT(co_await limited(task, channel->send_eof(task)), "");
    auto got = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(got, got.error().full_text());
    EXPECT_EQ(got->out, sha256_hex(data) + "  -\n");
    CO_ASSERT(co_await limited(task, channel->wait_closed(task)), "");
    EXPECT_EQ(channel->exit(), std::optional<CommandOutcome>(ExitStatus{0}));
  });
}

TEST(Channel, WritesAroundEveryCutArriveWholeAndInOrderWithNothingHeldBack) {
  // A write reaches the library in pieces of 256 KiB, which it cuts into packets
  // of the server's largest (32,758 bytes of data), with the socket corked for
  // the call: sizes on both sides of those cuts, one after another. After each
  // write the socket is uncorked, and a lone small write has left the socket.
  std::string data;
  std::mt19937 random(11);
  std::vector<std::size_t> sizes = {1, 29, 32797, 65536, 3 * 262144 + 7};
  for (std::size_t cut : {32758, 2 * 32758, 262144})  // a packet's data, two of them, a piece
    for (std::size_t size = cut - 3; size <= cut + 3; ++size) sizes.push_back(size);
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await command(task, session, "sha256sum");
    CO_ASSERT(channel, channel.error().full_text());
    const int fd = session->descriptor().native_handle();
    for (std::size_t size : sizes) {
      std::string piece(size, '\0');
      for (auto& c : piece) c = static_cast<char>(random());
      auto written = co_await limited(task, channel->write(task, piece));
      CO_ASSERT(written, size << ": " << written.error().full_text());
      data += piece;
      int corked = -1;
      socklen_t len = sizeof corked;
      EXPECT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_CORK, &corked, &len), 0);
      EXPECT_EQ(corked, 0) << "corked after a write of " << size;
      if (size == 1) {  // the connection is idle: nothing may wait in the socket
        int unsent = -1;
        EXPECT_EQ(::ioctl(fd, SIOCOUTQNSD, &unsent), 0);
        EXPECT_EQ(unsent, 0) << "a lone byte waited in the socket";
      }
    }
    CO_ASSERT(co_await limited(task, channel->send_eof(task)), "");
    auto got = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(got, got.error().full_text());
    EXPECT_EQ(got->out, sha256_hex(data) + "  -\n");
  });
}

TEST(Channel, AWriteReportsDoneWithoutTakingInWhatThePeerSent) {
  // Output that nobody reads yet waits in the socket; a small write then returns
  // having taken in a few KiB of it at most, so that what waits for the write (a
  // download's next requests) is not held up behind everything that came.
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await command(task, session, "head -c 1000000 /dev/zero; cat >/dev/null");
    CO_ASSERT(channel, channel.error().full_text());
    const int fd = session->descriptor().native_handle();
    auto unread = [fd] {
      int n = -1;
      return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
    };
    // Until the server has sent what our window lets it: the same count twice.
    int before = 0;
    for (int look = 0, last = -1; look < 2000; ++look) {
      before = unread();
      if (before >= 32 * 1024 && before == last) break;
      last = before;
      asio::steady_timer timer(task.executor(), 10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    CO_ASSERT(before >= 32 * 1024, "only " << before << " bytes arrived");
    auto written = co_await limited(task, channel->write(task, "x\n"));
    CO_ASSERT(written, written.error().full_text());
    EXPECT_GE(unread(), before - 16 * 1024) << "the write took in what the peer sent";
  });
}

TEST(Channel, EveryReadRoomGetsBothStreamsWholeAndInOrder) {
  // Far more than the library's own receive window, on both streams at once; the
  // large rooms widen the window, and a pause lets the server fill it meanwhile.
  testsupport::TempDir dir{"korvane-channel"};
  auto random_bytes = [](std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  const std::string out = random_bytes((20 << 20) + 13, 1), err = random_bytes((3 << 20) + 5, 2);
  dir.write("out", out);
  dir.write("err", err);
  const std::string run =
      "cat " + (dir.path() / "err").string() + " >&2 & cat " + (dir.path() / "out").string() + "; wait";
  for (std::size_t room : {std::size_t{4096}, std::size_t{2} << 20, (std::size_t{4} << 20) + 3}) {
    SCOPED_TRACE(room);
    with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
      auto channel = co_await command(task, session, run);
      CO_ASSERT(channel, channel.error().full_text());
      std::vector<char> buffer(room);
      Collected got;
      bool paused = false;
      for (;;) {
        auto read = co_await limited(task, channel->read(task, buffer));
        CO_ASSERT(read, read.error().full_text());
        if (read->size == 0) break;
        (read->stream == ChannelStream::Output ? got.out : got.err).append(buffer.data(), read->size);
        if (!paused && got.out.size() > out.size() / 3) {
          paused = true;
          asio::steady_timer timer(task.executor(), 300ms);
          co_await timer.async_wait(asio::use_awaitable);
        }
      }
      EXPECT_EQ(got.out.size(), out.size());
      EXPECT_EQ(got.err.size(), err.size());
      EXPECT_TRUE(got.out == out) << "standard output differs";
      EXPECT_TRUE(got.err == err) << "standard error differs";
    });
  }
}

TEST(Channel, EndOfFileBothWaysThenTheExitReport) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await command(task, session, "cat; echo gone >&2; exit 3");
    CO_ASSERT(channel, channel.error().full_text());
    CO_ASSERT(co_await limited(task, channel->write(task, "hello")), "");
    CO_ASSERT(co_await limited(task, channel->send_eof(task)), "");
    auto after_eof = co_await limited(task, channel->write(task, "more"));
    CO_ASSERT(!(after_eof), "");
    EXPECT_EQ(after_eof.error().get<ChannelError>()->kind, ChannelError::Kind::Closed);
    auto got = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(got, got.error().full_text());
    EXPECT_EQ(got->out, "hello");
    EXPECT_EQ(got->err, "gone\n");
    EXPECT_TRUE(channel->peer_eof());
    CO_ASSERT(co_await limited(task, channel->wait_closed(task)), "");
    EXPECT_TRUE(channel->peer_closed());
    EXPECT_EQ(channel->exit(), std::optional<CommandOutcome>(ExitStatus{3}));
    // Reading after the end keeps saying so.
    char buffer[16];
    auto again = co_await channel->read(task, buffer);
    CO_ASSERT(again, "");
    EXPECT_EQ(again->size, 0u);
  });
}

TEST(Channel, AReadLosesARaceAndTheChannelStillWorks) {
  using namespace asio::experimental::awaitable_operators;
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await command(task, session, "read line; echo \"got $line\"");
    CO_ASSERT(channel, channel.error().full_text());
    char buffer[64];
    asio::steady_timer timer(task.executor(), 100ms);
    auto raced = co_await (channel->read(task, buffer) || timer.async_wait(asio::use_awaitable));
    CO_ASSERT(raced.index() == 1u, "the timer wins while the command waits for input");
    CO_ASSERT(co_await limited(task, channel->write(task, "x\n")), "");
    auto got = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(got, "");
    EXPECT_EQ(got->out, "got x\n");
  });
}

TEST(Channel, ChannelsSharingASessionAllSeeTheirData) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"echo a1; sleep 0.3; echo a2", "a1\na2\n"},
        {"sleep 0.1; echo b1; sleep 0.4; echo b2", "b1\nb2\n"},
        {"sleep 0.2; head -c 300000 /dev/zero | tr '\\0' c; echo", std::string(300000, 'c') + "\n"},
    };
    std::vector<Channel> channels;
    for (const auto& [text, expected] : commands) {
      auto channel = co_await command(task, session, text);
      CO_ASSERT(channel, channel.error().full_text());
      channels.push_back(std::move(*channel));
    }
    std::size_t done = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      asio::co_spawn(
          task.executor(),
          [&, i]() -> asio::awaitable<void> {
            ConnectionTask own(task.executor(), task.prompter_ptr());
            auto got = co_await limited(own, read_all(own, channels[i]));
            EXPECT_TRUE(got) << i << " " << got.error().full_text();
            if (got) {
              EXPECT_EQ(got->out.size(), commands[i].second.size()) << i;
              EXPECT_TRUE(got->out == commands[i].second) << i;
            }
            ++done;
          },
          asio::detached);
    }
    asio::steady_timer timer(task.executor());
    for (int i = 0; i < 2000 && done < channels.size(); ++i) {
      timer.expires_after(10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    EXPECT_EQ(done, channels.size());
  });
}

// The answers a channel waits for (its open confirmation, its request's reply, its
// data) may be taken off the socket by another channel's call while the waiter is
// parked; the socket then stays quiet, and only the session's note of handled
// packets wakes the waiter.
TEST(Channel, AnswersTakenInByAnotherChannelStillWakeTheirWaiter) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto idle = co_await command(task, session, "sleep 30");
    CO_ASSERT(idle, idle.error().full_text());
    bool finished = false;
    asio::co_spawn(
        task.executor(),
        [&]() -> asio::awaitable<void> {
          ConnectionTask own(task.executor(), task.prompter_ptr());
          auto channel = co_await command(own, session, "echo hi");
          EXPECT_TRUE(channel) << channel.error().full_text();
          if (channel) {
            auto got = co_await limited(own, read_all(own, *channel));
            EXPECT_TRUE(got && got->out == "hi\n");
          }
          finished = true;
        },
        asio::detached);
    // Steal: hold the thread while the answers arrive, then let the idle channel's
    // call handle them before the runtime looks at the socket again.
    asio::steady_timer timer(task.executor());
    char buffer[64];
    for (int i = 0; i < 100 && !finished; ++i) {
      // Let the other coroutine send its request and park in its wait, then hold the
      // runtime's thread (no event could be waited on here without the runtime) while the
      // server's answers come in.
      for (int turn = 0; turn < 4; ++turn) co_await asio::post(task.executor(), asio::use_awaitable);
      std::this_thread::sleep_for(30ms);
      CO_ASSERT(idle->try_read(buffer), "");
    }
    EXPECT_TRUE(finished) << "the second channel's waits were never woken";
    for (int i = 0; i < 500 && !finished; ++i) {
      timer.expires_after(10ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
  });
}

TEST(Channel, RequestsAndTheirRefusals) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    const std::vector<std::pair<std::string, bool>> cases = {{"sftp", true}, {"korvane-nothing", false}};
    for (const auto& [name, accepted] : cases) {
      SCOPED_TRACE(name);
      auto channel = co_await limited(task, Channel::open_session(task, session));
      CO_ASSERT(channel, "");
      auto answer = co_await limited(task, channel->subsystem(task, name));
      EXPECT_EQ(answer.has_value(), accepted);
      if (!answer) {
        EXPECT_EQ(answer.error().text(), "the server refused the \"subsystem\" request");
      }
    }
  });
}

// Takes in the server's next packet (its open of a channel for the connection that came
// to its port), then waits for the server to end that connection.
asio::awaitable<Result<bool>> until_closed(ConnectionTask& task, SshSession& session, int client) {
  auto packets = session.handled_since();
  while (!packets.ready()) {
    if (co_await session.wait_io(task) != ConnectionTask::Wake::Ready) co_return std::unexpected(task.timed_out());
    session.handle_incoming();
  }
  asio::posix::stream_descriptor far(task.executor(), ::dup(client));
  for (;;) {
    char byte = 0;
    const ssize_t n = ::recv(client, &byte, 1, MSG_DONTWAIT);
    if (n >= 0) co_return n == 0;
    if (co_await task.wait_fd(far, false) != ConnectionTask::Wake::Ready) co_return std::unexpected(task.timed_out());
  }
}

// A channel that the server opens on a connection with no remote forward (a terminal,
// SFTP, a command) is refused at once, so the server drops the connection that came to
// its port instead of holding it while the open waits unanswered in the library's queue.
TEST(Channel, AChannelTheServerOpensUnaskedIsRefused) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    // The listener is asked for behind the session's back, so that the server opens a
    // channel this connection never wanted.
    ssh_session raw = session->raw();
    int bound = 0;
    auto listening = co_await limited(task, session->call(task, SSH_AGAIN, [raw, &bound] {
      return ssh_channel_listen_forward(raw, "127.0.0.1", 0, &bound);
    }));
    CO_ASSERT(listening && *listening == SSH_OK && bound > 0, "no listener");
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(bound));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CO_ASSERT(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0, "no connection");
    auto closed = co_await task.run_time_limited(5s, until_closed(task, *session, client));
    ::close(client);
    EXPECT_TRUE(closed && *closed) << (closed ? "data came" : closed.error().full_text());
  });
}

TEST(Channel, TerminalSizeAndItsChange) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await limited(task, Channel::open_session(task, session));
    CO_ASSERT(channel, "");
    CO_ASSERT(co_await limited(task, channel->request_pty(task, "xterm-256color", 80, 24)), "");
    CO_ASSERT(co_await limited(task, channel->shell(task)), "");
    std::string seen;
    char buffer[4096];
    CO_ASSERT(co_await limited(task, channel->write(task, "stty size; echo \"T=$TERM\"\n")), "");
    while (seen.find("T=xterm-256color") == std::string::npos) {
      auto got = co_await limited(task, channel->read(task, buffer));
      CO_ASSERT(got && got->size > 0, seen);
      seen.append(buffer, got->size);
    }
    EXPECT_NE(seen.find("24 80"), std::string::npos) << seen;
    CO_ASSERT(channel->try_change_window(100, 30), "");  // as the terminal's loop asks, sent with the next write
    CO_ASSERT(co_await limited(task, channel->write(task, "stty size; exit 5\n")), "");
    auto rest = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(rest, "");
    EXPECT_NE(rest->out.find("30 100"), std::string::npos) << rest->out;
    CO_ASSERT(co_await limited(task, channel->wait_closed(task)), "");
    EXPECT_EQ(channel->exit(), std::optional<CommandOutcome>(ExitStatus{5}));
  });
}

// Accepts one connection on loopback, answers "pong" to what it reads and closes.
class PongServer {
 public:
  PongServer() {
    fd_ = testsupport::listen_on_loopback(port_, 1);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[256];
      while (::read(c, buffer, sizeof buffer) > 0) {}
      (void)!::write(c, "pong", 4);
      ::close(c);
    });
  }
  ~PongServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A "direct-tcpip" channel as the forwards open one: made, then opened.
asio::awaitable<Result<Channel>> open_forward(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                              const std::string& host, std::uint16_t port) {
  auto created = Channel::create(std::move(session));
  if (!created) co_return std::unexpected(created.error());
  Channel channel = std::move(*created);
  auto opened = co_await channel.forward_to(task, host, port, "127.0.0.1", 0);
  if (!opened) co_return std::unexpected(opened.error());
  co_return channel;
}

TEST(Channel, ForwardingChannelCarriesBytesAndItsRefusalIsAnOpenFailure) {
  PongServer pong;
  const std::uint16_t closed = [] {
    PongServer gone;
    return gone.port();
  }();
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto channel = co_await limited(task, open_forward(task, session, "127.0.0.1", pong.port()));
    CO_ASSERT(channel, channel.error().full_text() << server().log());
    CO_ASSERT(co_await limited(task, channel->write(task, "ping")), "");
    CO_ASSERT(co_await limited(task, channel->send_eof(task)), "");
    auto got = co_await limited(task, read_all(task, *channel));
    CO_ASSERT(got, "");
    EXPECT_EQ(got->out, "pong");

    auto refused = co_await limited(task, open_forward(task, session, "127.0.0.1", closed));
    CO_ASSERT(!(refused), "");
    CO_ASSERT(refused.error().get<ChannelError>() != nullptr, refused.error().full_text());
    EXPECT_EQ(refused.error().get<ChannelError>()->kind, ChannelError::Kind::OpenFailed);
    EXPECT_EQ(open_refusal_reason(refused.error()), 2u) << "connect failed, as the server said";
  });
}

// The non-blocking forms, driven as a loop of its own drives them: retried after a
// short pause until they give an answer, the whole run bounded.
template <class F>
asio::awaitable<decltype(std::declval<F>()())> until_answered(F attempt) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int tries = 0;; ++tries) {
    auto got = attempt();
    if (!got || *got || tries == 20000) co_return got;
    pause.expires_after(1ms);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

TEST(Channel, NonBlockingFormsRunACommandAndSeeItsRefusals) {
  with_session([&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    auto made = Channel::create(session);
    CO_ASSERT(made, made.error().full_text());
    Channel channel = std::move(*made);
    auto opened = co_await until_answered([&] { return channel.try_open(); });
    CO_ASSERT(opened && *opened, "");
    auto started = co_await until_answered([&] { return channel.try_exec("cat; echo warn >&2; exit 5"); });
    CO_ASSERT(started && *started, "");
    auto written = channel.try_write("through cat\n");
    CO_ASSERT(written && *written == 12, "");
    CO_ASSERT(channel.try_send_eof(), "");
    auto late = channel.try_write("x");
    CO_ASSERT(!late && late.error().get<ChannelError>(), "");
    EXPECT_EQ(late.error().get<ChannelError>()->kind, ChannelError::Kind::Closed);
    Collected c;
    char buffer[4096];
    for (;;) {
      auto got =
          co_await until_answered([&]() -> Result<std::optional<ChannelRead>> { return channel.try_read(buffer); });
      CO_ASSERT(got && *got, "");
      if ((*got)->size == 0) break;
      ((*got)->stream == ChannelStream::Output ? c.out : c.err).append(buffer, (*got)->size);
    }
    EXPECT_EQ(c.out, "through cat\n");
    EXPECT_EQ(c.err, "warn\n");
    // The exit report follows the end of file; the waiting form drives the session to it.
    auto closed = co_await limited(task, channel.wait_closed(task));
    EXPECT_TRUE(closed.has_value());
    EXPECT_EQ(channel.exit(), std::optional<CommandOutcome>(ExitStatus{5}));

    auto other = Channel::create(session);
    CO_ASSERT(other, "");
    CO_ASSERT(co_await until_answered([&] { return other->try_open(); }), "");
    auto refused = co_await until_answered([&] { return other->try_subsystem("korvane-nothing"); });
    CO_ASSERT(!refused, "");
    EXPECT_EQ(refused.error().text(), "the server refused the \"subsystem\" request");
  });
}

}  // namespace
}  // namespace korvane::ssh
