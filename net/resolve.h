#pragma once

// Name resolution for the route: address literals at once, names on a thread of their
// own, so that a slow resolver costs no more than the time limit of the step it is in.

#include <sys/socket.h>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "net/error.h"

namespace korvane::net {

class ConnectionTask;

struct ResolvedAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = 0;
};

// The addresses of `host` for `port`, in the resolver's order, under the running limits
// and the cancel signal; a lookup that is given up finishes in the background. Errors:
// the resolver's own (an IoError with its text), "could not resolve to any address",
// `Cancelled`, or the time-out naming "the name lookup of" the host.
asio::awaitable<Result<std::vector<ResolvedAddress>>> resolve_host(ConnectionTask& task, const std::string& host,
                                                                   std::uint16_t port);

}  // namespace korvane::net
