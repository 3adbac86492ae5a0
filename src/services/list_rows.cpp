#include "services/list_rows.h"

#include "base/unicode.h"

namespace korvane::services {

std::string_view service_filter_key(ServiceFilter filter) {
  static constexpr std::string_view kKeys[] = {"services.filter.all", "services.filter.running",
                                               "services.filter.stopped", "services.filter.failed"};
  return kKeys[static_cast<std::size_t>(filter)];
}

bool filter_admits(ServiceFilter filter, UnitActiveState state) {
  switch (filter) {
    case ServiceFilter::All: return true;
    case ServiceFilter::Running: return is_running(state);
    case ServiceFilter::Stopped: return state == UnitActiveState::Inactive || state == UnitActiveState::Other;
    case ServiceFilter::Failed: return state == UnitActiveState::Failed;
  }
  return false;
}

bool matches_service_search(const ServiceUnit& unit, std::string_view search) {
  if (search.empty()) return true;
  if (base::unicode_lower(unit.id).find(search) != std::string::npos) return true;
  return base::unicode_lower(unit.description).find(search) != std::string::npos;
}

std::string search_needle(std::string_view text) {
  return base::unicode_lower(base::trim_unicode_white(text));
}

std::array<std::size_t, kFilterCount> filter_counts(std::span<const ServiceUnit> units, std::string_view search) {
  std::array<std::size_t, kFilterCount> counts{};
  for (const auto& unit : units) {
    if (!matches_service_search(unit, search)) continue;
    for (std::size_t f = 0; f < kFilterCount; ++f)
      if (filter_admits(static_cast<ServiceFilter>(f), unit.active)) ++counts[f];
  }
  return counts;
}

std::vector<ListEntry> list_entries(std::span<const ServiceUnit> units, ServiceFilter filter, std::string_view search) {
  std::vector<ListEntry> entries;
  for (const bool custom : {true, false}) {
    const std::size_t header = entries.size();
    for (std::size_t i = 0; i < units.size(); ++i) {
      const auto& unit = units[i];
      if (unit.custom != custom || !filter_admits(filter, unit.active) || !matches_service_search(unit, search))
        continue;
      if (entries.size() == header)
        entries.push_back({custom ? ListEntry::Kind::CustomHeader : ListEntry::Kind::SystemHeader, 0});
      entries.push_back({ListEntry::Kind::Unit, i});
    }
    if (entries.size() > header) entries[header].count = entries.size() - header - 1;
  }
  return entries;
}

std::span<const ServiceCommand> state_commands(UnitActiveState state) {
  static constexpr ServiceCommand kRunning[] = {ServiceCommand::Stop, ServiceCommand::Restart};
  static constexpr ServiceCommand kStopped[] = {ServiceCommand::Start};
  if (is_running(state)) return kRunning;
  return kStopped;
}

std::optional<ServiceCommand> boot_command(std::string_view unit_file_state) {
  if (unit_file_state == "enabled" || unit_file_state == "enabled-runtime") return ServiceCommand::Disable;
  if (unit_file_state == "disabled") return ServiceCommand::Enable;
  return std::nullopt;
}

}  // namespace korvane::services
