#include "net/proxy.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/base64.h"
#include "net/route.h"
#include "base/unicode.h"
#include "net/task_io.h"
#include "net/timed_step.h"

namespace korvane::net {
namespace {

using base::SecretString;

SecretString base64_secure(const SecretString& in) {
  SecretString out;
  base::base64_append(in.view(), out);
  return out;
}

Error proxy_error(ProxyError::Kind kind, std::string target = {}, std::string status = {}) {
  return ProxyError{kind, std::move(target), std::move(status)};
}

// A proxy failure that reads like a network failure of the given kind.
Error proxy_io(int code, ProxyError::Kind kind, const std::string& target) {
  ProxyError e{kind, target};
  return Error(IoError{code, text_of(e)}, Error(e));
}

bool passes_through(const Error& e) {
  return e.get<ConnectError>() || is_timeout(e);
}

asio::awaitable<Result<void>> write_all(ConnectionTask& task, asio::posix::stream_descriptor& sd, const char* data,
                                        std::size_t size) {
  auto sent = co_await send_whole(task, sd, data, size);
  if (sent) co_return Result<void>{};
  switch (sent.error().kind) {
    case SocketFailure::Kind::Cancelled: co_return std::unexpected(cancelled_error());
    case SocketFailure::Kind::TimedOut: co_return std::unexpected(task.timed_out());
    case SocketFailure::Kind::System: co_return std::unexpected(io_error(sent.error().code));
    case SocketFailure::Kind::Closed: break;
  }
  co_return std::unexpected(Error(IoError{EIO, "failed to write whole buffer"}));
}

// Fills `out`; any read failure or early end is `Closed`.
asio::awaitable<Result<void>> read_exact(ConnectionTask& task, asio::posix::stream_descriptor& sd, unsigned char* out,
                                         std::size_t size) {
  auto received = co_await receive_whole(task, sd, out, size);
  if (received) co_return Result<void>{};
  switch (received.error().kind) {
    case SocketFailure::Kind::Cancelled: co_return std::unexpected(cancelled_error());
    case SocketFailure::Kind::TimedOut: co_return std::unexpected(task.timed_out());
    case SocketFailure::Kind::System:
    case SocketFailure::Kind::Closed: break;
  }
  co_return std::unexpected(proxy_error(ProxyError::Kind::Closed));
}

bool is_ipv4_literal(const std::string& s, unsigned char out[4]) {
  int part = 0;
  std::size_t i = 0;
  while (part < 4) {
    std::size_t start = i;
    unsigned value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4) value = value * 10 + (s[i++] - '0');
    const std::size_t digits = i - start;
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && s[start] == '0')) return false;
    out[part++] = static_cast<unsigned char>(value);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  return i == s.size();
}

bool is_ipv6_literal(const std::string& s, unsigned char out[16]) {
  return s.find(':') != std::string::npos && ::inet_pton(AF_INET6, s.c_str(), out) == 1;
}

// The first line of an HTTP reply head: its status code, or nullopt.
std::optional<std::uint16_t> status_of(const std::string& line) {
  auto words = base::split_unicode_white(line);
  if (words.size() < 2 || !words[0].starts_with("HTTP/")) return std::nullopt;
  std::string_view code = words[1];
  if (code.starts_with('+')) code.remove_prefix(1);
  if (code.empty()) return std::nullopt;
  std::uint16_t value = 0;
  auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
  if (ec != std::errc() || end != code.data() + code.size()) return std::nullopt;
  return value;
}

std::string first_line(const std::string& head) {
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (base::is_valid_utf8(line)) return line;
  std::string repaired;  // invalid bytes read as U+FFFD
  for (unsigned char c : line) repaired += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
  return repaired;
}

asio::awaitable<Result<void>> http_connect(ConnectionTask& task, asio::posix::stream_descriptor& sd,
                                           const std::string& target,
                                           const std::optional<ProxyCredentials>& credentials) {
  const std::string head_lines = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  SecretString request(head_lines);
  if (credentials) {
    SecretString joined(credentials->user);
    joined += ':';
    joined.append(credentials->password.view());
    SecretString encoded = base64_secure(joined);
    joined.clear();
    request += "Proxy-Authorization: Basic ";
    request += encoded.view();
    request += "\r\n";
    encoded.clear();
  }
  request += "\r\n";
  auto written = co_await write_all(task, sd, request.data(), request.size());
  request.clear();
  if (!written) co_return std::unexpected(written.error());

  // Read one byte at a time, because everything after the reply head belongs to the SSH
  // layer and must stay unread here.
  std::string head;
  for (;;) {
    unsigned char c;
    auto r = co_await read_exact(task, sd, &c, 1);
    if (!r) co_return std::unexpected(r.error());
    head += static_cast<char>(c);
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    if (head.size() >= 16384) co_return std::unexpected(proxy_error(ProxyError::Kind::ReplyTooLong));
  }
  const std::string line = first_line(head);
  auto status = status_of(line);
  if (!status) co_return std::unexpected(proxy_error(ProxyError::Kind::HttpUnrecognized));
  if (*status >= 200 && *status <= 299) co_return Result<void>{};
  switch (*status) {
    case 403: co_return std::unexpected(proxy_error(ProxyError::Kind::Forbidden, target));
    case 407:
      co_return std::unexpected(
          proxy_error(credentials ? ProxyError::Kind::BadCredentials : ProxyError::Kind::AuthRequired));
    case 502: co_return std::unexpected(proxy_io(ECONNREFUSED, ProxyError::Kind::HttpBadGateway, target));
    case 504: co_return std::unexpected(proxy_io(ETIMEDOUT, ProxyError::Kind::HttpGatewayTimeout, target));
    default: co_return std::unexpected(proxy_error(ProxyError::Kind::HttpRefused, {}, line));
  }
}

asio::awaitable<Result<void>> socks5_connect(ConnectionTask& task, asio::posix::stream_descriptor& sd,
                                             const std::string& host, std::uint16_t port, const std::string& target,
                                             const std::optional<ProxyCredentials>& credentials) {
  using K = ProxyError::Kind;
  const std::string greeting = credentials ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  if (auto w = co_await write_all(task, sd, greeting.data(), greeting.size()); !w) co_return std::unexpected(w.error());
  unsigned char choice[2];
  if (auto r = co_await read_exact(task, sd, choice, 2); !r) co_return std::unexpected(r.error());
  if (choice[0] != 5) co_return std::unexpected(proxy_error(K::SocksUnrecognized));
  if (choice[1] == 0x02 || choice[1] == 0xFF) {
    if (!credentials) co_return std::unexpected(proxy_error(K::AuthRequired));
    if (choice[1] == 0xFF) co_return std::unexpected(proxy_error(K::SocksNoPasswordAuth));
    const auto& user = credentials->user;
    const auto pass = credentials->password.view();
    if (user.size() >= 256 || pass.size() >= 256) co_return std::unexpected(proxy_error(K::SocksCredentialsTooLong));
    SecretString message;
    message += '\x01';
    message += static_cast<char>(user.size());
    message.append(user);
    message += static_cast<char>(pass.size());
    message.append(pass);
    auto w = co_await write_all(task, sd, message.data(), message.size());
    message.clear();
    if (!w) co_return std::unexpected(w.error());
    unsigned char verdict[2];
    if (auto r = co_await read_exact(task, sd, verdict, 2); !r) co_return std::unexpected(r.error());
    if (verdict[1] != 0) co_return std::unexpected(proxy_error(K::BadCredentials));
  } else if (choice[1] != 0x00) {
    co_return std::unexpected(proxy_error(K::SocksNoPasswordAuth));
  }

  std::string request("\x05\x01\x00", 3);
  unsigned char addr[16];
  if (is_ipv4_literal(host, addr)) {
    request += '\x01';
    request.append(reinterpret_cast<char*>(addr), 4);
  } else if (is_ipv6_literal(host, addr)) {
    request += '\x04';
    request.append(reinterpret_cast<char*>(addr), 16);
  } else {
    if (host.size() > 255) co_return std::unexpected(proxy_error(K::SocksHostTooLong));
    request += '\x03';
    request += static_cast<char>(host.size());
    request += host;
  }
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  if (auto w = co_await write_all(task, sd, request.data(), request.size()); !w) co_return std::unexpected(w.error());

  unsigned char reply[4];
  if (auto r = co_await read_exact(task, sd, reply, 4); !r) co_return std::unexpected(r.error());
  if (reply[0] != 5) co_return std::unexpected(proxy_error(K::SocksUnrecognized));
  switch (reply[1]) {
    case 0x00: break;
    case 0x02: co_return std::unexpected(proxy_error(K::SocksRulesForbid, target));
    case 0x03: co_return std::unexpected(proxy_io(ENETUNREACH, K::SocksNetworkUnreachable, target));
    case 0x04: co_return std::unexpected(proxy_io(EHOSTUNREACH, K::SocksHostUnreachable, target));
    case 0x05: co_return std::unexpected(proxy_io(ECONNREFUSED, K::SocksRefused, target));
    case 0x06: co_return std::unexpected(proxy_io(ETIMEDOUT, K::SocksTimeout, target));
    case 0x07: co_return std::unexpected(proxy_error(K::SocksNoConnect));
    case 0x08: co_return std::unexpected(proxy_error(K::SocksAddressType));
    default: co_return std::unexpected(proxy_io(EIO, K::SocksInternal, target));
  }
  std::size_t skip = 0;
  if (reply[3] == 0x01) {
    skip = 6;
  } else if (reply[3] == 0x04) {
    skip = 18;
  } else if (reply[3] == 0x03) {
    unsigned char len;
    if (auto r = co_await read_exact(task, sd, &len, 1); !r) co_return std::unexpected(r.error());
    skip = std::size_t{len} + 2;
  } else {
    co_return std::unexpected(proxy_error(K::SocksUnrecognized));
  }
  std::vector<unsigned char> bound(skip);
  if (auto r = co_await read_exact(task, sd, bound.data(), skip); !r) co_return std::unexpected(r.error());
  co_return Result<void>{};
}

}  // namespace

std::string proxy_target_text(const std::string& host, std::uint16_t port) {
  unsigned char addr[16];
  if (is_ipv6_literal(host, addr)) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

bool is_plain_target_host(const std::string& host) {
  unsigned char addr[16];
  if (is_ipv4_literal(host, addr) || is_ipv6_literal(host, addr)) return true;
  if (host.empty() || !base::is_valid_utf8(host)) return false;
  for (std::size_t i = 0; i < host.size();) {
    char32_t c = base::next_char_lossy(host, i);
    const bool ascii_ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    const bool letter_beyond_ascii = c >= 0xA0 && !base::is_unicode_white_space(c);
    if (!ascii_ok && !letter_beyond_ascii) return false;
  }
  return true;
}

asio::awaitable<Result<void>> open_tunnel(ConnectionTask& task, asio::posix::stream_descriptor& fd,
                                          const std::string& host, std::uint16_t port, ProxySettings::Kind kind,
                                          const std::optional<ProxyCredentials>& credentials) {
  // Nothing but a plain name or address goes into a request line or a SOCKS
  // message: a line break or blank in the host would rewrite the request.
  if (!is_plain_target_host(host)) co_return std::unexpected(proxy_error(ProxyError::Kind::UnsafeTarget, host));
  const std::string target = proxy_target_text(host, port);
  if (kind == ProxySettings::Kind::Http) co_return co_await http_connect(task, fd, target, credentials);
  co_return co_await socks5_connect(task, fd, host, port, target, credentials);
}

asio::awaitable<Result<int>> connect_via_proxy(ConnectionTask& task, const std::string& host, std::uint16_t port,
                                               const ProxySettings& proxy,
                                               std::shared_ptr<keychain::SecretSource> secrets, bool connect_flag) {
  (void)connect_flag;  // no meaning is given to it yet
  if (!is_plain_target_host(host))
    co_return std::unexpected(
        Error(RouteError{RouteError::Kind::Proxy}, proxy_error(ProxyError::Kind::UnsafeTarget, host)));
  auto fd = co_await connect_tcp(task, proxy.address, proxy.port);
  if (!fd) {
    if (passes_through(fd.error())) co_return std::unexpected(fd.error());
    co_return std::unexpected(Error(
        RouteError{.kind = RouteError::Kind::ProxyUnreachable, .host = proxy.address, .port = proxy.port}, fd.error()));
  }
  std::optional<ProxyCredentials> credentials;
  if (proxy.user) {
    auto saved =
        co_await load_saved_secret(task, secrets, keychain::SecretId::proxy(*proxy.user, proxy.address, proxy.port));
    credentials = ProxyCredentials{*proxy.user, saved ? std::move(*saved) : base::SecretString()};
  }
  asio::posix::stream_descriptor sd(task.executor(), *fd);
  auto tunnel = co_await open_tunnel(task, sd, host, port, proxy.kind, credentials);
  sd.release();
  credentials.reset();
  if (!tunnel) {
    ::close(*fd);
    if (passes_through(tunnel.error())) co_return std::unexpected(tunnel.error());
    co_return std::unexpected(Error(RouteError{RouteError::Kind::Proxy}, tunnel.error()));
  }
  co_return *fd;
}

}  // namespace korvane::net
