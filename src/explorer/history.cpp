#include "explorer/history.h"

namespace korvane::explorer {

void NavigationHistory::push(std::vector<std::string>& list, const std::string& path) {
  if (path.empty()) return;
  if (list.size() >= kLimit) list.erase(list.begin());
  list.push_back(path);
}

void NavigationHistory::record(NavigationKind kind, const std::string& from, const std::string& to) {
  switch (kind) {
    case NavigationKind::Navigate:
      if (from.empty() || from == to) return;
      push(back_, from);
      forward_.clear();
      return;
    // The newest entry was the command's target; the load may report another text for
    // the same folder, so it goes without a comparison.
    case NavigationKind::Back:
      if (!back_.empty()) back_.pop_back();
      push(forward_, from);
      return;
    case NavigationKind::Forward:
      if (!forward_.empty()) forward_.pop_back();
      push(back_, from);
      return;
    case NavigationKind::Reload: return;
  }
}

std::optional<std::string> NavigationHistory::back_target() const {
  if (back_.empty()) return std::nullopt;
  return back_.back();
}

std::optional<std::string> NavigationHistory::forward_target() const {
  if (forward_.empty()) return std::nullopt;
  return forward_.back();
}

}  // namespace korvane::explorer
