/*
 * Turns typed connection errors and login prompts into sentences of the current interface
 * language. A failure arrives as a chain of links: describe_chain picks the link to tell about,
 * describe_link chooses the wording by its type, and a route error may ask back for the text of
 * its causes, which runs the same path again further down the chain. The prompt functions choose
 * by prompt kind instead, and the instructions are wrapped once more when a jump host is asking.
 * Nothing is kept between calls, so the locale is read anew for each text.
 */
#include "net_terminal/describe.h"

#include <filesystem>
#include <string>

#include "base/unicode.h"
#include "i18n/lookup.h"

namespace korvane::net_terminal {
namespace {

using i18n::Args;

// A key without a translation stands in as its own text, so a gap in the catalogue shows as the
// key and not as an empty message.
std::string tr(std::string_view key, const Args& args = {}) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  const std::string_view text = hit ? hit->text : key;
  return args.empty() ? std::string(text) : i18n::fill_placeholders(text, args);
}

// A path can hold bytes that are not UTF-8; they are replaced here so that the sentence around it
// stays valid text.
std::string path_text(const std::filesystem::path& path) {
  return base::utf8_lossy(path.string());
}

// Gives a key and not a sentence: describe_route_error translates it with the same name, host and
// port whatever the problem.
std::string jump_forward_key(net::JumpProblem problem) {
  switch (problem) {
    case net::JumpProblem::ConnectFailed: return "ssh.jump.forward.connect_failed";
    case net::JumpProblem::Prohibited: return "ssh.jump.forward.prohibited";
    case net::JumpProblem::TimedOut: return "ssh.jump.forward.timed_out";
    case net::JumpProblem::ChannelFailed: return "ssh.jump.forward.channel_failed";
  }
  return {};
}

bool blank(std::string_view text) {
  return base::is_blank(text);
}

// Declared ahead because the two depend on each other: a link may ask for its causes, and these
// are links again.
std::string describe_chain(const net::Error& chain);

std::string describe_link(const net::Error& link);

// The result holds the link by reference and must not outlive it; describe_link uses it up within
// one call. It starts at the cause and never at the link itself, so each nested description has a
// shorter chain and the recursion ends.
CauseDescriber causes_of(const net::Error& link) {
  return [&link](CauseText how) {
    const net::Error* causes = link.cause();
    if (causes == nullptr) return std::string();
    return how == CauseText::Chain ? describe_chain(*causes) : describe_link(*causes);
  };
}

// An I/O link that wraps another error is described by that error; its own text serves only when
// nothing lies beneath.
std::string describe_io_text(const net::Error& io_link) {
  if (const net::Error* inner = io_link.cause()) return describe_link(*inner);
  return io_link.text();
}

// Types without a branch here, a timeout among them, show the link's own text.
std::string describe_link(const net::Error& link) {
  const net::ErrorValue& v = link.value();
  if (auto* e = std::get_if<net::ConnectError>(&v)) return describe_connect_error(*e);
  if (auto* e = std::get_if<net::RouteError>(&v)) return describe_route_error(*e, causes_of(link));
  if (auto* e = std::get_if<net::ProxyError>(&v)) return describe_proxy_error(*e);
  if (std::holds_alternative<net::IoError>(v)) return describe_io_text(link);
  return link.text();
}

// Reached only when the chain holds no route, I/O or timeout link. Links a, b and c give "a: b:
// c". The separator depends on the link's position and not on the text so far, so an empty first
// text is still followed by one.
std::string join_texts(const net::Error& chain) {
  std::string out;
  for (const net::Error* e = &chain; e != nullptr; e = e->cause()) {
    if (e != &chain) out += ": ";
    out += describe_link(*e);
  }
  return out;
}

// The entire chain is searched for a route error first, so one beneath a timeout still wins over
// it. For a failed jump over a refused socket, describe_link asks for the causes, this function
// runs again on the socket's link, and the refusal becomes the reason inside the jump's sentence.
std::string describe_chain(const net::Error& chain) {
  for (const net::Error* e = &chain; e != nullptr; e = e->cause())
    if (e->get<net::RouteError>()) return describe_link(*e);
  // Without a route error the outermost I/O or timeout link decides, and the links around it are
  // left out.
  for (const net::Error* e = &chain; e != nullptr; e = e->cause()) {
    if (const auto* io = e->get<net::IoError>()) return describe_connect_io(io, describe_io_text(*e));
    if (e->get<net::Timeout>()) return tr("ssh.error.timeout");
  }
  return join_texts(chain);
}

}  // namespace

std::string describe_connect_error(const net::ConnectError& e) {
  using K = net::ConnectError::Kind;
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

// Only the kinds that quote a reason call causes; the others are told from the error's own fields.
std::string describe_route_error(const net::RouteError& e, const CauseDescriber& causes) {
  using K = net::RouteError::Kind;
  switch (e.kind) {
    case K::JumpDeleted: {
      const std::string number = std::to_string(e.number);
      return tr("ssh.jump.deleted", {{"number", number}});
    }
    case K::Jump: {
      const std::string reason = causes(CauseText::Chain);
      return tr("ssh.jump.failed", {{"name", e.name}, {"reason", reason}});
    }
    case K::JumpForward: {
      const std::string port = std::to_string(e.port);
      return tr(jump_forward_key(e.problem), {{"name", e.name}, {"host", e.host}, {"port", port}});
    }
    case K::ProxyUnreachable: {
      const std::string port = std::to_string(e.port);
      const std::string reason = causes(CauseText::Chain);
      return tr("ssh.proxy.connect_failed", {{"host", e.host}, {"port", port}, {"reason", reason}});
    }
    // Has no sentence of its own: the first cause's description is the entire message, and it is
    // empty if there is no cause.
    case K::Proxy: return causes(CauseText::First);
    case K::ProxyCommand: {
      const std::string reason = causes(CauseText::First);
      return tr("ssh.proxy_command.start_failed", {{"reason", reason}});
    }
    case K::ProxyCommandExited: {
      // Tests whether a code is present, not its value, so an exit with 0 is still reported with
      // its code. Code 1 without output takes the silent form; without a code the text says only
      // that the command ended.
      if (e.code) {
        const std::string code = std::to_string(*e.code);
        if (e.output.empty()) return tr("ssh.proxy_command.exited_silently", {{"code", code}});
        return tr("ssh.proxy_command.exited", {{"code", code}, {"output", e.output}});
      }
      if (e.output.empty()) return tr("ssh.proxy_command.ended_silently");
      return tr("ssh.proxy_command.ended", {{"output", e.output}});
    }
    case K::ProxyCommandUnsafe: {
      // Starting from a std::string makes + join text: token h gives "%h".
      const std::string token = std::string("%") + e.token;
      return tr("ssh.proxy_command.unsafe", {{"token", token}});
    }
    case K::ProxyCommandUnsupported: return tr("ssh.proxy_command.unsupported");
  }
  return {};
}

std::string describe_proxy_error(const net::ProxyError& e) {
  using K = net::ProxyError::Kind;
  // Shared by the kinds whose sentence names the destination; it is built before the switch and
  // ignored by the others.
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

// A null io counts as Other and ends in the general sentence, the only one that quotes inner.
std::string describe_connect_io(const net::IoError* io, std::string_view inner) {
  switch (io ? net::io_kind(*io) : net::IoKind::Other) {
    case net::IoKind::HostUnreachable:
    case net::IoKind::NetworkUnreachable: return tr("ssh.error.unreachable");
    case net::IoKind::Refused: return tr("ssh.error.refused");
    case net::IoKind::TimedOut: return tr("ssh.error.timeout");
    default: {
      const std::string text(inner);
      return tr("ssh.error.connect_failed", {{"error", text}});
    }
  }
}

std::string describe_connection_failure(const net::Error& chain) {
  return describe_chain(chain);
}

// The keyboard-interactive name is passed on untranslated and may be blank; login_question then
// puts a general title in its place.
std::string auth_prompt_title(const net::LoginPrompt& p) {
  switch (p.prompt.kind) {
    case net::AuthPrompt::Kind::Password: return tr("ssh.auth.prompt_title");
    case net::AuthPrompt::Kind::Passphrase: return tr("ssh.key.prompt_title");
    case net::AuthPrompt::Kind::KeyboardInteractive: return p.prompt.name;
  }
  return {};
}

// Keyboard-interactive gives one field per prompt, in the same order, and none when there are no
// prompts. The flag says whether typing is echoed, so passwords and passphrases stay hidden.
std::vector<terminal::QuestionField> auth_prompt_field(const net::LoginPrompt& p) {
  switch (p.prompt.kind) {
    case net::AuthPrompt::Kind::Password: return {{tr("ssh.auth.password_field"), false}};
    case net::AuthPrompt::Kind::Passphrase: return {{tr("ssh.key.passphrase_field"), false}};
    case net::AuthPrompt::Kind::KeyboardInteractive: {
      std::vector<terminal::QuestionField> fields;
      for (const auto& q : p.prompt.prompts) fields.push_back({q.text, q.echo});
      return fields;
    }
  }
  return {};
}

std::string auth_prompt_instructions(const net::LoginPrompt& p) {
  const net::AuthPrompt& a = p.prompt;
  std::string base;
  switch (a.kind) {
    case net::AuthPrompt::Kind::Password:
      base = tr(a.rejected ? "ssh.auth.saved_password_rejected" : "ssh.auth.enter_password");
      break;
    case net::AuthPrompt::Kind::Passphrase: {
      const std::string path = path_text(a.key_path);
      base = tr(a.rejected ? "ssh.key.saved_passphrase_rejected" : "ssh.key.enter_passphrase", {{"path", path}});
      break;
    }
    case net::AuthPrompt::Kind::KeyboardInteractive:
      if (!a.rejected) {
        base = a.instructions;
      } else {
        base = tr("ssh.auth.saved_password_rejected");
        // The rejection comes first and the prompt's own instructions follow on a new line; blank
        // ones add nothing, not even the line break.
        if (!blank(a.instructions)) base += "\n" + a.instructions;
      }
      break;
  }
  if (!p.jump_host) return base;
  // A keyboard-interactive prompt may bring blank instructions; the shorter sentence then names
  // the jump host without an empty part.
  if (blank(base)) return tr("connection.jump_host.instructions", {{"name", *p.jump_host}});
  return tr("connection.jump_host.with_instructions", {{"name", *p.jump_host}, {"instructions", base}});
}

std::string describe_unknown_host(const net::UnknownHostKey& q) {
  const std::string port = std::to_string(q.port);
  // The line names the digest already; the fingerprint's own "SHA256:" would say it twice.
  std::string_view fingerprint = q.fingerprint;
  // Seven is the length of the prefix: "SHA256:abc" becomes "abc", and a fingerprint in another
  // form is shown whole. Only the view moves; the question keeps its text.
  if (fingerprint.starts_with("SHA256:")) fingerprint.remove_prefix(7);
  Args args{{"host", q.host}, {"port", port}, {"algorithm", q.algorithm}, {"fingerprint", fingerprint}};
  if (!q.jump_host) return tr("connection.unknown_host.description", args);
  args.emplace_back("jump_host", *q.jump_host);
  return tr("connection.unknown_host.jump_host_description", args);
}

}  // namespace korvane::net_terminal
