#pragma once

// The highlight queries that the grammar packages ship, by language name (generated at
// configure time from the fetched packages).

#include <string_view>

struct KorvanePackageQuery {
  std::string_view name;
  std::string_view text;
};

extern const KorvanePackageQuery korvane_package_queries[];
extern const int korvane_package_query_count;
