/*
 * Turns errno values and SSH error chains into translated sentences, and decides whether a failed
 * attempt may be repeated. Errno values first pass through os_kind, whose groups serve both the
 * bind sentences and the retry rule. The sentences are looked up by forward_text in the calling
 * thread's locale, and forward_failure repeats that lookup for each language. The retry rule looks
 * at the types and codes in the chain, so a change of wording can't alter it.
 */
#include "forward/errors.h"

#include <cerrno>
#include <cstring>

#include "hosts/model/endpoint.h"
#include "ssh/channel/channel.h"
#include "ssh_terminal/describe.h"

namespace korvane::forward {
namespace {

enum class OsKind : std::uint8_t {
  PermissionDenied,
  AddressInUse,
  AddressNotAvailable,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  NetworkDown,
  BrokenPipe,
  TimedOut,
  Other,
};

// Codes that are treated alike share a kind, such as EACCES with EPERM and EPIPE with ESHUTDOWN.
// Moving a code to another kind can change both its bind sentence and whether it is retried.
OsKind os_kind(int code) {
  switch (code) {
    case EACCES:
    case EPERM: return OsKind::PermissionDenied;
    case EADDRINUSE: return OsKind::AddressInUse;
    case EADDRNOTAVAIL: return OsKind::AddressNotAvailable;
    case ECONNREFUSED: return OsKind::ConnectionRefused;
    case ECONNRESET: return OsKind::ConnectionReset;
    case EHOSTUNREACH: return OsKind::HostUnreachable;
    case ENETUNREACH: return OsKind::NetworkUnreachable;
    case ECONNABORTED: return OsKind::ConnectionAborted;
    case ENOTCONN: return OsKind::NotConnected;
    case ENETDOWN: return OsKind::NetworkDown;
    case EPIPE:
    case ESHUTDOWN: return OsKind::BrokenPipe;
    case ETIMEDOUT: return OsKind::TimedOut;
    default: return OsKind::Other;
  }
}

// Kinds that mean a lost or unreachable peer are retried. Permission, an address in use or not
// available, and unlisted codes are not: ECONNREFUSED gives true, EINVAL becomes Other and gives
// false.
bool retryable_os(int code) {
  switch (os_kind(code)) {
    case OsKind::ConnectionRefused:
    case OsKind::ConnectionReset:
    case OsKind::HostUnreachable:
    case OsKind::NetworkUnreachable:
    case OsKind::ConnectionAborted:
    case OsKind::NotConnected:
    case OsKind::NetworkDown:
    case OsKind::BrokenPipe:
    case OsKind::TimedOut: return true;
    default: return false;
  }
}

std::string bind_text(std::string_view host, std::uint16_t port) {
  return hosts::format_address_port(host, port);
}

}  // namespace

std::string forward_text(std::string_view key, const i18n::Args& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  // A missing key is returned as it stands, with no placeholders filled.
  if (!hit) return std::string(key);
  return i18n::fill_placeholders(hit->text, args);
}

// The lambda may hold references because it has run for each language before this returns. The
// arguments are the same in all languages, so they should be names, numbers or addresses, not
// words already translated.
FailureText forward_failure(std::string_view key, const i18n::Args& args) {
  return FailureText::in_every_language([&] { return forward_text(key, args); });
}

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU form: it may return a static text instead of filling the buffer.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  // The message may point into the local buffer, so it is copied into a string before the function
  // returns.
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// The order sets which reason wins. A null error is tested first because there is no chain to look
// into, whatever the marks say. A changed key comes before an unknown one, since both marks can be
// set together, and both come before a missing answer.
std::string describe_connect_failure(const ssh::Error* error, std::string_view bind_host, std::uint16_t bind_port,
                                     bool unknown_key, bool key_changed) {
  if (error == nullptr) return forward_text("forward.error.remote_listen", {{"bind", bind_text(bind_host, bind_port)}});
  if (key_changed) return forward_text("forward.error.key_changed");
  if (unknown_key) return forward_text("forward.error.unknown_key");
  // find also looks through the causes, so an answer missing deep in the handshake is still named.
  if (const auto* missing = error->find<ssh::MissingAnswer>()) {
    switch (missing->kind) {
      case 0: return forward_text("forward.error.needs_password");
      case 1: return forward_text("forward.error.needs_passphrase");
      default: return forward_text("forward.error.needs_interactive");
    }
  }
  return ssh_terminal::describe_connection_failure(*error);
}

std::string describe_bind_failure(int code, std::string_view bind_host, std::uint16_t bind_port) {
  const std::string port = std::to_string(bind_port);
  switch (os_kind(code)) {
    case OsKind::PermissionDenied: return forward_text("forward.error.port_denied", {{"port", port}});
    case OsKind::AddressInUse: return forward_text("forward.error.port_in_use", {{"port", port}});
    case OsKind::AddressNotAvailable: return forward_text("forward.error.no_such_address", {{"host", bind_host}});
    // The remaining codes, the connection kinds among them, get the general sentence with the full
    // address and the system's own message.
    default:
      return forward_text("forward.error.bind_failed",
                          {{"bind", bind_text(bind_host, bind_port)}, {"error", os_error_text(code)}});
  }
}

std::optional<std::string> describe_channel_open_failure(const ssh::Error* failure, std::string_view target) {
  if (failure == nullptr) return forward_text("forward.error.server_timed_out", {{"target", target}});
  const std::uint32_t reason = ssh::open_refusal_reason(*failure);
  // Zero means that the failure carries no refusal code from the server, so there is nothing to
  // tell about the target.
  if (reason == 0) return std::nullopt;
  // These are the SSH protocol's reason codes for a refused channel. A code beyond 4, such as 7,
  // gets the general refusal.
  switch (reason) {
    case 1: return forward_text("forward.error.prohibited", {{"target", target}});
    case 2: return forward_text("forward.error.server_connect_failed", {{"target", target}});
    case 3: return forward_text("forward.error.unsupported");
    case 4: return forward_text("forward.error.resource_shortage");
    default: return forward_text("forward.error.refused", {{"target", target}});
  }
}

// The count is used twice: to choose the plural form in the current locale and to fill the
// placeholder.
std::string reconnects_used_text(std::uint64_t count) {
  const std::string key =
      i18n::plural_key_in(i18n::locale_name(i18n::current_locale_value()), "forward.error.reconnects_used", count);
  return forward_text(key, {{"count", std::to_string(count)}});
}

// Walks from the outer error down its causes, and one match at any depth is enough. An unreachable
// host wrapping ECONNREFUSED has no match at the first step and returns true at the second. A
// cause that doesn't match never stops the walk.
bool is_retryable_failure(const ssh::Error& error) {
  for (const ssh::Error* e = &error; e != nullptr; e = e->cause()) {
    if (const auto* io = e->get<ssh::IoError>(); io && retryable_os(io->code)) return true;
    if (e->get<ssh::TimedOut>()) return true;
    if (const auto* library = e->get<ssh::LibraryError>()) {
      using K = ssh::LibraryError::Kind;
      if (library->kind == K::Timeout || library->kind == K::Disconnected || library->kind == K::NoAnswer) return true;
    }
    if (const auto* channel = e->get<ssh::ChannelError>(); channel && channel->kind == ssh::ChannelError::Kind::Failed)
      return true;  // the session broke under a request
  }
  // Wrong passwords and untrusted host keys end here when nothing else in their chain matches, as
  // repeating the attempt would meet the same answer.
  return false;
}

}  // namespace korvane::forward
