/*
 * Carries an accepted TCP client through an SSH channel. serve_local_client opens the channel with
 * open_direct_channel and hands it to copy_both_ways, which runs one coroutine per direction over
 * the same task, socket and channel. An open that passes its limit moves its channel to the
 * serving period's AbandonedOpens, where look_again has to be called from time to time to drop
 * those answered since. If no channel was opened, the outcome becomes the text that the client
 * task returns.
 */
#include "forward/connections.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <span>
#include <stdexcept>
#include <vector>

#include "base/ip_text.h"
#include "base/unicode.h"
#include "forward/errors.h"
#include "hosts/model/endpoint.h"
#include "ssh/prompt.h"

namespace korvane::forward {
namespace {

// One buffer per direction and client: the memory bound of a forwarded connection. Large
// enough that a fast link moves in few rounds of the runtime.
constexpr std::size_t kCopyBuffer = 64 * 1024;

// Ends the other direction at once: the awaitable operators cancel it on a throw.
struct DirectionFailed : std::runtime_error {
  DirectionFailed() : std::runtime_error("a direction of the copy failed") {}
};

// Waits for each write before it reads again, so this direction holds at most one buffer of bytes.
asio::awaitable<void> client_to_channel(ssh::ConnectionTask& task, asio::ip::tcp::socket& client,
                                        ssh::Channel& channel) {
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    std::error_code ec;
    const std::size_t n =
        co_await client.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    // The end of the client's sending is not a failure. It is passed on as the channel's end of
    // stream and the coroutine returns normally, so the other direction goes on and the client can
    // still receive its reply.
    if (ec == asio::error::eof) {
      auto eof = co_await channel.send_eof(task);
      if (!eof) throw DirectionFailed();
      co_return;
    }
    if (ec) throw DirectionFailed();
    auto written = co_await channel.write(task, {buffer.data(), n});
    if (!written) throw DirectionFailed();
  }
}

// Bytes the session already holds go out with the chunk just read: one write to the
// client and one round of the runtime for all of them, not one per packet. True when the
// channel's streams ended after them.
ssh::Result<bool> take_held(ssh::Channel& channel, std::span<char> buffer, std::size_t& filled) {
  // With 1000 bytes filled, 500 more of Output make 1500. Bytes of another stream don't move
  // `filled`, so the next read overwrites them and they never reach the client. An empty optional
  // means that nothing is held now, a size of 0 that the streams ended. A full buffer returns
  // false without asking, and the end is then found by the next awaited read.
  while (filled < buffer.size()) {
    auto more = channel.try_read(buffer.subspan(filled));
    if (!more) return std::unexpected(more.error());
    if (!*more) return false;
    if ((*more)->size == 0) return true;
    if ((*more)->stream == ssh::ChannelStream::Output) filled += (*more)->size;
  }
  return false;
}

asio::awaitable<void> channel_to_client(ssh::ConnectionTask& task, asio::ip::tcp::socket& client,
                                        ssh::Channel& channel) {
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    auto got = co_await channel.read(task, buffer);
    if (!got) throw DirectionFailed();
    bool ended = got->size == 0;
    std::size_t filled = 0;
    // A chunk of another stream leaves `filled` at 0, so nothing is written and the loop reads on.
    if (!ended && got->stream == ssh::ChannelStream::Output) {
      filled = got->size;
      auto held = take_held(channel, buffer, filled);
      if (!held) throw DirectionFailed();
      ended = *held;
    }
    std::error_code ec;
    // The end may come together with the last bytes, so they are written before the sending side
    // is shut down below.
    if (filled > 0) {
      co_await asio::async_write(client, asio::buffer(buffer.data(), filled),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) throw DirectionFailed();
    }
    if (ended) {
      // Only the sending side is closed: the client sees the end of the data but can still send to
      // the channel.
      client.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
      if (ec) throw DirectionFailed();
      co_return;
    }
  }
}

}  // namespace

std::string normalise_host(std::string_view host) {
  std::string_view trimmed = base::trim_unicode_white(host);
  // The size is tested first because front() and back() are undefined on an empty view. "[::1]"
  // becomes "::1" and "[]" becomes empty; white space inside the brackets stays.
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
    trimmed = trimmed.substr(1, trimmed.size() - 2);
  return std::string(trimmed);
}

std::string originator_address(const asio::ip::tcp::endpoint& peer) {
  return base::socket_address_text(peer.data());
}

// `quiet` must stay declared before `task`: members are built in that order, and the handler given
// to the task subscribes to `quiet`. The callback answers false to each prompt, so no question
// waits for a user.
ConnectionScope::ConnectionScope(const asio::any_io_executor& executor, const ForwardTimings& timings)
    : task(
          executor,
          ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; }, quiet.subscribe()),
          timings.steps) {}

// Asks each kept channel once per call; those still without an answer stay for the next one.
void AbandonedOpens::look_again() {
  std::erase_if(channels_, [](ssh::Channel& channel) { return channel.try_finish_forward_open(); });
}

// The host and the peer are taken by value so that they live in the coroutine's frame while the
// open is suspended.
asio::awaitable<ChannelOutcome> open_direct_channel(ssh::ConnectionTask& task, const ServingPeriod& period,
                                                    std::string host, std::uint16_t port, asio::ip::tcp::endpoint peer,
                                                    ssh::Duration limit) {
  const std::string originator = originator_address(peer);
  auto created = ssh::Channel::create(period.session);
  if (!created) co_return created.error();
  ssh::Channel channel = std::move(*created);
  auto open = channel.forward_to(task, host, port, originator, peer.port());
  auto opened = co_await task.run_time_limited(limit, std::move(open));
  if (opened) co_return std::move(channel);
  // Only a timeout keeps the channel beyond this call. After any other error it is destroyed with
  // the frame.
  if (ssh::is_timeout(opened.error())) {
    period.abandoned->keep(std::move(channel));
    co_return ChannelTimedOut{};
  }
  co_return opened.error();
}

asio::awaitable<void> copy_both_ways(ssh::ConnectionTask& task, asio::ip::tcp::socket& client, ssh::Channel& channel) {
  using namespace asio::experimental::awaitable_operators;
  try {
    // The && operator waits for both directions, so one that ends normally leaves the other
    // running. Both hold references, so the task, socket and channel must outlive this coroutine.
    co_await (client_to_channel(task, client, channel) && channel_to_client(task, client, channel));
  } catch (const DirectionFailed&) {
  } catch (const std::system_error&) {}
}

asio::awaitable<TaskOutcome> serve_local_client(AcceptedClient client, std::string target_host,
                                                std::uint16_t target_port, ServingPeriod period,
                                                ForwardTimings timings) {
  ConnectionScope scope(client.socket.get_executor(), timings);
  // The cleaned host serves both the open request and the failure text, where "[::1]" with port
  // 5432 reads "[::1]:5432" without doubled brackets.
  const std::string host = normalise_host(target_host);
  auto open = open_direct_channel(scope.task, period, host, target_port, client.peer, timings.channel_open);
  ChannelOutcome outcome = co_await std::move(open);
  if (auto* channel = std::get_if<ssh::Channel>(&outcome)) {
    co_await copy_both_ways(scope.task, client.socket, *channel);
    co_return std::nullopt;
  }
  const std::string target = hosts::format_address_port(host, target_port);
  // get_if gives null when the outcome is ChannelTimedOut, and describe_channel_open_failure takes
  // null to mean just that.
  const ssh::Error* failure = std::get_if<ssh::Error>(&outcome);
  co_return describe_channel_open_failure(failure, target);
}

}  // namespace korvane::forward
