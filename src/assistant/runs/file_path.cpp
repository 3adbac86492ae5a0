/*
 * Tells absolute paths from those that need the home folder, and joins the latter to it.
 */
#include "assistant/runs/file_path.h"

namespace korvane::assistant {

bool path_needs_home(std::string_view path) {
  return path.empty() || path.front() != '/';
}

std::string resolve_from_home(std::string_view path, std::string_view home) {
  std::string_view rest = path;
  if (rest == "~" || rest.starts_with("~/")) rest.remove_prefix(1);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::string(home);
  // A home of "/" shrinks to nothing here, so "~bob" becomes "/~bob" and not "//~bob".
  std::string_view base = home;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string joined(base);
  joined += '/';
  joined += rest;
  return joined;
}

}  // namespace korvane::assistant
