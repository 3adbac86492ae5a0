#include "ssh/error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace korvane::ssh {
namespace {

std::string connect_text(const ConnectError& e) {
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

std::string route_text(const RouteError& e) {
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

std::string known_hosts_text(const KnownHostsError& e) {
  using K = KnownHostsError::Kind;
  const std::string p = e.path.string();
  switch (e.kind) {
    case K::ReadFailed: return "couldn't read the known hosts file " + p;
    case K::WriteFailed: return "couldn't write the known hosts file " + p;
    case K::Corrupt: return "the known hosts file " + p + " is damaged";
    case K::Unreadable: return "the known hosts file " + p + " is unreadable";
    case K::ChangedWhileSaving: return "the known hosts file changed while saving the host key";
  }
  return {};
}

std::string auth_text(const AuthError& e) {
  using K = AuthError::Kind;
  switch (e.kind) {
    case K::MethodsUnknown: return "couldn't ask the server for its login methods";
    case K::AgentRejected: return "the server accepted no key in the SSH agent";
    case K::AgentNoPublicKey: return "the server doesn't take public keys";
    case K::RsaHash: return "couldn't agree on an RSA signature algorithm";
    case K::AgentHash: return "couldn't agree on a signature algorithm for the agent";
    case K::KeyFailed: return "private key authentication failed";
    case K::KeyRejected: return "the server didn't accept the private key";
    case K::NoKeyAccepted: return "the server accepted none of the default keys";
    case K::KeyNotChosen: return "no private key file chosen";
    case K::KeyUnreadable: return "couldn't read the private key file " + e.path.string();
    case K::KeyTooManyAttempts: return "too many incorrect passphrases";
    case K::PasswordFailed: return "password authentication failed";
    case K::Cancelled: return "authentication cancelled";
    case K::InvalidReply: return "invalid authentication reply";
    case K::KeyboardStartFailed: return "couldn't start keyboard-interactive login";
    case K::KeyboardCancelled: return "keyboard-interactive login cancelled";
    case K::KeyboardFailed: return "keyboard-interactive login failed";
    case K::Failed: return "the server accepted none of the login methods";
    case K::KeyMissing: return "the private key file " + e.path.string() + " doesn't exist";
    case K::KeyTooCostly:
      return "the private key file " + e.path.string() + " asks for more key derivation work than key tools write";
  }
  return {};
}

std::string missing_text(const MissingAnswer& e) {
  switch (e.kind) {
    case 0: return e.rejected ? "incorrect username or password" : "no password entered";
    case 1: return e.rejected ? "incorrect private key passphrase" : "the private key needs a passphrase";
    default: return "the server asks keyboard-interactive questions";
  }
}

std::string agent_connect_text(const AgentConnectError& e) {
  using K = AgentConnectError::Kind;
  switch (e.kind) {
    case K::NoSocket: return "SSH_AUTH_SOCK isn't set";
    case K::MissingSocket: return e.path + " doesn't exist";
    case K::NoResponse: return "no response";
    case K::ServiceNotRunning: return "the agent service isn't running";
    case K::Unsupported: return "not supported on this platform";
    case K::Other: return e.text;
  }
  return {};
}

std::string agent_text(const AgentError& e) {
  using K = AgentError::Kind;
  switch (e.kind) {
    case K::Unreachable: return "couldn't connect to the SSH agent: " + agent_connect_text(e.inner);
    case K::Empty: return "the SSH agent has no keys";
    case K::Unsigned: return "the SSH agent refused to sign";
  }
  return {};
}

std::string session_text(SessionError e) {
  static constexpr const char* texts[] = {
      "couldn't open an SSH session channel",
      "the server refused to create a terminal",
      "the server refused to start a shell",
      "couldn't write to the remote terminal",
      "couldn't resize the remote terminal",
      "couldn't open an SSH channel",
      "couldn't send the command",
      "the server refused to run the command",
      "the command timed out",
      "the connection closed before the command finished",
      "the server doesn't offer SFTP",
      "opening SFTP timed out",
      "this connection carries the shell only",
      "this connection carries the shell only, not SFTP",
      "the server allows no more channels on this connection",
  };
  return texts[static_cast<std::size_t>(e)];
}

std::string proxy_text(const ProxyError& e) {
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

struct TextVisitor {
  std::string operator()(const ConnectError& e) const { return connect_text(e); }
  std::string operator()(const RouteError& e) const { return route_text(e); }
  std::string operator()(const KnownHostsError& e) const { return known_hosts_text(e); }
  std::string operator()(const AuthError& e) const { return auth_text(e); }
  std::string operator()(const MissingAnswer& e) const { return missing_text(e); }
  std::string operator()(const PasswordWanted&) const { return "the server wants a password"; }
  std::string operator()(const AgentError& e) const { return agent_text(e); }
  std::string operator()(const LibraryError& e) const { return e.text; }
  std::string operator()(const IoError& e) const { return e.text; }
  std::string operator()(SessionError e) const { return session_text(e); }
  std::string operator()(const TerminalNotConnected&) const { return "the terminal isn't connected"; }
  std::string operator()(const ProxyError& e) const { return proxy_text(e); }
  std::string operator()(const ExecError& e) const { return korvane::ssh::text_of(e); }
  std::string operator()(const ChannelError& e) const { return korvane::ssh::text_of(e); }
  template <class T>
  requires requires(const T& e) { sftp::text_of(e); }
  std::string operator()(const T& e) const { return sftp::text_of(e); }
  std::string operator()(const TimedOut& e) const { return e.step + " timed out"; }
};

}  // namespace

std::string text_of(JumpProblem problem) {
  switch (problem) {
    case JumpProblem::ConnectFailed: return "connection failed";
    case JumpProblem::Prohibited: return "port forwarding not allowed";
    case JumpProblem::TimedOut: return "connection timed out";
    case JumpProblem::ChannelFailed: return "no forwarding channel";
  }
  return {};
}

std::string text_of(const ErrorValue& value) {
  return std::visit(TextVisitor{}, value);
}

std::string Error::text() const {
  return text_of(value_);
}

std::string Error::full_text() const {
  std::string s = text();
  for (const Error* e = cause(); e != nullptr; e = e->cause()) s += ": " + e->text();
  return s;
}

Error cancelled_error() {
  return ConnectError{ConnectError::Kind::Cancelled};
}

Error timeout_error() {
  return LibraryError{LibraryError::Kind::Timeout, "Connection timeout"};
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
  const auto* lib = error.find<LibraryError>();
  return lib != nullptr && lib->kind == LibraryError::Kind::Timeout;
}

}  // namespace korvane::ssh
