#pragma once

// Our highlight queries (queries/*.scm, compiled in): xml, properties and nginx, written
// against their grammars' node names for the captures the editor colours by.

#include <string_view>

namespace korvane::syntax {

// The query text for `language`, or empty when we have none of our own.
std::string_view own_query(std::string_view language);

}  // namespace korvane::syntax
