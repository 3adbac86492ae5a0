/*
 * Turns the raw answers of remote commands into what the details show. Both reads go through
 * failure_text first, so a missing connection or a failed command becomes a Message; what remains
 * is parsed into a status or trimmed into a journal, and an answer without content becomes a
 * Message too. status_fields then lays a status out as label and value pairs in a fixed order.
 */
#include "services/details.h"

#include <cstdio>

#include "base/unicode.h"
#include "terminal/translate.h"

namespace korvane::services {
namespace {

using terminal::tr;

constexpr std::string_view kDash = "\u2014";

// Only an absent text becomes a dash; a present but empty one stays empty.
std::string or_dash(const std::optional<std::string>& text) {
  return text ? *text : std::string(kDash);
}

template <class T>
std::string number_or_dash(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string(kDash);
}

// The failures both reads share; none for an output.
std::optional<std::string> failure_text(const terminal::ExecOutcome& outcome) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(outcome)) return tr("tools.not_connected");
  if (const auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome))
    return tr("tools.read_failed", {{"error", error->text}});
  return std::nullopt;
}

}  // namespace

StatusState status_outcome(const terminal::ExecOutcome& outcome) {
  if (auto failure = failure_text(outcome)) return details_state::Message{std::move(*failure)};
  // std::get throws on anything but an Output, so a new kind of outcome needs its own case in
  // failure_text.
  auto status = parse_service_status(std::get<terminal::exec_outcome::Output>(outcome).text);
  if (!status) return details_state::Message{tr("services.details.unreadable")};
  return details_state::Loaded{std::move(*status)};
}

JournalState journal_outcome(const terminal::ExecOutcome& outcome) {
  if (auto failure = failure_text(outcome)) return details_state::Message{std::move(*failure)};
  const auto& text = std::get<terminal::exec_outcome::Output>(outcome).text;
  // Only the end is trimmed, so the first line keeps its indentation.
  const auto kept = base::trim_unicode_white(text, false, true);
  if (kept.empty()) return details_state::Message{tr("services.details.no_journal")};
  return details_state::Journal{std::string(kept)};
}

std::string format_memory(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1572864 becomes 1536 KB, then 1.50 MB. The index stops at PB, so 2^60 shows as 1024.00 PB. The
  // unit is chosen before rounding: 1048575 is just under 1024 KB and prints as 1024.00 KB.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  return text;
}

std::vector<StatusField> status_fields(const ServiceStatus& s) {
  const auto active = parse_active_state(s.active_state);
  std::vector<StatusField> fields;
  // Load and sub state have no dash: an unknown word shows as it came, an empty one as nothing.
  fields.push_back({"services.field.load", load_state_label(s.load_state)});
  fields.push_back({"services.field.active", active_state_label(active) + " / " + sub_state_label(s.sub_state)});
  fields.push_back({"services.field.boot", or_dash(unit_file_state_label(s.unit_file_state))});
  fields.push_back({"services.field.main_pid", number_or_dash(s.main_pid)});
  fields.push_back({"services.field.memory", s.memory_current ? format_memory(*s.memory_current) : std::string(kDash)});
  fields.push_back({"services.field.tasks", number_or_dash(s.tasks_current)});
  fields.push_back({"services.field.restarts", number_or_dash(s.n_restarts)});
  fields.push_back({"services.field.exit_status", number_or_dash(s.exec_main_status)});
  fields.push_back({"services.field.started", or_dash(s.active_enter_timestamp)});
  // A running unit's last stop time is history, not its state.
  fields.push_back(
      {"services.field.stopped", is_running(active) ? std::string(kDash) : or_dash(s.inactive_enter_timestamp)});
  fields.push_back({"services.field.unit_file", or_dash(s.fragment_path)});
  return fields;
}

}  // namespace korvane::services
