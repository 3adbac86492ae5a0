#include "cli/reply.h"

#include <array>

#include "base/unicode.h"
#include "settings/json_writer.h"

namespace korvane::cli {
namespace {

constexpr std::array<std::string_view, 18> kErrorCodes{
    "not_running",          "not_enabled",        "version_mismatch", "host_not_found",  "host_key_unknown",
    "host_key_changed",     "missing_credential", "connect_failed",   "transfer_failed", "bad_request",
    "credential_not_found", "host_in_use",        "save_failed",      "no_terminal",     "terminal_busy",
    "unsupported_shell",    "too_long",           "not_ssh"};

// One object, members appended in order.
class Object {
 public:
  explicit Object(std::string_view type) { text("type", type); }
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
  std::string done() { return out_ + '}'; }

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
  static std::string quoted(std::string_view text) { return settings::json::quote(base::utf8_lossy(text)); }

  std::string out_;
};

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
  return Object("error").text("code", error_code_name(e.code)).text("message", e.message).done();
}

}  // namespace

std::string_view error_code_name(CliErrorCode code) {
  return kErrorCodes[static_cast<std::size_t>(code)];
}

std::string write_cli_reply(const CliReply& reply) {
  return std::visit([](const auto& r) { return write(r); }, reply);
}

}  // namespace korvane::cli
