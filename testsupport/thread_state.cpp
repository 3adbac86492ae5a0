/*
 * Reads thread states and names from the entries under /proc/self/task.
 */
#include "testsupport/thread_state.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::testsupport {

bool thread_sleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  // A thread that has already ended has no stat file, and counts as not sleeping.
  if (!std::getline(stat, line)) return false;
  // The state follows the name, which stands in parentheses and may hold spaces.
  const auto close = line.rfind(')');
  // In "12 (a b) S 1" the state stands two characters after the last parenthesis; searching from
  // the end copes with names that contain one.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

pid_t thread_named(const std::string& full_name) {
  const std::string name = full_name.substr(0, 15);
  // If the folder cannot be opened, the loop sees no entries and the result is 0.
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return 0;
}

}  // namespace korvane::testsupport
