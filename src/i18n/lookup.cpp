/*
 * Finds UI texts by locale name and key in hash maps built once from the generated entries, and
 * assembles texts from the results. A lookup tries the exact locale name, then shorter and shorter
 * parent names, and last the Chinese catalog. The plural helper instead asks one exact catalog, so
 * the key it picks can differ from what the fallback chain could serve. List joining fetches its
 * connecting words through the same lookup and spaces them by the characters that meet. The
 * current locale is separate state, a per-thread override over one process-wide atomic, and the
 * lookups take their locale name as an argument rather than reading it.
 */
#include "i18n/lookup.h"

#include <array>
#include <atomic>
#include <unordered_map>

namespace korvane::i18n {
namespace {

// Indexed by the numeric value of Locale, as is `maps_`, and find_in casts an index back to
// Locale. The order here must therefore follow the enumerator values.
constexpr std::array<std::string_view, kLocaleCount> kLocaleNames{"zh-CN", "en", "ja"};

std::atomic<std::uint8_t> g_current{static_cast<std::uint8_t>(Locale::ZhCn)};

// One hash map per locale from key to entry position; the keys refer to the generated
// static data, so building copies no text.
class LocaleCatalogs {
 public:
  LocaleCatalogs() {
    for (const Locale locale : {Locale::En, Locale::Ja, Locale::ZhCn}) {
      const auto entries = builtin_entries(locale);
      auto& map = maps_[static_cast<std::size_t>(locale)];
      map.reserve(entries.size());
      // emplace keeps the first position if a key occurs twice. The position is an index into
      // builtin_entries(locale), which find_in uses to fetch the text.
      for (std::uint32_t i = 0; i < entries.size(); ++i) map.emplace(entries[i].key, i);
    }
  }

  // The catalog registered under exactly `name`, or null.
  const std::unordered_map<std::string_view, std::uint32_t>* find(std::string_view name) const {
    for (std::size_t i = 0; i < kLocaleCount; ++i) {
      if (kLocaleNames[i] == name) return &maps_[i];
    }
    return nullptr;
  }

  std::optional<Hit> find_in(std::string_view name, std::string_view key) const {
    for (std::size_t i = 0; i < kLocaleCount; ++i) {
      if (kLocaleNames[i] != name) continue;
      const auto it = maps_[i].find(key);
      if (it == maps_[i].end()) return std::nullopt;
      const auto locale = static_cast<Locale>(i);
      return Hit{locale, it->second, builtin_entries(locale)[it->second].text};
    }
    return std::nullopt;
  }

 private:
  std::array<std::unordered_map<std::string_view, std::uint32_t>, kLocaleCount> maps_;
};

// Built on first use; a function-local static is a once-only initialisation, and later
// calls only read the finished maps. Never destroyed: detached threads (a terminal's
// session) may still look texts up while the program exits.
const LocaleCatalogs& catalogs() {
  static const LocaleCatalogs* const instance = new LocaleCatalogs;
  return *instance;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_cjk_ideograph(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Decodes one UTF-8 character; a malformed sequence gives U+FFFD, which is neither class.
char32_t decode_at(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len = 0;
  char32_t c = 0;
  if (b0 < 0x80) return b0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else
    return 0xFFFD;
  // Checked before any continuation byte is read: the two bytes E4 B8 announce a length of 3 and
  // give U+FFFD instead of a read past the end.
  if (pos + len > s.size()) return 0xFFFD;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits. For "和", E5 92 8C: 0x5, then 0x152, then 0x548C.
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

char32_t first_char(std::string_view s) {
  return decode_at(s, 0);
}

// `s` must not be empty, or size() - 1 wraps around; join_texts checks this before calling.
char32_t last_char(std::string_view s) {
  std::size_t pos = s.size() - 1;
  // Step back over at most three continuation bytes to the lead byte.
  for (int i = 0; i < 3 && pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80; ++i) --pos;
  return decode_at(s.substr(pos), 0);
}

}  // namespace

std::string_view locale_name(Locale locale) {
  return kLocaleNames[static_cast<std::size_t>(locale)];
}

Locale locale_from_name(std::string_view name) {
  if (name == "en") return Locale::En;
  if (name == "ja") return Locale::Ja;
  return Locale::ZhCn;
}

namespace {
// Empty means the thread follows `g_current`.
thread_local std::optional<Locale> t_override;
}  // namespace

Locale current_locale_value() {
  if (t_override) return *t_override;
  // Relaxed order is enough because the value stands alone: no other data is published through it.
  return static_cast<Locale>(g_current.load(std::memory_order_relaxed));
}

void set_current_locale_value(Locale locale) {
  g_current.store(static_cast<std::uint8_t>(locale), std::memory_order_relaxed);
}

// `before_` is initialised before the body overwrites the override, so nested scopes unwind
// correctly when destroyed in reverse order on the same thread.
ThreadLocaleOverride::ThreadLocaleOverride(Locale locale) : before_(t_override) {
  t_override = locale;
}
ThreadLocaleOverride::~ThreadLocaleOverride() {
  t_override = before_;
}

std::optional<std::string_view> parent_locale(std::string_view name) {
  const auto dash = name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // "zh-Hant-x-private" is cut to "zh-Hant-x", then to "zh-Hant". The result is a view into
  // `name`, and may be empty, as for "-".
  std::string_view parent = name.substr(0, dash);
  while (parent.ends_with("-x")) parent.remove_suffix(2);
  return parent;
}

std::optional<Hit> lookup(std::string_view locale, std::string_view key) {
  const auto& all = catalogs();
  std::optional<std::string_view> name = locale;
  while (name) {
    if (auto hit = all.find_in(*name, key)) return hit;
    // Each parent is shorter than its child, so the loop ends: "en-US", "en", then nullopt.
    name = parent_locale(*name);
  }
  return all.find_in(locale_name(Locale::ZhCn), key);
}

bool catalog_holds(std::string_view locale, std::string_view key) {
  const auto* map = catalogs().find(locale);
  return map != nullptr && map->contains(key);
}

std::string plural_key_in(std::string_view locale, std::string_view base, std::uint64_t count) {
  std::string one = std::string(base) + ".one";
  if (count == 1 && catalog_holds(locale, one)) return one;
  return std::string(base) + ".other";
}

std::string fill_placeholders(std::string_view text, const Args& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this position is already in `out`
  std::size_t percent = text.find('%');
  while (percent != std::string_view::npos) {
    const auto open = text.find_first_of("{%", percent + 1);
    if (open == std::string_view::npos) break;
    // A "%" met before the brace becomes the new start. In "%%{a}" the first "%" stays ordinary
    // text and is copied out with the next append.
    if (text[open] == '%') {
      percent = open;
      continue;
    }
    const auto close = text.find_first_of("}%", open + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '%') {
      percent = close;
      continue;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    out.append(text.substr(copied, percent - copied));
    const Arg* match = nullptr;
    for (const auto& arg : args) {
      if (arg.first == name) {
        match = &arg;
        break;
      }
    }
    // An unmatched placeholder is copied unchanged, so a missing argument stays visible in the
    // result.
    if (match)
      out.append(match->second);
    else
      out.append(text.substr(percent, close + 1 - percent));
    // Scanning resumes in `text` after the brace, never in `out`, so a value containing "%{count}"
    // is not expanded.
    copied = close + 1;
    percent = text.find('%', copied);
  }
  // Also covers the early breaks, where an unclosed placeholder is still uncopied.
  out.append(text.substr(copied));
  return out;
}

std::string join_texts(std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(first.size() + second.size() + 1);
  out.append(first);
  if (!first.empty() && !second.empty()) {
    const char32_t a = last_char(first);
    const char32_t b = first_char(second);
    if ((is_cjk_ideograph(a) && is_ascii_alnum(b)) || (is_ascii_alnum(a) && is_cjk_ideograph(b))) out.push_back(' ');
  }
  out.append(second);
  return out;
}

std::string join_list_in(std::string_view locale, std::span<const std::string_view> items) {
  if (items.empty()) return {};
  const auto text_of = [&](std::string_view key) -> std::string_view {
    const auto hit = lookup(locale, key);
    return hit ? hit->text : key;
  };
  std::string out = join_texts({}, items.front());
  for (std::size_t i = 1; i < items.size(); ++i) {
    // With three items, i = 1 takes the separator and i = 2 the last-item word. Spacing depends on
    // the neighbours: "web2" and "和" get a space, "主机" and "和" do not.
    out = join_texts(out, text_of(i + 1 == items.size() ? "common.list.and" : "common.list.separator"));
    out = join_texts(out, items[i]);
  }
  return out;
}

std::optional<std::string> join_with_spaces(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    // Looks at the last byte only: "。" ends in 0x82, so no space follows it.
    if (!out.empty() && static_cast<unsigned char>(out.back()) < 0x80) out += ' ';
    out += text;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace korvane::i18n
