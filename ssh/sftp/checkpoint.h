#pragma once

// Named points of an upload's or a download's steps, where the crash and race
// tests step in: after each record save ("Writing", "BackingUp", "Publishing"),
// between the two renames of a replace ("renamed"), and right before a
// download's partial file takes the target's name ("placing"). Nothing happens
// at them unless a test has set a hook (testing/checkpoint.h).

#include <functional>
#include <mutex>
#include <string_view>

namespace korvane::ssh::sftp {

class TransferCheckpoint {
 public:
  static void reach(std::string_view stage);

 private:
  friend struct TransferCheckpointHook;  // testing/checkpoint.h
  static inline std::mutex mutex_;
  static inline std::function<void(std::string_view)> hook_;
};

}  // namespace korvane::ssh::sftp
