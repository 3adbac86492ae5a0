#pragma once

// Items in the Secret Service under the store's attributes that the store itself would
// not write, so that tests can make its reads fail for real: a second item for one entry
// (told apart by an attribute the store does not search by) is Ambiguous, and bytes that
// are not text are BadEncoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::keychain::testing {

// Empty on success, else the service's failure.
std::string plant_item(const std::string& entry, const std::string& extra, std::string_view bytes);

// How many items the service holds for `entry`, whatever else they carry.
std::size_t count_items(const std::string& entry);

}  // namespace korvane::keychain::testing
