/*
 * Builds the note from the inside out: counts become phrases, phrases become a list of what closes
 * and a list of what stops, and a frame text takes those lists as arguments. Zero counts travel
 * upward as empty optionals, so a part with nothing in it drops out. Unsaved files come last,
 * joined to whatever note exists by then.
 */
#include "update/restart_note.h"

#include <string_view>
#include <vector>

#include "i18n/lookup.h"

namespace korvane::update {
namespace {

struct Words {
  // Read once per object, so all parts of one note use the same locale name.
  std::string_view name = i18n::locale_name(i18n::current_locale_value());

  std::string text(std::string_view key, const i18n::Args& args) const {
    // A key without a text is shown as the key itself.
    const auto hit = i18n::lookup(name, key);
    return i18n::fill_placeholders(hit ? hit->text : key, args);
  }

  std::optional<std::string> phrase(std::string_view base, std::uint64_t count) const {
    if (count == 0) return std::nullopt;
    const std::string number = std::to_string(count);
    return text(i18n::plural_key_in(name, base, count), {{"count", number}});
  }

  std::optional<std::string> list(std::initializer_list<std::optional<std::string>> phrases) const {
    // Views into the strings of `phrases`, which outlive this call.
    std::vector<std::string_view> present;
    for (const auto& p : phrases)
      if (p) present.push_back(*p);
    if (present.empty()) return std::nullopt;
    return i18n::join_list_in(name, present);
  }
};

}  // namespace

std::optional<std::string> restart_note(const RestartCounts& c) {
  const Words locale;
  const auto closes = locale.list({locale.phrase("update.restart.remote_terminals", c.remote_terminals),
                                   locale.phrase("update.restart.sftp_tabs", c.sftp_tabs),
                                   locale.phrase("update.restart.local_terminals", c.local_terminals)});
  const auto stops = locale.list(
      {locale.phrase("update.restart.transfers", c.transfers), locale.phrase("update.restart.forwards", c.forwards)});
  std::optional<std::string> note;
  if (closes && stops)
    note = locale.text("update.restart.closes_and_stops", {{"closes", *closes}, {"stops", *stops}});
  else if (closes)
    note = locale.text("update.restart.closes", {{"closes", *closes}});
  else if (stops)
    note = locale.text("update.restart.stops", {{"stops", *stops}});
  const auto unsaved = locale.phrase("update.restart.unsaved_files", c.unsaved_files);
  if (!unsaved) return note;
  // Nothing closes or stops, so the phrase stands alone without a frame.
  if (!note) return unsaved;
  return locale.text("update.restart.and_unsaved_files", {{"note", *note}, {"unsaved", *unsaved}});
}

}  // namespace korvane::update
