#pragma once

// HTTP CONNECT and SOCKS5 tunnels over a TCP connection to a proxy.

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "base/secure.h"
#include "net/connect_plan.h"
#include "net/error.h"
#include "net/saved_secret.h"

namespace korvane::net {

class ConnectionTask;

struct ProxyCredentials {
  std::string user;
  base::SecretString password;
};

// "host:port", the host in brackets when it is an IPv6 literal.
std::string proxy_target_text(const std::string& host, std::uint16_t port);
// Whether a target host is a plain name or an address literal; anything else
// (blanks, control characters, "/", "@", brackets, ...) is never sent to a proxy.
bool is_plain_target_host(const std::string& host);

// Asks the proxy on `fd` for a tunnel to host:port. On success the stream stands
// right after the proxy's last reply byte.
asio::awaitable<Result<void>> open_tunnel(ConnectionTask& task, asio::posix::stream_descriptor& fd,
                                          const std::string& host, std::uint16_t port, ProxySettings::Kind kind,
                                          const std::optional<ProxyCredentials>& credentials);

// Connects to the proxy and opens the tunnel: the connected socket, or
// `ProxyUnreachable` / `Proxy` over the failure.
asio::awaitable<Result<int>> connect_via_proxy(ConnectionTask& task, const std::string& host, std::uint16_t port,
                                               const ProxySettings& proxy,
                                               std::shared_ptr<keychain::SecretSource> secrets, bool connect_flag);

}  // namespace korvane::net
