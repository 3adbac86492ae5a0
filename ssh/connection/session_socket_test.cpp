#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ssh/connection/client_config.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/session.h"
#include "testsupport/wait.h"

namespace korvane::ssh {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// The library closes the descriptor it works on when its socket fails. A socket
// made after that may take the number; the dead session, dropped later, must
// leave that socket open and still watched by the reactor they share.
TEST(SshSessionSocket, AFailedSessionLeavesALaterSocketWithItsNumberAlone) {
  asio::io_context io;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
  ConnectPlan plan;
  plan.address = "127.0.0.1";
  plan.port = 22;
  plan.user = "nobody";
  auto session = SshSession::create(io.get_executor(), pair[0], plan, ClientConfig{});
  ASSERT_TRUE(session);
  ssh_session raw = (*session)->raw();
  ASSERT_EQ(ssh_connect(raw), SSH_AGAIN);  // our banner is out; the peer's awaited
  ::close(pair[1]);
  int rc = SSH_AGAIN;
  testsupport::wait_until([&] { return (rc = ssh_connect(raw)) != SSH_AGAIN; }, std::chrono::seconds(2));
  ASSERT_EQ(rc, SSH_ERROR);

  // New sockets take the lowest free numbers, the one the library closed among them.
  std::vector<std::array<int, 2>> later(4);
  std::vector<std::unique_ptr<asio::posix::stream_descriptor>> watched;
  int woke = 0;
  for (auto& p : later) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p.data()), 0);
    for (int fd : p) {
      auto& sd = watched.emplace_back(std::make_unique<asio::posix::stream_descriptor>(io, fd));
      sd->async_wait(asio::posix::stream_descriptor::wait_read, [&](const std::error_code& e) { woke += !e; });
    }
  }

  session->reset();
  for (auto& p : later) {
    for (int fd : p) ASSERT_TRUE(is_open(fd));
    ASSERT_EQ(::write(p[0], "x", 1), 1);
    ASSERT_EQ(::write(p[1], "x", 1), 1);
  }
  // Ends at once when every wait is still registered.
  for (int i = 0; i < 50 && woke < 8; ++i) io.run_for(std::chrono::milliseconds(100));
  EXPECT_EQ(woke, 8);
}

}  // namespace
}  // namespace korvane::ssh
