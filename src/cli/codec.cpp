#include "cli/codec.h"

#include "base/unicode.h"

namespace korvane::cli {
namespace {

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

}  // namespace

base::SecretString encode_activate_request(const std::optional<OpenLink>& open) {
  Json request;
  request["type"] = "activate";
  // The JSON library's strings are not wiped: the url is written in by hand below.
  if (open) request["open"] = write_open_link(OpenLink{{}, open->tab, open->session});
  Json envelope;
  envelope["version"] = kProtocolVersion;
  envelope["request"] = std::move(request);
  const std::string rest = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr std::string_view kUrlAt = R"("open":{"url":")";
  const std::size_t at = open ? rest.find(kUrlAt) + kUrlAt.size() : rest.size();
  base::SecretString out;
  // At most six bytes for each byte of the url (a \u escape).
  out.reserve(rest.size() + (open ? open->url.size() * 6 : 0));
  out.append(std::string_view(rest).substr(0, at));
  if (open) append_json_string_body(out, open->url);
  out.append(std::string_view(rest).substr(at));
  return out;
}

}  // namespace korvane::cli
