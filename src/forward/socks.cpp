/*
 * Takes a SOCKS client from its first byte to a finished tunnel. The parsers are pure functions
 * over the bytes received so far: they answer incomplete, a problem or a parsed message with its
 * length, and the handshake reads more and parses again from the start. Once a destination is
 * known, a channel is opened to it, and only then does the client get its success reply. Bytes
 * sent early go into the channel before the copying in both directions begins.
 */
#include "forward/socks.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <vector>

#include "base/ip_text.h"
#include "base/shown_text.h"
#include "base/unicode.h"
#include "forward/errors.h"

namespace korvane::forward {
namespace {

constexpr std::size_t kReadChunk = 512;
// Checked before each read, so a buffer of 1023 bytes may still grow by one chunk to 1535.
constexpr std::size_t kBufferLimit = 1024;
// Exclusive, like the domain limit below: 255 bytes pass, 256 are malformed.
constexpr std::size_t kUserIdLimit = 256;
constexpr std::size_t kDomainLimit = 256;

// Big-endian, as on the wire: 0x01 0xBB gives 443. The caller makes sure that both bytes are
// there.
std::uint16_t port_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::string dotted(std::span<const std::uint8_t> b) {
  return base::ipv4_text({b[0], b[1], b[2], b[3]});
}

// Layout: version, command, port (2 bytes), IPv4 address (4 bytes), then a user id that ends with
// a zero byte. The command is judged from two bytes on, so anything but CONNECT is refused without
// waiting for the rest.
SocksFirst parse_socks4(std::span<const std::uint8_t> b) {
  if (b.size() < 2) return SocksIncomplete{};
  if (b[1] != 1) return SocksProblem::UnsupportedCommand;
  // Nine bytes are the shortest request: eight fixed ones and the zero byte of an empty user id.
  if (b.size() < 9) return SocksIncomplete{};
  std::size_t end = 8;
  while (end < b.size() && b[end] != 0) ++end;
  // No zero byte yet: below 264 bytes in all, more input may still bring it; from there on the
  // user id is too long in any case.
  if (end == b.size()) return b.size() < 8 + kUserIdLimit ? SocksFirst{SocksIncomplete{}} : SocksProblem::Malformed;
  const std::size_t user_id_length = end - 8;
  if (user_id_length >= kUserIdLimit) return SocksProblem::Malformed;
  const std::uint16_t port = port_at(b, 2);
  const bool socks4a = b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] != 0;
  if (!socks4a) return SocksTarget{dotted(b.subspan(4, 4)), port, 8 + user_id_length + 1};
  const std::size_t domain_start = end + 1;
  std::size_t domain_end = domain_start;
  while (domain_end < b.size() && b[domain_end] != 0) ++domain_end;
  if (domain_end == b.size())
    return b.size() - domain_start < kDomainLimit ? SocksFirst{SocksIncomplete{}} : SocksProblem::Malformed;
  const std::size_t domain_length = domain_end - domain_start;
  if (domain_length >= kDomainLimit) return SocksProblem::Malformed;
  auto host = parse_socks_host(b.subspan(domain_start, domain_length));
  if (!host) return SocksProblem::Malformed;
  // With an empty user id and "example.com", the name runs from offset 9 to 20 and 21 bytes are
  // consumed, its closing zero byte included.
  return SocksTarget{std::move(*host), port, domain_end + 1};
}

// Reads up to one more chunk; false at the end of the stream or a failure.
asio::awaitable<bool> read_more(asio::ip::tcp::socket& client, std::vector<std::uint8_t>& buffer) {
  std::array<std::uint8_t, kReadChunk> chunk;
  std::error_code ec;
  const std::size_t n =
      co_await client.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
  // redirect_error puts the end of the stream into ec instead of throwing, so it ends here like
  // any other failure.
  if (ec || n == 0) co_return false;
  buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  co_return true;
}

// Writes all the bytes; false on a failure.
asio::awaitable<bool> write_socks_reply(asio::ip::tcp::socket& client, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  const std::size_t n = co_await asio::async_write(client, asio::buffer(bytes.data(), bytes.size()),
                                                   asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec && n == bytes.size();
}

asio::awaitable<bool> reply4(asio::ip::tcp::socket& client, std::uint8_t code) {
  // A version 4 reply starts with 0, not with 4. The port and address fields are sent as zeros.
  const std::array<std::uint8_t, 8> reply{0, code, 0, 0, 0, 0, 0, 0};
  co_return co_await write_socks_reply(client, reply);
}

asio::awaitable<bool> reply5(asio::ip::tcp::socket& client, std::uint8_t code) {
  // The 1 is the IPv4 address type, followed by four address and two port bytes. They are zeros,
  // so the client learns no bound address.
  const std::array<std::uint8_t, 10> reply{5, code, 0, 1, 0, 0, 0, 0, 0, 0};
  co_return co_await write_socks_reply(client, reply);
}

// n must not exceed the buffer's size. The parsers keep to this, as they report a length only for
// a message that is there in full.
void consume(std::vector<std::uint8_t>& buffer, std::size_t n) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string rest_of(const std::vector<std::uint8_t>& buffer) {
  return std::string(buffer.begin(), buffer.end());
}

std::uint8_t reply5_for(SocksProblem problem) {
  switch (problem) {
    case SocksProblem::UnsupportedCommand: return 0x07;
    case SocksProblem::UnsupportedAddressType: return 0x08;
    default: return 0x01;
  }
}

using Handshake = std::variant<SocksRequest, SocksProblem>;

// Parses the first message, which for version 4 is already the whole request; for version 5 it is
// a greeting that has to be answered before the request is read.
asio::awaitable<Handshake> run_handshake(asio::ip::tcp::socket& client) {
  std::vector<std::uint8_t> buffer;
  // An empty buffer parses as incomplete, which leads into the loop and its first read.
  SocksFirst first = parse_socks_first_message(buffer);
  while (std::holds_alternative<SocksIncomplete>(first)) {
    if (buffer.size() >= kBufferLimit) {
      first = SocksProblem::Malformed;
      break;
    }
    if (!co_await read_more(client, buffer)) {
      first = SocksProblem::ConnectionEnded;
      break;
    }
    first = parse_socks_first_message(buffer);
  }
  if (const auto* problem = std::get_if<SocksProblem>(&first)) {
    // Only a version 4 client that is still there gets a rejection; a client of unknown version
    // gets no bytes back.
    if (!buffer.empty() && buffer[0] == 4 && *problem != SocksProblem::ConnectionEnded) co_await reply4(client, 0x5B);
    co_return *problem;
  }
  if (const auto* target = std::get_if<SocksTarget>(&first)) {
    consume(buffer, target->consumed);
    co_return SocksRequest{target->host, target->port, 4, rest_of(buffer)};
  }
  const auto greeting = std::get<Socks5Greeting>(first);
  consume(buffer, greeting.consumed);
  // 0x00 picks "no authentication", 0xFF tells the client that none of its methods will do.
  const std::array<std::uint8_t, 2> selection{5, static_cast<std::uint8_t>(greeting.no_auth_offered ? 0x00 : 0xFF)};
  if (!co_await write_socks_reply(client, selection)) co_return SocksProblem::ConnectionEnded;
  if (!greeting.no_auth_offered) co_return SocksProblem::NoAcceptableMethod;

  // Parsed before any read, because the client may have sent its request together with the
  // greeting.
  Socks5Parsed request = parse_socks5_request(buffer);
  while (std::holds_alternative<SocksIncomplete>(request)) {
    if (buffer.size() >= kBufferLimit) {
      request = SocksProblem::Malformed;
      break;
    }
    if (!co_await read_more(client, buffer)) {
      request = SocksProblem::ConnectionEnded;
      break;
    }
    request = parse_socks5_request(buffer);
  }
  if (const auto* problem = std::get_if<SocksProblem>(&request)) {
    if (*problem != SocksProblem::ConnectionEnded) co_await reply5(client, reply5_for(*problem));
    co_return *problem;
  }
  const auto& target = std::get<SocksTarget>(request);
  consume(buffer, target.consumed);
  co_return SocksRequest{target.host, target.port, 5, rest_of(buffer)};
}

// Not a variant: the awaitable operators would merge a variant's alternatives into
// the race's own.
struct BoxedHandshake {
  Handshake value;
};

asio::awaitable<BoxedHandshake> boxed_handshake(asio::ip::tcp::socket& client) {
  Handshake result = co_await run_handshake(client);
  BoxedHandshake box{std::move(result)};
  co_return box;
}

// The handshake, or nothing when the limit ran out first.
asio::awaitable<std::optional<Handshake>> handshake_within(asio::ip::tcp::socket& client, ssh::Duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(client.get_executor(), limit);
  // The side that finishes first cancels the other, and the race returns only when both are done,
  // so the handshake no longer uses the socket afterwards.
  auto raced = co_await (boxed_handshake(client) || timer.async_wait(asio::use_awaitable));
  if (auto* done = std::get_if<BoxedHandshake>(&raced)) co_return std::move(done->value);
  co_return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_socks_host(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.empty() || !base::is_valid_utf8(text)) return std::nullopt;
  for (std::size_t i = 0; i < text.size();) {
    // decode_utf8 moves i past the character it read, which is why the loop header has no step.
    auto c = base::decode_utf8(text, i);
    if (!c || base::is_unicode_white_space(*c) || base::is_control_char(*c))
      return std::nullopt;  // a NUL would end the name where the channel's C string ends
  }
  return std::string(text);
}

SocksFirst parse_socks_first_message(std::span<const std::uint8_t> b) {
  if (b.empty()) return SocksIncomplete{};
  if (b[0] == 4) return parse_socks4(b);
  if (b[0] != 5) return SocksProblem::UnknownVersion;
  // The second byte counts the methods: 05 02 00 02 is complete at four bytes and offers method 0,
  // "no authentication". A count of zero is complete at two bytes and offers nothing.
  if (b.size() < 2 || b.size() < 2u + b[1]) return SocksIncomplete{};
  bool offered = false;
  for (std::size_t i = 0; i < b[1]; ++i) offered = offered || b[2 + i] == 0;
  return Socks5Greeting{offered, 2u + b[1]};
}

// Each field is judged as soon as it has arrived, so a bad request is refused at its first wrong
// byte rather than held as incomplete.
Socks5Parsed parse_socks5_request(std::span<const std::uint8_t> b) {
  if (b.empty()) return SocksIncomplete{};
  if (b[0] != 5) return SocksProblem::UnknownVersion;
  if (b.size() < 2) return SocksIncomplete{};
  if (b[1] != 1) return SocksProblem::UnsupportedCommand;
  if (b.size() < 3) return SocksIncomplete{};
  if (b[2] != 0) return SocksProblem::Malformed;
  if (b.size() < 4) return SocksIncomplete{};
  std::string host;
  std::size_t address_end = 0;
  switch (b[3]) {
    case 1:
      if (b.size() < 8) return SocksIncomplete{};
      host = dotted(b.subspan(4, 4));
      address_end = 8;
      break;
    case 3: {
      // The fifth byte is the length of the name. A length of zero gets through here, but
      // parse_socks_host refuses the empty name.
      if (b.size() < 5 || b.size() < 5u + b[4]) return SocksIncomplete{};
      auto name = parse_socks_host(b.subspan(5, b[4]));
      if (!name) return SocksProblem::Malformed;
      host = std::move(*name);
      address_end = 5u + b[4];
      break;
    }
    case 4: {
      if (b.size() < 20) return SocksIncomplete{};
      std::array<std::uint8_t, 16> address{};
      for (std::size_t i = 0; i < address.size(); ++i) address[i] = b[4 + i];
      host = base::ipv6_text(address);
      address_end = 20;
      break;
    }
    default: return SocksProblem::UnsupportedAddressType;
  }
  if (b.size() < address_end + 2) return SocksIncomplete{};
  // For "example.com" and port 443 the name fills offsets 5 to 15, address_end is 16 and 18 bytes
  // are consumed.
  return SocksTarget{std::move(host), port_at(b, address_end), address_end + 2};
}

// Owns the client for the whole connection. A returned text is a notice for the user; nothing
// means that there is nothing to tell.
asio::awaitable<TaskOutcome> serve_socks_client(AcceptedClient client, ServingPeriod period, ForwardTimings timings) {
  auto handshake = co_await handshake_within(client.socket, timings.socks_handshake);
  if (!handshake) co_return std::nullopt;  // silent too long: closed without a reply
  if (const auto* problem = std::get_if<SocksProblem>(&*handshake)) {
    // Something that does not speak SOCKS is worth a notice; other handshake problems end just
    // this client.
    if (*problem == SocksProblem::UnknownVersion) co_return forward_text("forward.error.not_socks");
    co_return std::nullopt;
  }
  SocksRequest request = std::get<SocksRequest>(std::move(*handshake));
  ConnectionScope scope(client.socket.get_executor(), timings);
  auto open = open_direct_channel(scope.task, period, request.host, request.port, client.peer, timings.channel_open);
  ChannelOutcome outcome = co_await std::move(open);
  if (auto* channel = std::get_if<ssh::Channel>(&outcome)) {
    bool replied = false;
    if (request.version == 5) {
      replied = co_await reply5(client.socket, 0x00);
    } else {
      replied = co_await reply4(client.socket, 0x5A);
    }
    if (!replied) co_return std::nullopt;
    // These bytes have left the socket already, so they are written before the copying starts, or
    // the target would get the stream without its beginning.
    if (!request.leftover.empty()) {
      auto sent = co_await channel->write(scope.task, request.leftover);
      if (!sent) co_return std::nullopt;
    }
    co_await copy_both_ways(scope.task, client.socket, *channel);
    co_return std::nullopt;
  }
  const ssh::Error* failure = std::get_if<ssh::Error>(&outcome);
  // Zero stands for a failure that carries no SSH error, and leads to the general reply code
  // below.
  const std::uint32_t reason = failure ? ssh::open_refusal_reason(*failure) : 0;
  if (request.version == 5) {
    // SSH reason 1 (prohibited) becomes "not allowed by ruleset" and reason 2 (connect failed)
    // "connection refused"; anything else is a general failure. Version 4 has no such detail and
    // gets one code for all.
    const std::uint8_t rep = reason == 1 ? 0x02 : reason == 2 ? 0x05 : 0x01;
    co_await reply5(client.socket, rep);
  } else {
    co_await reply4(client.socket, 0x5B);
  }
  // A target that cannot be reached concerns only the client, which has its reply by now, so the
  // user gets no notice.
  if (reason == 2) co_return std::nullopt;
  co_return describe_channel_open_failure(failure, request.host + ":" + std::to_string(request.port));
}

}  // namespace korvane::forward
