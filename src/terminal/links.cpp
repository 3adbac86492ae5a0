#include "terminal/links.h"

#include <cctype>

namespace korvane::terminal {

bool link_opens_without_asking(std::string_view url) {
  auto has_prefix = [url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return has_prefix("http://") || has_prefix("https://");
}

}  // namespace korvane::terminal
