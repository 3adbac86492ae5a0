/*
 * Looks up catalog texts in the current locale and fills their placeholders, and also works
 * backwards for failures already told in English. For those, the English entries are cut into
 * templates, the text is matched against them, and the key and values of the best fit make the
 * text again in the current locale. The templates are built once and hold views into the built-in
 * entries, which must therefore stay in place. The values found are views into the caller's text.
 */
#include "assistant/texts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "i18n/catalog_data.h"

namespace korvane::assistant {
namespace {

// The catalogs a call's failure is told from, by their keys' first parts: the runs' own, the
// terminal's refusals and the file reads' SFTP texts. Their texts are read back; no key is
// looked up by these names.
constexpr std::string_view kRunCatalog = "assistant.run";  // not a translation key
constexpr std::array<std::string_view, 3> kFailureCatalogs = {kRunCatalog, "terminal", "sftp"};

bool in_failure_catalog(std::string_view key) {
  return std::ranges::any_of(kFailureCatalogs, [&](std::string_view catalog) {
    // The dot must follow the catalog's name directly: "sftp.x" belongs, "sftpx.y" does not. The
    // size test comes first so that the index stays in range.
    return key.size() > catalog.size() && key.starts_with(catalog) && key[catalog.size()] == '.';
  });
}
// Values that are catalog texts themselves hold at most a cause or two.
constexpr int kFailureDepth = 3;

// An English catalog text cut at its placeholders: one more literal piece than names.
struct Template {
  std::string_view key;
  std::vector<std::string_view> literals;
  std::vector<std::string_view> names;
  std::size_t literal_size = 0;
};

// For example, "Open %{path}: %{error}" gives the literals "Open ", ": " and "" and the names
// "path" and "error". Both lists are views into the given text.
Template cut_template(std::string_view key, std::string_view text) {
  Template out{.key = key};
  std::size_t from = 0;
  for (std::size_t open = text.find("%{"); open != std::string_view::npos; open = text.find("%{", from)) {
    const std::size_t close = text.find('}', open);
    // A "%{" that is never closed stays part of the last literal.
    if (close == std::string_view::npos) break;
    out.literals.push_back(text.substr(from, open - from));
    out.names.push_back(text.substr(open + 2, close - open - 2));
    from = close + 1;
  }
  // Pushed even when empty, so that there is one literal more than names and front() and back()
  // can be used on any template.
  out.literals.push_back(text.substr(from));
  for (const auto literal : out.literals) out.literal_size += literal.size();
  return out;
}

// Only a text with words of its own tells a failure apart: "%{a}: %{b}" would fit any.
bool has_words(const Template& t) {
  return std::ranges::any_of(t.literals, [](std::string_view literal) {
    return std::ranges::any_of(literal, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  });
}

const std::vector<Template>& failure_templates() {
  // Built on the first call; the language lets one thread initialize a local static while others
  // wait, so calls from several threads share one list.
  static const std::vector<Template> all = [] {
    std::vector<Template> out;
    for (const auto& entry : i18n::builtin_entries(i18n::Locale::En))
      if (in_failure_catalog(entry.key))
        if (Template t = cut_template(entry.key, entry.text); has_words(t)) out.push_back(std::move(t));
    return out;
  }();
  return all;
}

// The values `text` gives the template's placeholders, none empty; none when it does not fit.
std::optional<std::vector<std::string_view>> fit(const Template& t, std::string_view text) {
  if (t.names.empty())
    return text == t.literals.front() ? std::optional(std::vector<std::string_view>{}) : std::nullopt;
  const std::string_view last = t.literals.back();
  // The size test asks for at least one byte per placeholder and also keeps the first and last
  // literals from overlapping in a short text.
  if (!text.starts_with(t.literals.front()) || text.size() < t.literal_size + t.names.size() || !text.ends_with(last))
    return std::nullopt;
  const std::size_t end = text.size() - last.size();
  std::vector<std::string_view> values;
  std::size_t at = t.literals.front().size();
  for (std::size_t i = 1; i + 1 < t.literals.size(); ++i) {
    // Starting one byte on keeps the value from being empty. The first place found is taken and
    // not tried again further on, so with "%{a}: %{b} failed" the text "x: y: z failed" gives "x"
    // and "y: z".
    const std::size_t found = text.find(t.literals[i], at + 1);
    // A middle literal may not reach into the bytes that the last literal takes up.
    if (found == std::string_view::npos || found + t.literals[i].size() > end) return std::nullopt;
    values.push_back(text.substr(at, found - at));
    at = found + t.literals[i].size();
  }
  if (at >= end) return std::nullopt;
  values.push_back(text.substr(at, end - at));
  return values;
}

std::optional<std::string> retold(std::string_view english, int depth) {
  const Template* best = nullptr;
  std::vector<std::string_view> values;
  for (const auto& t : failure_templates()) {
    // The template with the most literal bytes wins, as the most specific one; on a tie the
    // earlier entry stays.
    if (best && t.literal_size <= best->literal_size) continue;
    if (auto fitted = fit(t, english)) {
      best = &t;
      values = std::move(*fitted);
    }
  }
  if (!best) return std::nullopt;
  const std::string_view locale = i18n::locale_name(i18n::current_locale_value());
  std::string key(best->key);
  // A language without a singular text says the count with its other one.
  if (key.ends_with(".one") && !i18n::catalog_holds(locale, key)) key.replace(key.size() - 4, 4, ".other");
  const auto hit = i18n::lookup(locale, key);
  if (!hit) return std::nullopt;
  std::vector<std::string> shown;
  // The outer text is depth 0, so with a limit of 3 its values are retold at depth 1 and theirs at
  // depth 2. Values found at depth 2 are shown as they stand, which ends the recursion.
  for (const auto value : values)
    shown.push_back(depth + 1 < kFailureDepth ? retold(value, depth + 1).value_or(std::string(value))
                                              : std::string(value));
  i18n::Args args;
  for (std::size_t i = 0; i < shown.size(); ++i) args.emplace_back(best->names[i], shown[i]);
  return i18n::fill_placeholders(hit->text, args);
}

std::string_view error_key(ProviderErrorKind kind) {
  // Without a default label, compilers can warn when a new kind has no case. The return after the
  // switch serves only values outside the enumerators.
  switch (kind) {
    case ProviderErrorKind::KeyRejected: return "assistant.error.key_rejected";
    case ProviderErrorKind::NotFound: return "assistant.error.not_found";
    case ProviderErrorKind::Quota: return "assistant.error.quota";
    case ProviderErrorKind::RateLimited: return "assistant.error.rate_limited";
    case ProviderErrorKind::Overloaded: return "assistant.error.overloaded";
    case ProviderErrorKind::Context: return "assistant.error.context";
    case ProviderErrorKind::BadRequest: return "assistant.error.bad_request";
    case ProviderErrorKind::Server: return "assistant.error.server";
    case ProviderErrorKind::Network: return "assistant.error.network";
    case ProviderErrorKind::Timeout: return "assistant.error.timeout";
    case ProviderErrorKind::Protocol: return "assistant.error.protocol";
  }
  return "assistant.error.key_rejected";
}

}  // namespace

std::string assistant_text(std::string_view key, const i18n::Args& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, args);
}

std::string assistant_count_text(std::string_view base, std::uint64_t count, const i18n::Args& args) {
  const std::string key = i18n::plural_key_in(i18n::locale_name(i18n::current_locale_value()), base, count);
  return assistant_text(key, args);
}

std::string describe_assistant_error(const ProviderError& error) {
  const std::string what = assistant_text(error_key(error.kind));
  if (!error.detail) return what;
  // The kind's text is already in the user's language when it goes in as a value; the detail goes
  // in unchanged.
  return assistant_text("assistant.error.with_detail", {{"what", what}, {"detail", *error.detail}});
}

std::string assistant_key_error_text(std::string_view message) {
  return assistant_text("assistant.error.key_unreadable", {{"error", message}});
}

std::string failure_in_user_language(std::string_view english) {
  return retold(english, 0).value_or(std::string(english));
}

}  // namespace korvane::assistant
