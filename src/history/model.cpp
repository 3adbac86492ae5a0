/*
 * Searches a history snapshot and makes the texts of its rows. A row's second line is built in
 * meta_text from age_text and runs_text, whose wording comes from the translations of the current
 * locale. Nothing is cached here, so each call follows the locale set at that moment.
 */
#include "history/model.h"

#include <ctime>

#include "base/unicode.h"
#include "i18n/lookup.h"

namespace korvane::history {
namespace {

std::string counted(std::string_view base, std::uint64_t count) {
  const auto locale = i18n::locale_name(i18n::current_locale_value());
  // The count picks the plural form's key. If the locale has no text for it, the key itself is
  // shown.
  const std::string key = i18n::plural_key_in(locale, base, count);
  const auto hit = i18n::lookup(locale, key);
  return i18n::fill_placeholders(hit ? hit->text : std::string_view(key), {{"count", std::to_string(count)}});
}

std::string text_of(std::string_view key) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return std::string(hit ? hit->text : key);
}

std::string local_date(std::uint64_t time) {
  // Larger values would turn negative in the signed cast below.
  if (time > std::uint64_t(INT64_MAX)) return {};
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  // Fails when the year does not fit std::tm; the date is then empty.
  if (!::localtime_r(&t, &local)) return {};
  char out[32];
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d", &local);
  return std::string(out, n);
}

}  // namespace

std::string_view shell_name(HistoryShell shell) {
  switch (shell) {
    case HistoryShell::Bash: return "bash";
    case HistoryShell::Zsh: return "zsh";
    case HistoryShell::Fish: return "fish";
  }
  return "bash";
}

std::vector<std::size_t> match_entries(const HistorySnapshot& snapshot, std::string_view query) {
  std::vector<std::string> words;
  // Entries carry their command already lower-cased, so only the query is folded here. "PUSH git"
  // finds "git push origin", and a word also matches inside a longer one.
  for (auto word : base::split_unicode_white(query)) words.push_back(base::unicode_lower(word));
  std::vector<std::size_t> out;
  out.reserve(snapshot.entries.size());
  for (std::size_t i = 0; i < snapshot.entries.size(); ++i) {
    const std::string& lower = snapshot.entries[i].lower;
    bool all = true;
    for (const auto& word : words)
      if (lower.find(word) == std::string::npos) {
        all = false;
        break;
      }
    // Positions rise, so matches stay newest first. They are valid only for this snapshot.
    if (all) out.push_back(i);
  }
  return out;
}

std::string shown_command(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  // Going byte by byte is fine for UTF-8, as an LF byte never occurs inside a longer character.
  for (char c : command) {
    if (c == '\n')
      out += " \u21B5 ";
    else
      out.push_back(c);
  }
  return out;
}

std::string age_text(std::int64_t now, std::uint64_t time) {
  // A time past the signed range is far in the future.
  const std::int64_t d = time > std::uint64_t(INT64_MAX) ? -1 : now - static_cast<std::int64_t>(time);
  // Negative differences end here too, so a host clock running ahead reads as just now.
  if (d <= 59) return text_of("history.when.just_now");
  // Divisions round down: 119 seconds count as 1 minute, 3600 as 1 hour.
  if (d <= 3599) return counted("history.when.minutes", std::uint64_t(d / 60));
  if (d <= 86399) return counted("history.when.hours", std::uint64_t(d / 3600));
  // Exactly 2592000 seconds still read as 30 days; one second more gives the date.
  if (d <= 2592000) return counted("history.when.days", std::uint64_t(d / 86400));
  return local_date(time);
}

std::string runs_text(std::uint64_t runs) {
  return counted("history.entry.runs", runs);
}

std::string meta_text(const HistoryEntry& entry, std::int64_t now) {
  if (!entry.time) return runs_text(entry.runs);
  return age_text(now, *entry.time) + " \u00B7 " + runs_text(entry.runs);
}

}  // namespace korvane::history
