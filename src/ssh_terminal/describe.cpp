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

std::string describe_connect(const ssh::ConnectError& e) {
  using K = ssh::ConnectError::Kind;
  switch (e.kind) {
    case K::Handshake: return tr("ssh.connect.failed");
    case K::Unreachable: {
      const std::string port = std::to_string(e.port);
      return tr("ssh.route.connect_failed", {{"host", e.host}, {"port", port}});
    }
    case K::Cancelled: return tr("ssh.connect.cancelled");
    case K::NoJumpHosts: return tr("ssh.jump.none");
    case K::ViewClosed: return tr("ssh.prompt.view_closed");
    case K::PromptCancelled: return tr("ssh.prompt.request_cancelled");
  }
  return {};
}

std::string jump_forward_key(ssh::JumpProblem problem) {
  switch (problem) {
    case ssh::JumpProblem::ConnectFailed: return "ssh.jump.forward.connect_failed";
    case ssh::JumpProblem::Prohibited: return "ssh.jump.forward.prohibited";
    case ssh::JumpProblem::TimedOut: return "ssh.jump.forward.timed_out";
    case ssh::JumpProblem::ChannelFailed: return "ssh.jump.forward.channel_failed";
  }
  return {};
}

std::string chain_or_empty(const ssh::Error* causes) {
  return causes ? describe_error_chain(*causes) : std::string();
}
std::string first_or_empty(const ssh::Error* causes) {
  return causes ? describe_ssh_error(*causes) : std::string();
}

std::string describe_route(const ssh::RouteError& e, const ssh::Error* causes) {
  using K = ssh::RouteError::Kind;
  switch (e.kind) {
    case K::JumpDeleted: {
      const std::string number = std::to_string(e.number);
      return tr("ssh.jump.deleted", {{"number", number}});
    }
    case K::Jump: {
      const std::string reason = chain_or_empty(causes);
      return tr("ssh.jump.failed", {{"name", e.name}, {"reason", reason}});
    }
    case K::JumpForward: {
      const std::string port = std::to_string(e.port);
      return tr(jump_forward_key(e.problem), {{"name", e.name}, {"host", e.host}, {"port", port}});
    }
    case K::ProxyUnreachable: {
      const std::string port = std::to_string(e.port);
      const std::string reason = chain_or_empty(causes);
      return tr("ssh.proxy.connect_failed", {{"host", e.host}, {"port", port}, {"reason", reason}});
    }
    case K::Proxy: return first_or_empty(causes);
    case K::ProxyCommand: {
      const std::string reason = first_or_empty(causes);
      return tr("ssh.proxy_command.start_failed", {{"reason", reason}});
    }
    case K::ProxyCommandExited: {
      if (e.code) {
        const std::string code = std::to_string(*e.code);
        if (e.output.empty()) return tr("ssh.proxy_command.exited_silently", {{"code", code}});
        return tr("ssh.proxy_command.exited", {{"code", code}, {"output", e.output}});
      }
      if (e.output.empty()) return tr("ssh.proxy_command.ended_silently");
      return tr("ssh.proxy_command.ended", {{"output", e.output}});
    }
    case K::ProxyCommandUnsafe: {
      const std::string token = std::string("%") + e.token;
      return tr("ssh.proxy_command.unsafe", {{"token", token}});
    }
    case K::ProxyCommandUnsupported: return tr("ssh.proxy_command.unsupported");
  }
  return {};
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

bool blank(std::string_view text) {
  return base::is_blank(text);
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

std::string describe_proxy_error(const ssh::ProxyError& e) {
  using K = ssh::ProxyError::Kind;
  const Args target{{"target", e.target}};
  switch (e.kind) {
    case K::BadCredentials: return tr("ssh.proxy.bad_credentials");
    case K::AuthRequired: return tr("ssh.proxy.auth_required");
    case K::Forbidden: return tr("ssh.proxy.forbidden", target);
    case K::ReplyTooLong: return tr("ssh.proxy.reply_too_long");
    case K::Closed: return tr("ssh.proxy.closed");
    case K::HttpBadGateway: return tr("ssh.proxy.http.bad_gateway", target);
    case K::HttpGatewayTimeout: return tr("ssh.proxy.http.gateway_timeout", target);
    case K::HttpRefused: return tr("ssh.proxy.http.refused", {{"status", e.status}});
    case K::HttpUnrecognized: return tr("ssh.proxy.http.unrecognized");
    case K::SocksUnrecognized: return tr("ssh.proxy.socks.unrecognized");
    case K::SocksCredentialsTooLong: return tr("ssh.proxy.socks.credentials_too_long");
    case K::SocksNoPasswordAuth: return tr("ssh.proxy.socks.no_password_auth");
    case K::SocksHostTooLong: return tr("ssh.proxy.socks.host_too_long");
    case K::SocksRulesForbid: return tr("ssh.proxy.socks.rules_forbid", target);
    case K::SocksNetworkUnreachable: return tr("ssh.proxy.socks.network_unreachable", target);
    case K::SocksHostUnreachable: return tr("ssh.proxy.socks.host_unreachable", target);
    case K::SocksRefused: return tr("ssh.proxy.socks.refused", target);
    case K::SocksTimeout: return tr("ssh.proxy.socks.timeout", target);
    case K::SocksInternal: return tr("ssh.proxy.socks.internal", target);
    case K::SocksNoConnect: return tr("ssh.proxy.socks.no_connect");
    case K::SocksAddressType: return tr("ssh.proxy.socks.address_type");
    case K::UnsafeTarget: return tr("ssh.proxy.unsafe_target", target);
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
  const ssh::IoError* io = io_link.get<ssh::IoError>();
  switch (io ? ssh::io_kind(*io) : ssh::IoKind::Other) {
    case ssh::IoKind::HostUnreachable:
    case ssh::IoKind::NetworkUnreachable: return tr("ssh.error.unreachable");
    case ssh::IoKind::Refused: return tr("ssh.error.refused");
    case ssh::IoKind::TimedOut: return tr("ssh.error.timeout");
    default: {
      const std::string inner = describe_io_error_text(io_link);
      return tr("ssh.error.connect_failed", {{"error", inner}});
    }
  }
}

std::string describe_ssh_error(const ssh::Error& link) {
  const ssh::Error* causes = link.cause();
  const ssh::ErrorValue& v = link.value();
  if (auto* e = std::get_if<ssh::ConnectError>(&v)) return describe_connect(*e);
  if (auto* e = std::get_if<ssh::RouteError>(&v)) return describe_route(*e, causes);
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
std::string describe_failure_head(const ssh::Error& error) {
  return describe_ssh_error(error);
}
std::string join_failure_texts(const ssh::Error& error) {
  return join_error_texts(error);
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

std::string auth_prompt_title(const ssh::LoginPrompt& p) {
  switch (p.prompt.kind) {
    case ssh::AuthPrompt::Kind::Password: return tr("ssh.auth.prompt_title");
    case ssh::AuthPrompt::Kind::Passphrase: return tr("ssh.key.prompt_title");
    case ssh::AuthPrompt::Kind::KeyboardInteractive: return p.prompt.name;
  }
  return {};
}

std::vector<terminal::QuestionField> auth_prompt_field(const ssh::LoginPrompt& p) {
  switch (p.prompt.kind) {
    case ssh::AuthPrompt::Kind::Password: return {{tr("ssh.auth.password_field"), false}};
    case ssh::AuthPrompt::Kind::Passphrase: return {{tr("ssh.key.passphrase_field"), false}};
    case ssh::AuthPrompt::Kind::KeyboardInteractive: {
      std::vector<terminal::QuestionField> fields;
      for (const auto& q : p.prompt.prompts) fields.push_back({q.text, q.echo});
      return fields;
    }
  }
  return {};
}

std::string auth_prompt_instructions(const ssh::LoginPrompt& p) {
  const ssh::AuthPrompt& a = p.prompt;
  std::string base;
  switch (a.kind) {
    case ssh::AuthPrompt::Kind::Password:
      base = tr(a.rejected ? "ssh.auth.saved_password_rejected" : "ssh.auth.enter_password");
      break;
    case ssh::AuthPrompt::Kind::Passphrase: {
      const std::string path = path_text(a.key_path);
      base = tr(a.rejected ? "ssh.key.saved_passphrase_rejected" : "ssh.key.enter_passphrase", {{"path", path}});
      break;
    }
    case ssh::AuthPrompt::Kind::KeyboardInteractive:
      if (!a.rejected) {
        base = a.instructions;
      } else {
        base = tr("ssh.auth.saved_password_rejected");
        if (!blank(a.instructions)) base += "\n" + a.instructions;
      }
      break;
  }
  if (!p.jump_host) return base;
  if (blank(base)) return tr("connection.jump_host.instructions", {{"name", *p.jump_host}});
  return tr("connection.jump_host.with_instructions", {{"name", *p.jump_host}, {"instructions", base}});
}

std::string describe_unknown_host(const ssh::UnknownHostKey& q) {
  const std::string port = std::to_string(q.port);
  Args args{{"host", q.host}, {"port", port}, {"algorithm", q.algorithm}, {"fingerprint", q.fingerprint}};
  if (!q.jump_host) return tr("connection.unknown_host.description", args);
  args.emplace_back("jump_host", *q.jump_host);
  return tr("connection.unknown_host.jump_host_description", args);
}

std::string exit_signal_label(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kKnown{"ABRT", "ALRM", "FPE",  "HUP",  "ILL",  "INT",
                                                           "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};
  for (auto known : kKnown)
    if (name == known) return std::string(name);
  return "Custom(\"" + std::string(name) + "\")";
}

}  // namespace korvane::ssh_terminal
