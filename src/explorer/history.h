#pragma once

// A pane's back and forward lists of folders, like a web browser's, in memory only.
// Only a completed load changes them; commands read the newest entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::explorer {

enum class NavigationKind : std::uint8_t { Navigate = 0, Back = 1, Forward = 2, Reload = 3 };

class NavigationHistory {
 public:
  static constexpr std::size_t kLimit = 50;

  // `from` is the folder shown when the load started, `to` the one the load reports.
  void record(NavigationKind kind, const std::string& from, const std::string& to);
  std::optional<std::string> back_target() const;
  std::optional<std::string> forward_target() const;
  bool can_go_back() const { return !back_.empty(); }
  bool can_go_forward() const { return !forward_.empty(); }

 private:
  friend struct NavigationHistoryWatch;  // the tests' look at the ways back and forward (testing/)
  static void push(std::vector<std::string>& list, const std::string& path);

  std::vector<std::string> back_;
  std::vector<std::string> forward_;
};

}  // namespace korvane::explorer
