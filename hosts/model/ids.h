#pragma once

#include <set>
#include <string>

namespace korvane::hosts {

// 16 characters drawn uniformly from A-Z, a-z and 0-9 with a cryptographic generator.
// Uniqueness is the caller's business.
std::string new_public_id();
// Draws until the result is not in `taken`.
std::string new_unique_public_id(const std::set<std::string>& taken);

}  // namespace korvane::hosts
