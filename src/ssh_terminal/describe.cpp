#include "ssh_terminal/describe.h"

#include <algorithm>
#include <array>
#include <string>

#include "i18n/lookup.h"
#include "ssh/connection/client_config.h"
#include "base/unicode.h"

namespace korvane::ssh_terminal {
namespace {

using i18n::Args;

std::string tr(std::string_view key, const Args& args = {}) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  const std::string_view text = hit ? hit->text : key;
  return args.empty() ? std::string(text) : i18n::fill_placeholders(text, args);
}

std::string path_text(const std::filesystem::path& path) {
  return base::utf8_lossy(path.string());
}

net_terminal::CauseDescriber causes_of(const ssh::Error& link) {
  return [&link](net_terminal::CauseText how) {
    const ssh::Error* causes = link.cause();
    if (causes == nullptr) return std::string();
    return how == net_terminal::CauseText::Chain ? describe_error_chain(*causes) : describe_ssh_error(*causes);
  };
}

std::string describe_known_hosts(const ssh::KnownHostsError& e) {
  using K = ssh::KnownHostsError::Kind;
  const std::string path = path_text(e.path);
  switch (e.kind) {
    case K::ReadFailed: return tr("ssh.known_hosts.read_failed", {{"path", path}});
    case K::WriteFailed: return tr("ssh.known_hosts.write_failed", {{"path", path}});
    case K::Corrupt: return tr("ssh.known_hosts.corrupt", {{"path", path}});
    case K::Unreadable: return tr("ssh.known_hosts.unreadable", {{"path", path}});
    case K::ChangedWhileSaving: return tr("ssh.known_hosts.changed_while_saving");
  }
  return {};
}

std::string describe_agent_reason(const ssh::AgentConnectError& e) {
  using K = ssh::AgentConnectError::Kind;
  switch (e.kind) {
    case K::NoSocket: return tr("ssh.agent.no_socket");
    case K::MissingSocket: return tr("ssh.agent.missing_socket", {{"path", e.path}});
    case K::NoResponse: return tr("ssh.agent.no_response");
    case K::ServiceNotRunning: return tr("ssh.agent.service_not_running");
    case K::Unsupported: return tr("ssh.agent.unsupported");
    case K::Other: return e.text;
  }
  return {};
}

// The legacy names are fixed by the connection layer's own test (client_config).
std::string describe_no_common(const ssh::LibraryError& e) {
  std::string theirs;
  const std::string separator = tr("common.list.separator");
  for (std::size_t i = 0; i < e.server.size(); ++i) {
    if (i > 0) theirs += separator;
    theirs += e.server[i];
  }
  const bool legacy_only = ssh::needs_legacy_algorithms(ssh::Error(e));
  switch (e.list) {
    case ssh::AlgorithmKind::Kex:
      return tr(legacy_only ? "ssh.error.legacy_only.kex" : "ssh.error.no_common.kex", {{"theirs", theirs}});
    case ssh::AlgorithmKind::Cipher:
      return tr(legacy_only ? "ssh.error.legacy_only.cipher" : "ssh.error.no_common.cipher", {{"theirs", theirs}});
    case ssh::AlgorithmKind::HostKey: return tr("ssh.error.no_common.host_key", {{"theirs", theirs}});
    case ssh::AlgorithmKind::Compression: return tr("ssh.error.no_common.compression", {{"theirs", theirs}});
    case ssh::AlgorithmKind::Mac: return tr("ssh.error.no_common.mac", {{"theirs", theirs}});
  }
  return {};
}

const char* missing_exec_key(const ssh::MissingAnswer& m) {
  switch (m.kind) {
    case 0: return m.rejected ? "ssh.exec.saved_password_rejected" : "ssh.exec.no_saved_password";
    case 1: return m.rejected ? "ssh.exec.saved_passphrase_rejected" : "ssh.exec.no_saved_passphrase";
    default: return "ssh.exec.keyboard_interactive";
  }
}

}  // namespace

std::string describe_auth_error(const ssh::AuthError& e) {
  using K = ssh::AuthError::Kind;
  switch (e.kind) {
    case K::MethodsUnknown: return tr("ssh.auth.methods_unknown");
    case K::AgentRejected: return tr("ssh.auth.agent_rejected");
    case K::AgentNoPublicKey: return tr("ssh.auth.agent_no_publickey");
    case K::RsaHash: return tr("ssh.auth.rsa_hash");
    case K::AgentHash: return tr("ssh.agent.hash");
    case K::KeyFailed: return tr("ssh.auth.key_failed");
    case K::KeyRejected: return tr("ssh.auth.key_rejected");
    case K::NoKeyAccepted: return tr("ssh.auth.no_key_accepted");
    case K::KeyNotChosen: return tr("ssh.key.not_chosen");
    case K::KeyUnreadable: {
      const std::string path = path_text(e.path);
      return tr("ssh.key.unreadable", {{"path", path}});
    }
    case K::KeyTooManyAttempts: return tr("ssh.key.too_many_attempts");
    case K::PasswordFailed: return tr("ssh.auth.password_failed");
    case K::Cancelled: return tr("ssh.auth.cancelled");
    case K::InvalidReply: return tr("ssh.auth.invalid_reply");
    case K::KeyboardStartFailed: return tr("ssh.auth.keyboard_start_failed");
    case K::KeyboardCancelled: return tr("ssh.auth.keyboard_cancelled");
    case K::KeyboardFailed: return tr("ssh.auth.keyboard_failed");
    case K::Failed: return tr("ssh.auth.failed");
    case K::KeyMissing: {
      const std::string path = path_text(e.path);
      return tr("ssh.key.missing", {{"path", path}});
    }
    case K::KeyTooCostly: return tr("host.pasted_key.too_costly");
  }
  return {};
}

std::string describe_agent_error(const ssh::AgentError& e) {
  using K = ssh::AgentError::Kind;
  switch (e.kind) {
    case K::Unreachable: {
      const std::string reason = describe_agent_reason(e.inner);
      return tr("ssh.agent.unreachable", {{"reason", reason}});
    }
    case K::Empty: return tr("ssh.agent.empty");
    case K::Unsigned: return tr("ssh.agent.unsigned");
  }
  return {};
}

std::string describe_channel_error(ssh::SessionError e) {
  static constexpr std::array<const char*, 15> kKeys{"ssh.terminal.session_failed",
                                                     "ssh.terminal.pty_refused",
                                                     "ssh.terminal.shell_refused",
                                                     "ssh.terminal.write_failed",
                                                     "ssh.terminal.resize_failed",
                                                     "ssh.exec.channel_failed",
                                                     "ssh.exec.send_failed",
                                                     "ssh.exec.refused",
                                                     "ssh.exec.timeout",
                                                     "ssh.exec.lost",
                                                     "ssh.terminal.sftp_refused",
                                                     "ssh.terminal.sftp_timeout",
                                                     "ssh.terminal.shell_only",
                                                     "ssh.terminal.shell_only_sftp",
                                                     "ssh.terminal.channel_limit"};
  return tr(kKeys[static_cast<std::size_t>(e)]);
}

std::string describe_missing_auth(const ssh::MissingAnswer& m) {
  switch (m.kind) {
    case 0: return tr(m.rejected ? "ssh.missing.password_rejected" : "ssh.missing.password");
    case 1: return tr(m.rejected ? "ssh.missing.passphrase_rejected" : "ssh.missing.passphrase");
    default: return tr("ssh.missing.keyboard_interactive");
  }
}

std::string describe_exec_failure(const ssh::ExecError& e, const ssh::Error* causes) {
  using K = ssh::ExecError::Kind;
  const std::string joined = causes ? join_error_texts(*causes) : std::string();
  switch (e.kind) {
    case K::RuntimeFailed: return tr("ssh.exec.runtime_failed", {{"error", joined}});
    case K::CommandFailed: return tr("ssh.exec.command_failed", {{"error", joined}});
    case K::Aborted: return tr("ssh.exec.aborted");
    case K::Refused: return tr("ssh.exec.refused");
    case K::Disconnected: return tr("ssh.exec.disconnected");
    case K::HostKeyChanged: return tr("ssh.exec.host_key_changed", {{"endpoint", e.endpoint}});
    case K::HostKeyUnknown: return tr("ssh.exec.host_key_unknown", {{"endpoint", e.endpoint}});
  }
  return {};
}

std::string describe_io_error_text(const ssh::Error& io_link) {
  if (const ssh::Error* inner = io_link.cause()) return describe_ssh_error(*inner);
  return io_link.text();
}

std::string describe_connect_io_error(const ssh::Error& io_link) {
  return net_terminal::describe_connect_io(io_link.get<ssh::IoError>(), describe_io_error_text(io_link));
}

std::string describe_ssh_error(const ssh::Error& link) {
  const ssh::Error* causes = link.cause();
  const ssh::ErrorValue& v = link.value();
  if (auto* e = std::get_if<ssh::ConnectError>(&v)) return net_terminal::describe_connect_error(*e);
  if (auto* e = std::get_if<ssh::RouteError>(&v)) return net_terminal::describe_route_error(*e, causes_of(link));
  if (auto* e = std::get_if<ssh::KnownHostsError>(&v)) return describe_known_hosts(*e);
  if (auto* e = std::get_if<ssh::AuthError>(&v)) return describe_auth_error(*e);
  if (auto* e = std::get_if<ssh::AgentError>(&v)) return describe_agent_error(*e);
  if (auto* e = std::get_if<ssh::ProxyError>(&v)) return describe_proxy_error(*e);
  if (auto* e = std::get_if<ssh::SessionError>(&v)) return describe_channel_error(*e);
  if (auto* e = std::get_if<ssh::MissingAnswer>(&v)) return describe_missing_auth(*e);
  if (std::holds_alternative<ssh::PasswordWanted>(v)) return tr("ssh.password_wanted");
  if (auto* e = std::get_if<ssh::ExecError>(&v)) return describe_exec_failure(*e, causes);
  if (std::holds_alternative<ssh::IoError>(v)) return describe_io_error_text(link);
  return link.text();
}

std::string join_error_texts(const ssh::Error& chain) {
  std::string out;
  for (const ssh::Error* e = &chain; e != nullptr; e = e->cause()) {
    if (e != &chain) out += ": ";
    out += describe_ssh_error(*e);
  }
  return out;
}

std::string describe_error_chain(const ssh::Error& chain) {
  for (const ssh::Error* e = &chain; e != nullptr; e = e->cause())
    if (e->get<ssh::RouteError>()) return describe_ssh_error(*e);
  for (const ssh::Error* e = &chain; e != nullptr; e = e->cause()) {
    if (auto* m = e->get<ssh::MissingAnswer>()) return describe_missing_auth(*m);
    if (e->get<ssh::IoError>()) return describe_connect_io_error(*e);
    if (auto* lib = e->get<ssh::LibraryError>()) {
      if (lib->kind == ssh::LibraryError::Kind::NoCommonAlgorithm) return describe_no_common(*lib);
      if (lib->kind == ssh::LibraryError::Kind::Timeout) return tr("ssh.error.timeout");
    }
  }
  return join_error_texts(chain);
}

std::string describe_connection_failure(const ssh::Error& error) {
  return describe_error_chain(error);
}
std::string describe_net_failure(const net::Error& error) {
  return describe_connection_failure(ssh::Error(error));
}
std::string describe_failure_head(const ssh::Error& error) {
  return describe_ssh_error(error);
}

std::string describe_lost_connection(const ssh::Error* error) {
  if (error == nullptr) return tr("ssh.lost.closed_by_server");
  for (const ssh::Error* e = error; e != nullptr; e = e->cause()) {
    if (auto* lib = e->get<ssh::LibraryError>()) {
      if (lib->kind == ssh::LibraryError::Kind::Disconnected) return tr("ssh.lost.closed_by_server");
      if (lib->kind == ssh::LibraryError::Kind::NoAnswer) return tr("ssh.lost.no_answer");
    }
    if (auto* io = e->get<ssh::IoError>()) {
      switch (ssh::io_kind(*io)) {
        case ssh::IoKind::Reset: return tr("ssh.lost.reset");
        case ssh::IoKind::Aborted: return tr("ssh.lost.aborted");
        case ssh::IoKind::TimedOut: return tr("ssh.error.timeout");
        default: return describe_io_error_text(*e);
      }
    }
  }
  return join_error_texts(*error);
}

std::string describe_exec_error(const ssh::Error& error, std::uint8_t failure) {
  if (auto* head = error.get<ssh::ExecError>()) return describe_exec_failure(*head, error.cause());
  if (failure == 2)
    if (auto* m = error.find<ssh::MissingAnswer>()) return tr(missing_exec_key(*m));
  return describe_error_chain(error);
}

std::string exit_signal_label(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kKnown{"ABRT", "ALRM", "FPE",  "HUP",  "ILL",  "INT",
                                                           "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};
  for (auto known : kKnown)
    if (name == known) return std::string(name);
  return "Custom(\"" + std::string(name) + "\")";
}

}  // namespace korvane::ssh_terminal
