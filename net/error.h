#pragma once

// The failures of reaching a peer: resolving, connecting, proxies, proxy commands,
// questions and time limits. A step another library lends (a jump host's SSH session)
// fails with that library's own error, carried whole as a `LentFailure`.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/error_chain.h"

namespace korvane::net {

// Why a jump host could not open its forwarding channel.
enum class JumpProblem : std::uint8_t { ConnectFailed, Prohibited, TimedOut, ChannelFailed };

struct ConnectError {
  enum class Kind : std::uint8_t { Handshake, Unreachable, Cancelled, NoJumpHosts, ViewClosed, PromptCancelled };
  Kind kind = Kind::Handshake;
  std::string host;  // Unreachable
  std::uint16_t port = 0;
};

struct RouteError {
  enum class Kind : std::uint8_t {
    JumpDeleted,
    Jump,
    JumpForward,
    ProxyUnreachable,
    Proxy,
    ProxyCommand,
    ProxyCommandExited,
    ProxyCommandUnsafe,
    ProxyCommandUnsupported,
  };
  Kind kind = Kind::Proxy;
  std::uint64_t number = 0;  // JumpDeleted
  std::string name;          // Jump, JumpForward
  std::string host;          // JumpForward, ProxyUnreachable
  std::uint16_t port = 0;    // JumpForward, ProxyUnreachable
  JumpProblem problem = JumpProblem::ChannelFailed;
  std::optional<std::int32_t> code;  // ProxyCommandExited
  std::string output;                // ProxyCommandExited
  char token = 0;                    // ProxyCommandUnsafe
};

// A timed step that ran out of time, named by what was running then ("the name lookup
// of example.com"). Its cause is the plain time-out.
struct TimedOut {
  std::string step;
};

// The plain time-out beneath every TimedOut link.
struct Timeout {};

// An operating-system failure (socket, file, process). A link of this kind that has a
// cause wraps it (a proxy's refusal carried as a socket error).
struct IoError {
  int code = 0;  // errno value
  std::string text;
};

enum class IoKind : std::uint8_t { Refused, HostUnreachable, NetworkUnreachable, TimedOut, Reset, Aborted, Other };
IoKind io_kind(const IoError& error);

// A failed exchange with an HTTP or SOCKS5 proxy.
struct ProxyError {
  enum class Kind : std::uint8_t {
    BadCredentials,
    AuthRequired,
    Forbidden,
    ReplyTooLong,
    Closed,
    HttpBadGateway,
    HttpGatewayTimeout,
    HttpRefused,
    HttpUnrecognized,
    SocksUnrecognized,
    SocksCredentialsTooLong,
    SocksNoPasswordAuth,
    SocksHostTooLong,
    SocksRulesForbid,
    SocksNetworkUnreachable,
    SocksHostUnreachable,
    SocksRefused,
    SocksTimeout,
    SocksInternal,
    SocksNoConnect,
    SocksAddressType,
    UnsafeTarget,
  };
  Kind kind = Kind::Closed;
  std::string target;  // the target text, or the host refused by UnsafeTarget
  std::string status;  // HttpRefused: the reply's first line
};

// The whole error chain of a lent step, kept for its library to take back unchanged.
class LentFailure {
 public:
  virtual ~LentFailure() = default;
  virtual std::string full_text() const = 0;
  virtual bool is_timeout() const = 0;
};

struct Lent {
  std::shared_ptr<const LentFailure> failure;
};

using ErrorValue = std::variant<ConnectError, RouteError, IoError, ProxyError, TimedOut, Timeout, Lent>;

// One failure with the chain of failures beneath it.
class Error : public base::ErrorChain<Error, ErrorValue> {
 public:
  using ErrorChain::ErrorChain;
  std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;

std::string text_of(const ConnectError& error);
std::string text_of(const RouteError& error);
std::string text_of(const IoError& error);
std::string text_of(const ProxyError& error);
std::string text_of(const TimedOut& error);
std::string text_of(const Timeout& error);
std::string text_of(const Lent& error);
std::string text_of(JumpProblem problem);

// Shortcuts for the errors that many steps raise.
Error cancelled_error();
Error timeout_error();
Error io_error(int code, std::string_view what = {});
bool is_timeout(const Error& error);

}  // namespace korvane::net
