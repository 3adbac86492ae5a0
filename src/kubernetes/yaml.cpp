#include "kubernetes/yaml.h"

#include <array>
#include <cstdio>

#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

constexpr std::size_t kMaxDepth = 200;

bool reads_as_other_type(std::string_view t) {
  constexpr std::array<std::string_view, 28> words{
      "null", "Null", "NULL", "~",  "true", "True", "TRUE", "false", "False", "FALSE", "y",   "Y",   "yes", "Yes",
      "YES",  "n",    "N",    "no", "No",   "NO",   "on",   "On",    "ON",    "off",   "Off", "OFF", "=",   "<<"};
  if (std::ranges::find(words, t) != words.end()) return true;
  // What starts like a number and holds only a number's characters (ints, floats, 0x, 0o,
  // 1.1's 1_000 and 1:20) is quoted: cheaper to over-quote than to mirror every resolver.
  std::string_view rest = t;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    // 1.1 reads 10.1.0.4 as a float and 2024-05-01 as a time; 16Gi is a plain string.
    constexpr std::string_view number_chars = "0123456789_.:+-eExXoObBabcdefABCDEF";
    if (t.find_first_not_of(number_chars) == std::string_view::npos) return true;
    return t.size() >= 5 && t.find_first_not_of("0123456789") == 4 && t[4] == '-';
  }
  constexpr std::array<std::string_view, 6> specials{"inf", "Inf", "INF", "nan", "NaN", "NAN"};
  return t.size() > rest.size() && t[t.size() - rest.size() - 1] == '.' &&
         std::ranges::find(specials, rest) != specials.end();
}

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

std::string double_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A reader folds these line breaks inside quotes; escaped they stay themselves.
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u0085") || rest.starts_with("\u2028") || rest.starts_with("\u2029")) {
      out += rest.starts_with("\u0085") ? "\\N" : rest.starts_with("\u2028") ? "\\L" : "\\P";
      i += rest.starts_with("\u0085") ? 1 : 2;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (needs_escape(c)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string scalar(std::string_view text) {
  if (yaml_plain_safe(text)) return std::string(text);
  for (const unsigned char c : text)
    if (needs_escape(c)) return double_quoted(text);
  // U+2028/2029 and U+0085 are line breaks to a reader.
  if (text.find("\u2028") != std::string_view::npos || text.find("\u2029") != std::string_view::npos ||
      text.find("\u0085") != std::string_view::npos || text.find("\uFEFF") != std::string_view::npos)
    return double_quoted(text);
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string inline_value(const Json& value) {
  if (value.is_string()) return scalar(value.get_ref<const std::string&>());
  if (value.is_object()) return "{}";
  if (value.is_array()) return "[]";
  return value.dump();
}

bool write(const Json& value, std::size_t indent, std::size_t depth, std::string& out);

bool write_object(const Json& value, std::size_t indent, std::size_t depth, std::string& out, bool first_inline) {
  bool first = true;
  for (const auto& [key, item] : value.items()) {
    if (!(first && first_inline)) out.append(indent, ' ');
    first = false;
    out += scalar(key) + ":";
    if ((item.is_object() || item.is_array()) && !item.empty()) {
      out += "\n";
      if (!write(item, indent + 2, depth + 1, out)) return false;
    } else {
      out += " " + inline_value(item) + "\n";
    }
  }
  return true;
}

bool write_array(const Json& value, std::size_t indent, std::size_t depth, std::string& out, bool first_inline) {
  bool first = true;
  for (const Json& item : value) {
    if (!(first && first_inline)) out.append(indent, ' ');
    first = false;
    out += "-";
    if (item.is_object() && !item.empty()) {
      out += " ";
      if (depth + 1 > kMaxDepth || !write_object(item, indent + 2, depth + 1, out, true)) return false;
    } else if (item.is_array() && !item.empty()) {
      out += " ";
      if (depth + 1 > kMaxDepth || !write_array(item, indent + 2, depth + 1, out, true)) return false;
    } else {
      out += " " + inline_value(item) + "\n";
    }
  }
  return true;
}

bool write(const Json& value, std::size_t indent, std::size_t depth, std::string& out) {
  if (depth > kMaxDepth) return false;
  if (value.is_object() && !value.empty()) return write_object(value, indent, depth, out, false);
  if (value.is_array() && !value.empty()) return write_array(value, indent, depth, out, false);
  out.append(indent, ' ');
  out += inline_value(value) + "\n";
  return true;
}

}  // namespace

bool yaml_plain_safe(std::string_view t) {
  if (t.empty() || reads_as_other_type(t)) return false;
  if (t.front() == ' ' || t.back() == ' ' || t.back() == ':') return false;
  constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
  if (indicators.find(t.front()) != std::string_view::npos) {
    // "-x", "?x" and ":x" read plain; a lone one or one before a blank does not.
    const bool plain_start = (t.front() == '-' || t.front() == '?' || t.front() == ':') && t.size() > 1 && t[1] != ' ';
    if (!plain_start) return false;
  }
  if (t.find(": ") != std::string_view::npos || t.find(" #") != std::string_view::npos) return false;
  // Flow indicators are kept out anywhere, so the text reads the same inside [] and {} too.
  if (t.find_first_of(",[]{}") != std::string_view::npos) return false;
  for (const unsigned char c : t)
    if (c < 0x20 || c == 0x7f) return false;
  if (t.find("\u2028") != std::string_view::npos || t.find("\u2029") != std::string_view::npos ||
      t.find("\u0085") != std::string_view::npos || t.find("\uFEFF") != std::string_view::npos)
    return false;
  return !t.starts_with("---") && !t.starts_with("...");
}

std::expected<std::string, std::string> json_to_yaml_text(const Json& value) {
  std::string out;
  if (!write(value, 0, 0, out)) return std::unexpected(terminal::tr("k8s.yaml_too_deep"));
  return out;
}

}  // namespace korvane::kubernetes
