/*
 * Turns SSH errors into text and carries them to and from the net library's error type. Text comes
 * from one visitor with an overload for each kind of value. On the way to net, values that net
 * knows are rebuilt level by level, and from the first one it doesn't know the rest of the chain
 * travels whole inside a lent failure. On the way back that failure is unwrapped again, so causes
 * survive the round trip.
 */
#include "ssh/error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace korvane::ssh {
namespace {

// The switch has no default, so compilers can warn when a new kind lacks a text; the empty string
// after it is only for a value outside the enumerators.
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

// Kind 0 is the password and 1 the passphrase; any other value reads as keyboard-interactive,
// where it makes no difference whether an answer was rejected.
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

// The inner error is used only when the agent couldn't be reached, which gives for example
// "couldn't connect to the SSH agent: no response".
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
  // Indexed by the enumerator's value, so the order must match SessionError exactly: a new
  // enumerator needs its text at the same position, or the later texts shift.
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

// std::visit compiles only if every alternative of ErrorValue has a matching overload, so a new
// error type can't be left without a text.
struct TextVisitor {
  std::string operator()(const ConnectError& e) const { return net::text_of(e); }
  std::string operator()(const RouteError& e) const { return net::text_of(e); }
  std::string operator()(const KnownHostsError& e) const { return known_hosts_text(e); }
  std::string operator()(const AuthError& e) const { return auth_text(e); }
  std::string operator()(const MissingAnswer& e) const { return missing_text(e); }
  std::string operator()(const PasswordWanted&) const { return "the server wants a password"; }
  std::string operator()(const AgentError& e) const { return agent_text(e); }
  std::string operator()(const LibraryError& e) const { return e.text; }
  std::string operator()(const IoError& e) const { return net::text_of(e); }
  std::string operator()(SessionError e) const { return session_text(e); }
  std::string operator()(const TerminalNotConnected&) const { return "the terminal isn't connected"; }
  std::string operator()(const ProxyError& e) const { return net::text_of(e); }
  std::string operator()(const ExecError& e) const { return korvane::ssh::text_of(e); }
  std::string operator()(const ChannelError& e) const { return korvane::ssh::text_of(e); }
  template <class T>
  requires requires(const T& e) { sftp::text_of(e); }
  // Takes the types that sftp has a text for. The overloads above win for their own types, because
  // a plain function beats a template that matches equally well.
  std::string operator()(const T& e) const { return sftp::text_of(e); }
  std::string operator()(const TimedOut& e) const { return net::text_of(e); }
};

// The error this library hands to net: its own chain, carried whole.
class SshFailure final : public net::LentFailure {
 public:
  explicit SshFailure(Error error) : error_(std::move(error)) {}
  // Gives from_net the original chain back once it has recognised this class.
  const Error& error() const { return error_; }
  std::string full_text() const override { return error_.full_text(); }
  // The qualified name is needed: inside the class the plain one would find this member instead of
  // the free function.
  bool is_timeout() const override { return korvane::ssh::is_timeout(error_); }

 private:
  Error error_;
};

// Converts one level and then its causes by recursion. A lent failure ends the walk, since it
// already carries its own chain.
Error from_net(const net::Error& error) {
  if (const auto* lent = error.get<net::Lent>()) {
    // A chain that this library lent comes back unchanged. A failure lent by someone else has no
    // type known here, so only its text is kept.
    if (const auto* own = dynamic_cast<const SshFailure*>(lent->failure.get())) return own->error();
    return LibraryError{LibraryError::Kind::Other, net::text_of(*lent)};
  }
  ErrorValue value = std::visit(
      [](const auto& v) -> ErrorValue {
        using V = std::decay_t<decltype(v)>;
        // net's timeout becomes the LibraryError kind that is_timeout looks for, so it's still
        // recognised as a timeout.
        if constexpr (std::is_same_v<V, net::Timeout>) {
          return timeout_error().value();
        } else if constexpr (std::is_same_v<V, net::Lent>) {
          // Lent values have already returned above, but the visitor must still compile for this
          // alternative.
          return LibraryError{LibraryError::Kind::Other, net::text_of(v)};
        } else {
          return v;
        }
      },
      error.value());
  if (const net::Error* cause = error.cause()) return Error(std::move(value), from_net(*cause));
  return Error(std::move(value));
}

// The value in net's own type, when it is one of the values net knows.
std::optional<net::ErrorValue> net_value(const ErrorValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<net::ErrorValue> {
        // Decided per type at compile time: a value that net's variant can be built from is copied
        // over, and any other yields nullopt.
        if constexpr (std::is_constructible_v<net::ErrorValue, decltype(v)>) {
          return net::ErrorValue(v);
        } else {
          return std::nullopt;
        }
      },
      value);
}

}  // namespace

Error::Error(const net::Error& error) : Error(from_net(error)) {}

// For example, a handshake ConnectError caused by a MissingAnswer becomes net's ConnectError with
// a lent failure as its cause, provided net doesn't know MissingAnswer; from_net then restores
// both levels.
net::Error to_net(const Error& error) {
  auto value = net_value(error.value());
  // The whole error is lent, not just its value, so the causes below it aren't lost.
  if (!value) return net::Lent{std::make_shared<const SshFailure>(error)};
  if (const Error* cause = error.cause()) return net::Error(std::move(*value), to_net(*cause));
  return std::move(*value);
}

std::string text_of(const ErrorValue& value) {
  return std::visit(TextVisitor{}, value);
}

// Words only the outermost value; causes aren't included.
std::string Error::text() const {
  return text_of(value());
}

Error cancelled_error() {
  return ConnectError{ConnectError::Kind::Cancelled};
}

// The kind is what marks this as a timeout; the text is only for display.
Error timeout_error() {
  return LibraryError{LibraryError::Kind::Timeout, "Connection timeout"};
}

// With a prefix of "read", ECONNREFUSED gives "read: " followed by the system's message; without
// one, the message stands alone. The code is kept beside the text.
Error io_error(int code, std::string_view what) {
  std::string text = std::strerror(code);
  if (!what.empty()) text = std::string(what) + ": " + text;
  return IoError{code, std::move(text)};
}

bool is_timeout(const Error& error) {
  const auto* lib = error.find<LibraryError>();
  return lib != nullptr && lib->kind == LibraryError::Kind::Timeout;
}

}  // namespace korvane::ssh
