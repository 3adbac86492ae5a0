#include "net/resolve.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "base/thread_name.h"
#include "base/watch.h"
#include "net/timed_step.h"

namespace korvane::net {
namespace {

struct Lookup {
  std::vector<ResolvedAddress> addresses;
  int error = 0;
};

Lookup lookup(const std::string& host, std::uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  Lookup out;
  const std::string service = std::to_string(port);
  out.error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (out.error != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    ResolvedAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    address.family = a->ai_family;
    out.addresses.push_back(address);
  }
  ::freeaddrinfo(list);
  return out;
}

Result<std::vector<ResolvedAddress>> addresses_of(Lookup found) {
  if (!found.addresses.empty()) return std::move(found.addresses);
  std::string what = found.error != 0 ? ::gai_strerror(found.error) : "could not resolve to any address";
  return std::unexpected(Error(IoError{EINVAL, std::move(what)}));
}

}  // namespace

asio::awaitable<Result<std::vector<ResolvedAddress>>> resolve_host(ConnectionTask& task, const std::string& host,
                                                                   std::uint16_t port) {
  // An address literal needs no resolver.
  if (auto literal = lookup(host, port, AI_NUMERICHOST); literal.error == 0) co_return addresses_of(std::move(literal));

  // The system resolver cannot be interrupted; the thread owns what it needs and, when
  // the wait is given up, ends by itself once the resolver answers.
  auto slot = std::make_shared<base::OneShot<Lookup>>();
  std::thread([slot, host, port] {
    base::set_thread_name("resolver");
    slot->send(lookup(host, port, 0));
  }).detach();
  // Built first: g++ 12 mishandles temporaries with destructors inside co_await.
  auto wait = task.wait_source_timed(*slot, "the name lookup of " + host);
  auto wake = co_await std::move(wait);
  if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
  if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
  auto found = slot->take();
  if (!found) co_return std::unexpected(cancelled_error());
  co_return addresses_of(std::move(*found));
}

}  // namespace korvane::net
