#pragma once

// One forwarded connection of a local or dynamic forward: the client accepted here,
// the "direct-tcpip" channel that carries it through the server, and the copy of
// bytes both ways between the two.

#include <sys/socket.h>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <vector>

#include "forward/messages.h"
#include "forward/tasks.h"
#include "ssh/channel/channel.h"
#include "ssh/error.h"

namespace korvane::ssh {
class SshSession;
}

namespace korvane::forward {

struct AcceptedClient {
  asio::ip::tcp::socket socket;
  asio::ip::tcp::endpoint peer;
};

// Trims Unicode white space and one pair of enclosing square brackets.
std::string normalise_host(std::string_view host);

// Where a connection came from, as the server is told: the RFC 5952 text of the
// address without brackets or zone, and the port.
std::string originator_address(const asio::ip::tcp::endpoint& peer);

// A connection task's own runtime state: a question handler that asks nothing and a
// task for the SSH calls, cancelled only by the runtime.
struct ConnectionScope {
  explicit ConnectionScope(const asio::any_io_executor& executor, const ForwardTimings& timings);
  base::CancelSender quiet{false};
  ssh::ConnectionTask task;
};

// "direct-tcpip" opens given up at their limit, kept until the server answers: a late
// confirmation then closes the channel, which the server would keep open otherwise.
// Emptied before the session ends, whose disconnect frees every channel.
class AbandonedOpens {
 public:
  void keep(ssh::Channel channel) { channels_.push_back(std::move(channel)); }
  // Drops the channels whose answer came.
  void look_again();
  void clear() { channels_.clear(); }

 private:
  std::vector<ssh::Channel> channels_;
};

// What a connection task uses of its serving period.
struct ServingPeriod {
  std::shared_ptr<ssh::SshSession> session;
  std::shared_ptr<AbandonedOpens> abandoned;
};

struct ChannelTimedOut {};
using ChannelOutcome = std::variant<ssh::Channel, ChannelTimedOut, ssh::Error>;

asio::awaitable<ChannelOutcome> open_direct_channel(ssh::ConnectionTask& task, const ServingPeriod& period,
                                                    std::string host, std::uint16_t port, asio::ip::tcp::endpoint peer,
                                                    ssh::Duration limit);

// Copies both ways until both directions ended or one failed; each direction's end of
// stream shuts the writing side of the other end.
asio::awaitable<void> copy_both_ways(ssh::ConnectionTask& task, asio::ip::tcp::socket& client, ssh::Channel& channel);

// The client task of a local forward.
asio::awaitable<TaskOutcome> serve_local_client(AcceptedClient client, std::string target_host,
                                                std::uint16_t target_port, ServingPeriod period,
                                                ForwardTimings timings);

}  // namespace korvane::forward
