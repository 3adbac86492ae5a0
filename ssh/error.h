#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error_chain.h"
#include "net/error.h"
#include "ssh/channel/channel_error.h"
#include "ssh/exec/exec_error.h"
#include "ssh/sftp/errors.h"

namespace korvane::ssh {

// The failures of reaching a peer are the net library's; an SSH error holds them as
// they are and takes a net error in whole.
using net::ConnectError;
using net::io_kind;
using net::IoError;
using net::IoKind;
using net::JumpProblem;
using net::ProxyError;
using net::RouteError;
using net::text_of;
using net::TimedOut;

struct KnownHostsError {
  enum class Kind : std::uint8_t { ReadFailed, WriteFailed, Corrupt, Unreadable, ChangedWhileSaving };
  Kind kind = Kind::ReadFailed;
  std::filesystem::path path;
};

struct AuthError {
  enum class Kind : std::uint8_t {
    MethodsUnknown,
    AgentRejected,
    AgentNoPublicKey,
    RsaHash,
    AgentHash,
    KeyFailed,
    KeyRejected,
    NoKeyAccepted,
    KeyNotChosen,
    KeyUnreadable,
    KeyTooManyAttempts,
    PasswordFailed,
    Cancelled,
    InvalidReply,
    KeyboardStartFailed,
    KeyboardCancelled,
    KeyboardFailed,
    Failed,
    KeyMissing,
    KeyTooCostly,
  };
  Kind kind = Kind::Failed;
  std::filesystem::path path;  // KeyUnreadable, KeyMissing, KeyTooCostly
};

// A question that this connection may not put to anybody. kind: 0 password,
// 1 passphrase, 2 keyboard-interactive.
struct MissingAnswer {
  std::uint8_t kind = 0;
  bool rejected = false;
  bool operator==(const MissingAnswer&) const = default;
};

struct PasswordWanted {};

struct AgentConnectError {
  enum class Kind : std::uint8_t { NoSocket, MissingSocket, NoResponse, ServiceNotRunning, Unsupported, Other };
  Kind kind = Kind::Other;
  std::string path;  // MissingSocket
  std::string text;  // Other
};

struct AgentError {
  enum class Kind : std::uint8_t { Unreachable, Empty, Unsigned };
  Kind kind = Kind::Unreachable;
  AgentConnectError inner;  // Unreachable
};

// Which algorithm list failed to find a common name.
enum class AlgorithmKind : std::uint8_t { Kex, HostKey, Cipher, Mac, Compression };

// An error of the SSH library itself.
struct LibraryError {
  // Disconnected: the server sent a disconnect or hung up; NoAnswer: keepalives went
  // unanswered.
  enum class Kind : std::uint8_t { Timeout, NoCommonAlgorithm, HostKeyNotTrusted, Disconnected, NoAnswer, Other };
  Kind kind = Kind::Other;
  std::string text;
  AlgorithmKind list = AlgorithmKind::Kex;  // NoCommonAlgorithm
  std::vector<std::string> client;
  std::vector<std::string> server;
};

enum class SessionError : std::uint8_t {
  SessionFailed,
  PtyRefused,
  ShellRefused,
  WriteFailed,
  ResizeFailed,
  ExecChannelFailed,
  ExecSendFailed,
  ExecRefused,
  ExecTimeout,
  ExecLost,
  SftpRefused,
  SftpTimeout,
  ShellOnly,
  ShellOnlySftp,
  ChannelLimit,  // the server allows no more channels on this connection
};

struct TerminalNotConnected {};

using ErrorValue =
    std::variant<ConnectError, RouteError, KnownHostsError, AuthError, MissingAnswer, PasswordWanted, AgentError,
                 LibraryError, IoError, SessionError, TerminalNotConnected, ProxyError, ExecError, ChannelError,
                 sftp::SftpError, sftp::UploadError, sftp::DownloadError, sftp::JournalError, sftp::EditError,
                 sftp::TextOpenError, sftp::SaveError, sftp::Cancelled, sftp::EventsClosed, sftp::SftpStatusError,
                 sftp::SftpLibraryError, sftp::JsonError, TimedOut>;

// One failure with the chain of failures beneath it; a link with a cause is the
// "wrapped" form.
class Error : public base::ErrorChain<Error, ErrorValue> {
 public:
  using ErrorChain::ErrorChain;
  // Link by link; a failure this library lent to net comes back as it left, and
  // net's plain time-out is the library's time-out.
  Error(const net::Error& error);  // NOLINT: net's errors rise into SSH's unchanged
  std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;

std::string text_of(const ErrorValue& value);

// The error for net, when a step lent to it fails: the links net knows as they are, the
// rest carried whole.
net::Error to_net(const Error& error);

// Shortcuts for the errors that many steps raise.
Error cancelled_error();
Error timeout_error();
Error io_error(int code, std::string_view what = {});
bool is_timeout(const Error& error);

}  // namespace korvane::ssh
