#include "cli/reply.h"

#include <array>

#include "base/unicode.h"
#include "json/writer.h"

namespace korvane::cli {
namespace {

constexpr std::array<std::string_view, 19> kErrorCodes{
    "not_running",          "not_enabled",        "version_mismatch", "host_not_found",  "host_key_unknown",
    "host_key_changed",     "missing_credential", "connect_failed",   "transfer_failed", "bad_request",
    "credential_not_found", "host_in_use",        "save_failed",      "no_terminal",     "terminal_busy",
    "unsupported_shell",    "too_long",           "not_ssh",          "secret_not_saved"};
static_assert(kErrorCodes.size() == static_cast<std::size_t>(CliErrorCode::SecretNotSaved) + 1);

// One object, members appended in order.
class Object {
 public:
  explicit Object(std::string_view type) { text("type", type); }
  Object() = default;
  Object& text(std::string_view name, std::string_view value) { return key(name).append_raw(quoted(value)); }
  Object& number(std::string_view name, std::uint64_t value) { return key(name).append_raw(std::to_string(value)); }
  Object& signed_number(std::string_view name, std::int32_t value) {
    return key(name).append_raw(std::to_string(value));
  }
  Object& texts(std::string_view name, const std::vector<std::string>& values) {
    key(name).out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out_ += ',';
      out_ += quoted(values[i]);
    }
    out_ += ']';
    return *this;
  }
  Object& flag(std::string_view name, bool value) { return key(name).append_raw(value ? "true" : "false"); }
  // A "null" member: always written.
  Object& text_or_null(std::string_view name, const std::optional<std::string>& value) {
    return key(name).append_raw(value ? quoted(*value) : "null");
  }
  // An "omitted" member: left out without a value.
  Object& text_if(std::string_view name, const std::optional<std::string>& value) {
    return value ? text(name, *value) : *this;
  }
  Object& flag_if(std::string_view name, std::optional<bool> value) { return value ? flag(name, *value) : *this; }
  Object& raw(std::string_view name, const std::string& json) { return key(name).append_raw(json); }
  std::string done() { return (out_.empty() ? std::string("{") : out_) + '}'; }
  // For records written straight into another object: "type" already stands.
  static Object untyped() { return Object(); }

 private:
  Object& key(std::string_view name) {
    out_ += out_.empty() ? '{' : ',';
    out_ += quoted(name);
    out_ += ':';
    return *this;
  }
  Object& append_raw(const std::string& value) {
    out_ += value;
    return *this;
  }
  // The settings writer's quoting: '"', '\' and control characters escaped, the rest as
  // is; bytes that are not UTF-8 become U+FFFD, so that the reply stays JSON.
  static std::string quoted(std::string_view text) { return json::quote(base::utf8_lossy(text)); }

  std::string out_;
};

template <class T, class F>
std::string array(const std::vector<T>& items, F write_item) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += write_item(items[i]);
  }
  return out + ']';
}

std::string write_summary(const CliHostSummary& h) {
  return Object::untyped()
      .text("id", h.id)
      .text("name", h.name)
      .text_or_null("group", h.group)
      .text("protocol", h.protocol)
      .text("user", h.user)
      .text("host", h.host)
      .number("port", h.port)
      .text_if("line", h.line)
      .text_or_null("os", h.os)
      .flag("temporary", h.temporary)
      .done();
}

std::string write_route(const CliRoute& r) {
  struct Visit {
    std::string operator()(const route::Direct&) const { return Object("direct").done(); }
    std::string operator()(const route::Jump& j) const {
      return Object("jump")
          .raw("hosts", array(j.hosts,
                              [](const std::optional<std::string>& id) {
                                return id ? json::quote(base::utf8_lossy(*id)) : std::string("null");
                              }))
          .done();
    }
    std::string operator()(const route::Proxy& p) const {
      return Object("proxy")
          .text("kind", p.kind)
          .text("host", p.host)
          .number("port", p.port)
          .text_or_null("user", p.user)
          .flag_if("password_saved", p.password_saved)
          .done();
    }
    std::string operator()(const route::ProxyCommand& c) const {
      return Object("proxy_command").text("command", c.command).done();
    }
  };
  return std::visit(Visit{}, r);
}

std::string write_serial(const CliSerial& s) {
  return Object::untyped()
      .text("device", s.device)
      .number("baud", s.baud)
      .number("data_bits", s.data_bits)
      .text("parity", s.parity)
      .number("stop_bits", s.stop_bits)
      .text("flow_control", s.flow_control)
      .done();
}

std::string write_telnet(const CliTelnet& t) {
  return Object::untyped().text_if("user_prompt", t.user_prompt).text_if("password_prompt", t.password_prompt).done();
}

// The host's members after whatever the object already holds.
Object& host_members(Object& o, const CliHost& h) {
  o.text("id", h.id).text("name", h.name).text_or_null("group", h.group).text("protocol", h.protocol);
  o.text_if("host", h.host);
  if (h.port) o.number("port", *h.port);
  o.text_if("user", h.user).text_if("auth", h.auth).text_or_null("credential", h.credential);
  o.flag_if("password_saved", h.password_saved);
  if (h.route) o.raw("route", write_route(*h.route));
  if (h.serial) o.raw("serial", write_serial(*h.serial));
  if (h.telnet) o.raw("telnet", write_telnet(*h.telnet));
  return o.text("notes", h.notes).text_or_null("os", h.os).flag("temporary", h.temporary);
}

Object& credential_members(Object& o, const CliCredential& c) {
  return o.text("id", c.id)
      .text("name", c.name)
      .text("kind", c.kind)
      .text("user", c.user)
      .text_or_null("key_path", c.key_path)
      .flag("kept", c.kept)
      .texts("hosts", c.hosts)
      .flag_if("password_saved", c.password_saved)
      .flag_if("passphrase_saved", c.passphrase_saved);
}

std::string write(const reply::Hosts& h) {
  return Object("hosts").raw("hosts", array(h.hosts, write_summary)).done();
}

std::string write(const reply::Host& h) {
  Object o("host");
  return host_members(o, h.host).done();
}

std::string write(const reply::Credentials& c) {
  return Object("credentials")
      .raw("credentials", array(c.credentials,
                                [](const CliCredential& one) {
                                  Object o;
                                  return credential_members(o, one).done();
                                }))
      .done();
}

std::string write(const reply::Credential& c) {
  Object o("credential");
  return credential_members(o, c.credential).done();
}

std::string write(const reply::HostDeleted& d) {
  Object host;
  return Object("host_deleted")
      .raw("host", host_members(host, d.host).done())
      .number("forwards", d.forwards)
      .number("jump_users", d.jump_users)
      .done();
}

std::string write(const reply::CredentialDeleted& d) {
  Object credential;
  return Object("credential_deleted")
      .raw("credential", credential_members(credential, d.credential).done())
      .raw("released", array(d.released, write_summary))
      .done();
}

std::string write(const reply::Progress& p) {
  return Object("progress")
      .number("files", p.files)
      .number("total_files", p.total_files)
      .number("bytes", p.bytes)
      .number("total_bytes", p.total_bytes)
      .done();
}

std::string write(const reply::TransferDone& t) {
  return Object("transfer_done")
      .number("files", t.files)
      .number("bytes", t.bytes)
      .number("skipped", t.skipped)
      .number("failed", t.failed)
      .number("deleted", t.deleted)
      .texts("failures", t.failures)
      .done();
}

std::string write(const reply::Exit& e) {
  return Object("exit").signed_number("code", e.code).done();
}

std::string write(const reply::Context& c) {
  return Object("context")
      .text("user", c.user)
      .text("host", c.host)
      .text("cwd", c.cwd)
      .text("shell", c.shell)
      .text("interp", c.interp)
      .done();
}

std::string write(const reply::Activated&) {
  return Object("activated").done();
}

std::string write(const CliError& e) {
  return Object("error").text("code", error_code_text(e)).text("message", e.message).done();
}

}  // namespace

std::string_view error_code_name(CliErrorCode code) {
  return kErrorCodes[static_cast<std::size_t>(code)];
}

std::string_view error_code_text(const CliError& error) {
  return error.unknown_code.empty() ? error_code_name(error.code) : std::string_view(error.unknown_code);
}

std::string write_cli_reply(const CliReply& reply) {
  return std::visit([](const auto& r) { return write(r); }, reply);
}

}  // namespace korvane::cli
