/*
 * Turns a JSON value into block-style YAML text. Writer walks the value recursively and appends to
 * one string, two columns deeper per level, while empty containers and scalars stay on their key's
 * or dash's line. Each string, keys included, goes through scalar, which picks the plain,
 * single-quoted or double-quoted form so that it reads back as the same string. A value nested too
 * deeply makes the walk return false all the way up, and the caller gets an error in place of the
 * partial text.
 */
#include "kubernetes/yaml.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "kubernetes/json_read.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

// The root is at depth 0 and a non-empty container at exactly this depth is still written. Scalars
// and empty containers inside it are written inline and add no level.
constexpr std::size_t kMaxDepth = kMaxJsonDepth;
// A reader takes an implicit key of at most 1,024 characters; longer ones are written
// explicitly. Counted in bytes, which are never fewer.
constexpr std::size_t kMaxImplicitKey = 1000;

// True when the bare text could be read as a null, a boolean, a number, a time or one of YAML
// 1.1's special keys. The word list matches by exact spelling.
bool reads_as_other_type(std::string_view t) {
  constexpr std::array<std::string_view, 28> words{
      "null", "Null", "NULL", "~",  "true", "True", "TRUE", "false", "False", "FALSE", "y",   "Y",   "yes", "Yes",
      "YES",  "n",    "N",    "no", "No",   "NO",   "on",   "On",    "ON",    "off",   "Off", "OFF", "=",   "<<"};
  if (std::ranges::find(words, t) != words.end()) return true;
  // What starts like a number and holds only a number's characters (ints, floats, 0x, 0o,
  // 1.1's 1_000 and 1:20) is quoted: cheaper to over-quote than to mirror every resolver.
  std::string_view rest = t;
  // One sign and then one dot are dropped to reach the first digit, so "-.5" is judged by its "5".
  // The tests below still look at the whole text.
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    // 1.1 reads 10.1.0.4 as a float and 2024-05-01 as a time; 16Gi is a plain string.
    constexpr std::string_view number_chars = "0123456789_.:+-eExXoObBabcdefABCDEF";
    if (t.find_first_not_of(number_chars) == std::string_view::npos) return true;
    // Catches times with letters outside the set: in "2024-05-01T00:00:00Z" the first non-digit is
    // the '-' at index 4.
    return t.size() >= 5 && t.find_first_not_of("0123456789") == 4 && t[4] == '-';
  }
  constexpr std::array<std::string_view, 6> specials{"inf", "Inf", "INF", "nan", "NaN", "NAN"};
  // For "-.inf" the rest is "inf" and the character before it is the dot, so it is quoted. Bare
  // "inf" has nothing stripped, and the size test then also keeps the index from wrapping below
  // zero.
  return t.size() > rest.size() && t[t.size() - rest.size() - 1] == '.' &&
         std::ranges::find(specials, rest) != specials.end();
}

// Tab and newline count too, so text holding them is written in double quotes. The unsigned
// parameter keeps bytes from 0x80 up from comparing as negative.
bool needs_escape(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The length of the UTF-8 sequence at `at` that a reader refuses raw (C1 controls but
// U+0085, U+FFFE, U+FFFF) or folds inside quotes (U+0085, U+2028, U+2029), else 0.
std::size_t special_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  // U+0080 to U+009F are encoded as C2 followed by 80 to 9F.
  if (rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0xC2 && static_cast<unsigned char>(rest[1]) >= 0x80 &&
      static_cast<unsigned char>(rest[1]) <= 0x9F)
    return 2;
  if (rest.starts_with("\u2028") || rest.starts_with("\u2029") || rest.starts_with("\uFFFE") ||
      rest.starts_with("\uFFFF"))
    return 3;
  return 0;
}

bool has_special(std::string_view text) {
  // Going byte by byte is enough: in valid UTF-8 the lead bytes sought here cannot occur inside
  // another character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (needs_escape(static_cast<unsigned char>(text[i])) || special_at(text, i) != 0) return true;
  return false;
}

std::string escaped_special(std::string_view sequence) {
  if (sequence == "\u0085") return "\\N";
  if (sequence == "\u2028") return "\\L";
  if (sequence == "\u2029") return "\\P";
  if (sequence == "\uFFFE") return "\\uFFFE";
  if (sequence == "\uFFFF") return "\\uFFFF";
  char hex[8];
  // Takes only sequences that special_at found, so what is left here is a C2 pair, whose second
  // byte equals the code point: C2 9F becomes \x9F.
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(sequence[1]));
  return hex;
}

std::string double_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t length = special_at(text, i); length != 0) {
      out += escaped_special(text.substr(i, length));
      // The loop's own increment supplies the last step past the sequence.
      i += length - 1;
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
          // Characters of several bytes pass through here one byte at a time, unchanged.
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Single quotes have no escapes but the doubled quote, so text that needs one goes to double
// quotes first. Thus yes becomes 'yes', and a newline becomes \n between double quotes.
std::string scalar(std::string_view text) {
  if (yaml_plain_safe(text)) return std::string(text);
  if (has_special(text) || text.find("\uFEFF") != std::string_view::npos) return double_quoted(text);
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Callers must have ruled out non-empty containers, because their contents would be lost here.
std::string inline_value(const Json& value) {
  if (value.is_string()) return scalar(value.get_ref<const std::string&>());
  if (value.is_object()) return "{}";
  if (value.is_array()) return "[]";
  return value.dump();
}

// Block-style writing.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Expects to start on a fresh line, writes its own indentation and ends with a newline. On false
  // the output holds a partial text.
  bool write(const Json& value, std::size_t indent, std::size_t depth) {
    if (depth > kMaxDepth) return false;
    if (value.is_object() && !value.empty()) return write_object(value, indent, depth, false);
    if (value.is_array() && !value.empty()) return write_array(value, indent, depth, false);
    out_.append(indent, ' ');
    out_ += inline_value(value) + "\n";
    return true;
  }

 private:
  // "key:" or, for a key too long to stand implicitly, "? key" and ":" under it.
  void key(const std::string& name, std::size_t indent) {
    // The length is taken after quoting, since quotes and escapes are part of the key a reader
    // scans. The caller has already indented the first line.
    const std::string text = scalar(name);
    if (text.size() <= kMaxImplicitKey) {
      out_ += text + ":";
      return;
    }
    out_ += "? " + text + "\n";
    out_.append(indent, ' ');
    out_ += ":";
  }

  // With first_inline the cursor already stands behind a "- ", so the first member is not indented
  // and the later ones line up under it: [{"a":1,"b":2}] gives "- a: 1" and then "  b: 2".
  bool write_object(const Json& value, std::size_t indent, std::size_t depth, bool first_inline) {
    bool first = true;
    const auto member = [&](const std::string& name, const Json& item) {
      if (!(first && first_inline)) out_.append(indent, ' ');
      first = false;
      key(name, indent);
      if ((item.is_object() || item.is_array()) && !item.empty()) {
        out_ += "\n";
        return write(item, indent + 2, depth + 1);
      }
      out_ += " " + inline_value(item) + "\n";
      return true;
    };
    for (const auto& [name, item] : value.items())
      if (!member(name, item)) return false;
    return true;
  }

  // Nested arrays share a line in the same way: [[1,2],[3]] gives "- - 1", "  - 2" and "- - 3".
  bool write_array(const Json& value, std::size_t indent, std::size_t depth, bool first_inline) {
    bool first = true;
    for (const Json& item : value) {
      if (!(first && first_inline)) out_.append(indent, ' ');
      first = false;
      out_ += "-";
      if (item.is_object() && !item.empty()) {
        out_ += " ";
        // These direct calls bypass write and its depth check, so the limit is tested here and for
        // nested arrays below.
        if (depth + 1 > kMaxDepth || !write_object(item, indent + 2, depth + 1, true)) return false;
      } else if (item.is_array() && !item.empty()) {
        out_ += " ";
        if (depth + 1 > kMaxDepth || !write_array(item, indent + 2, depth + 1, true)) return false;
      } else {
        out_ += " " + inline_value(item) + "\n";
      }
    }
    return true;
  }

  std::string& out_;
};

}  // namespace

// Answers false in doubt, which costs only a pair of quotes. Empty text is refused because a bare
// empty value reads as null, and that test also has to precede the uses of front and back.
bool yaml_plain_safe(std::string_view t) {
  if (t.empty() || reads_as_other_type(t)) return false;
  // A reader trims outer blanks, and a final colon would turn the text into a key.
  if (t.front() == ' ' || t.back() == ' ' || t.back() == ':') return false;
  constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
  if (indicators.find(t.front()) != std::string_view::npos) {
    // "-x", "?x" and ":x" read plain; a lone one or one before a blank does not.
    const bool plain_start = (t.front() == '-' || t.front() == '?' || t.front() == ':') && t.size() > 1 && t[1] != ' ';
    if (!plain_start) return false;
  }
  // The blank matters: "a:b" and "a#b" stay plain, while "a: b" would read as a mapping and "a #b"
  // would lose its end as a comment.
  if (t.find(": ") != std::string_view::npos || t.find(" #") != std::string_view::npos) return false;
  // Flow indicators are kept out anywhere, so the text reads the same inside [] and {} too.
  if (t.find_first_of(",[]{}") != std::string_view::npos) return false;
  if (has_special(t) || t.find("\uFEFF") != std::string_view::npos) return false;
  // Document markers need their own test, because "---" passes the check on the first character:
  // its second one is not a blank.
  return !t.starts_with("---") && !t.starts_with("...");
}

std::expected<std::string, std::string> json_to_yaml_text(const Json& value) {
  std::string out;
  if (!Writer(out).write(value, 0, 0)) return std::unexpected(terminal::tr("k8s.yaml_too_deep"));
  return out;
}

}  // namespace korvane::kubernetes
