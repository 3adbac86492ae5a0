#pragma once

// What the services list shows of a snapshot: the filters with their counts, the search
// test, the entries in their two groups, and the commands a unit's state offers.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/linux.h"

namespace korvane::services {

enum class ServiceFilter : std::uint8_t { All, Running, Stopped, Failed };
inline constexpr std::size_t kFilterCount = 4;
std::string_view service_filter_key(ServiceFilter filter);
bool filter_admits(ServiceFilter filter, UnitActiveState state);

// `search` already trimmed and lower-cased.
bool matches_service_search(const ServiceUnit& unit, std::string_view search);
// The user's text as matches_service_search takes it.
std::string search_needle(std::string_view text);

// Per filter, the units it admits that match the search.
std::array<std::size_t, kFilterCount> filter_counts(std::span<const ServiceUnit> units, std::string_view search);

// A group header with the number of units shown under it, or a unit (by its index in the
// snapshot).
struct ListEntry {
  enum class Kind : std::uint8_t { CustomHeader, SystemHeader, Unit } kind = Kind::Unit;
  std::size_t unit = 0;
  std::size_t count = 0;  // a header's
  bool operator==(const ListEntry&) const = default;
};
// Custom units under their header first, then the others; a group without units has no header.
std::vector<ListEntry> list_entries(std::span<const ServiceUnit> units, ServiceFilter filter, std::string_view search);

// Stop and Restart while the unit runs or changes, else Start.
std::span<const ServiceCommand> state_commands(UnitActiveState state);
// Enable for a disabled unit, Disable for an enabled one; none for the other boot states.
std::optional<ServiceCommand> boot_command(std::string_view unit_file_state);

}  // namespace korvane::services
