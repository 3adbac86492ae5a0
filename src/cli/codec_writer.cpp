#include <fmt/format.h>

#include "base/unicode.h"
#include "cli/codec.h"
#include "cli/codec_table.h"

namespace korvane::cli {
namespace {

using namespace codec_table;
using Json = startup::Json;

// `text` as the inside of a JSON string, the way the JSON library writes it: the short
// escapes, \u00XX for other control characters, U+FFFD for bytes that are not UTF-8.
void append_json_string_body(base::SecretString& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const base::Utf8Step step = base::utf8_step(text, i);
    i += step.size;
    if (!step.valid) {
      out.append("\xEF\xBF\xBD");
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[start]);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
}

void append_string(base::SecretString& out, std::string_view text) {
  out.append("\"");
  append_json_string_body(out, text);
  out.append("\"");
}

// The JSON library's strings are not wiped: the url, which may hold a password, is
// written in by hand.
void append_open_link(base::SecretString& out, const OpenLink& link) {
  const std::string rest =
      write_open_link(OpenLink{{}, link.tab, link.session}).dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr std::string_view kUrlAt = R"({"url":")";
  out.append(kUrlAt);
  append_json_string_body(out, link.url);
  out.append(std::string_view(rest).substr(kUrlAt.size()));
}

void append_value(base::SecretString& out, const std::string& text) {
  append_string(out, text);
}
void append_value(base::SecretString& out, const std::filesystem::path& path) {
  append_string(out, path.native());
}
void append_value(base::SecretString& out, bool flag) {
  out.append(flag ? "true" : "false");
}
void append_value(base::SecretString& out, const base::SecretString& record) {
  out.append(record.view());
}

template <class T>
bool present(const T&) {
  return true;
}
template <class T>
bool present(const std::optional<T>& value) {
  return value.has_value();
}
template <class T>
void append_member_value(base::SecretString& out, const T& value) {
  append_value(out, value);
}
void append_member_value(base::SecretString& out, const std::optional<std::string>& value) {
  append_string(out, *value);
}
void append_member_value(base::SecretString& out, const std::optional<OpenLink>& value) {
  append_open_link(out, *value);
}

template <class R>
void append_request(base::SecretString& out, const R& request, const TypeSpec& spec) {
  out.append(R"({"type":)");
  append_string(out, spec.name);
  std::size_t i = 0;
  std::apply(
      [&](const auto&... member) {
        auto one = [&](const auto& value) {
          const Member& m = spec.members[i++];
          if (!present(value)) return;
          out.append(",");
          append_string(out, m.name);
          out.append(":");
          append_member_value(out, value);
        };
        (one(member), ...);
      },
      members_of(request));
  out.append("}");
}

}  // namespace

base::SecretString encode_cli_request(const Request& request) {
  base::SecretString out;
  out.append(fmt::format(R"({{"version":{},"request":)", kProtocolVersion));
  std::visit([&](const auto& r) { append_request(out, r, kTypes[request.index()]); }, request);
  out.append("}");
  return out;
}

base::SecretString encode_activate_request(const std::optional<OpenLink>& open) {
  return encode_cli_request(request::Activate{open});
}

}  // namespace korvane::cli
