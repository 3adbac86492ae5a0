#include "net/error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace korvane::net {

std::string text_of(const ConnectError& e) {
  using K = ConnectError::Kind;
  switch (e.kind) {
    case K::Handshake: return "couldn't establish an SSH connection";
    case K::Unreachable: return fmt::format("couldn't connect to {}:{}", e.host, e.port);
    case K::Cancelled: return "connection cancelled";
    case K::NoJumpHosts: return "no jump hosts to connect through";
    case K::ViewClosed: return "the connection's view was closed";
    case K::PromptCancelled: return "authentication request cancelled";
  }
  return {};
}

std::string text_of(const RouteError& e) {
  using K = RouteError::Kind;
  switch (e.kind) {
    case K::JumpDeleted: return fmt::format("jump host {} was deleted", e.number);
    case K::Jump: return fmt::format("jump host \u201c{}\u201d", e.name);
    case K::JumpForward:
      return fmt::format("jump host \u201c{}\u201d couldn't connect to {}:{}: {}", e.name, e.host, e.port,
                         text_of(e.problem));
    case K::ProxyUnreachable: return fmt::format("couldn't connect to the proxy at {}:{}", e.host, e.port);
    case K::Proxy: return "the proxy";
    case K::ProxyCommand: return "the proxy command";
    case K::ProxyCommandExited: {
      std::string s = e.code ? fmt::format("the proxy command exited with code {}", *e.code)
                             : std::string("the proxy command was ended");
      if (!e.output.empty()) s += ": " + e.output;
      return s;
    }
    case K::ProxyCommandUnsafe: return fmt::format("%{} in the proxy command isn't a plain name", e.token);
    case K::ProxyCommandUnsupported: return "proxy commands aren't supported here";
  }
  return {};
}

std::string text_of(const IoError& e) {
  return e.text;
}

std::string text_of(const ProxyError& e) {
  using K = ProxyError::Kind;
  switch (e.kind) {
    case K::BadCredentials: return "the proxy rejected the username or password";
    case K::AuthRequired: return "the proxy requires authentication";
    case K::Forbidden: return "the proxy doesn't allow " + e.target;
    case K::ReplyTooLong: return "the proxy's reply is too long";
    case K::Closed: return "the proxy closed the connection without replying";
    case K::HttpBadGateway: return "the proxy couldn't connect to " + e.target + " (HTTP 502)";
    case K::HttpGatewayTimeout: return "the proxy timed out connecting to " + e.target + " (HTTP 504)";
    case K::HttpRefused: return "the proxy refused: " + e.status;
    case K::HttpUnrecognized: return "not an HTTP proxy's reply";
    case K::SocksUnrecognized: return "not a SOCKS5 proxy's reply";
    case K::SocksCredentialsTooLong: return "proxy username or password too long";
    case K::SocksNoPasswordAuth: return "the proxy doesn't take passwords";
    case K::SocksHostTooLong: return "hostname too long for SOCKS5";
    case K::SocksRulesForbid: return "the proxy's rules forbid " + e.target;
    case K::SocksNetworkUnreachable: return "the proxy can't reach " + e.target + ": network unreachable";
    case K::SocksHostUnreachable: return "the proxy can't reach " + e.target + ": host unreachable";
    case K::SocksRefused: return "the proxy can't reach " + e.target + ": connection refused";
    case K::SocksTimeout: return "the proxy timed out reaching " + e.target;
    case K::SocksInternal: return "the proxy failed internally reaching " + e.target;
    case K::SocksNoConnect: return "the proxy doesn't support CONNECT";
    case K::SocksAddressType: return "the proxy doesn't support this address type";
    case K::UnsafeTarget: return "not a host name or address a proxy can be asked for: " + e.target;
  }
  return {};
}

std::string text_of(const TimedOut& e) {
  return e.step + " timed out";
}

std::string text_of(const Timeout&) {
  return "Connection timeout";
}

std::string text_of(const Lent& e) {
  return e.failure ? e.failure->full_text() : std::string();
}

std::string text_of(JumpProblem problem) {
  switch (problem) {
    case JumpProblem::ConnectFailed: return "connection failed";
    case JumpProblem::Prohibited: return "port forwarding not allowed";
    case JumpProblem::TimedOut: return "connection timed out";
    case JumpProblem::ChannelFailed: return "no forwarding channel";
  }
  return {};
}

std::string Error::text() const {
  return std::visit([](const auto& v) { return text_of(v); }, value());
}

Error cancelled_error() {
  return ConnectError{ConnectError::Kind::Cancelled};
}

Error timeout_error() {
  return Timeout{};
}

Error io_error(int code, std::string_view what) {
  std::string text = std::strerror(code);
  if (!what.empty()) text = std::string(what) + ": " + text;
  return IoError{code, std::move(text)};
}

IoKind io_kind(const IoError& error) {
  switch (error.code) {
    case ECONNREFUSED: return IoKind::Refused;
    case EHOSTUNREACH: return IoKind::HostUnreachable;
    case ENETUNREACH: return IoKind::NetworkUnreachable;
    case ETIMEDOUT: return IoKind::TimedOut;
    case ECONNRESET: return IoKind::Reset;
    case ECONNABORTED: return IoKind::Aborted;
    default: return IoKind::Other;
  }
}

bool is_timeout(const Error& error) {
  if (error.find<Timeout>()) return true;
  const auto* lent = error.find<Lent>();
  return lent != nullptr && lent->failure && lent->failure->is_timeout();
}

}  // namespace korvane::net
