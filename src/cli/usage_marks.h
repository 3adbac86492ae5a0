#pragma once

// One mark per request the companion served, for the usage analytics: the request
// threads append them, the UI thread takes them all and counts each as a feature use.
// Only the kind of request is kept, nothing of what it asked.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/codec.h"

namespace korvane::cli {

enum class CliUsageMark : std::uint8_t { Exec, ExecInTerminal, Upload, Download, Sync, Hosts, Credentials };

// The mark a served request leaves; none for an activation.
std::optional<CliUsageMark> usage_mark_of(const Request& request);

class CliUsageMarks {
 public:
  // Runs on the request thread after each mark; should only post to the UI thread.
  void set_waker(std::function<void()> waker);
  void add(CliUsageMark mark);
  // Takes every mark in the order added, leaving none.
  std::vector<CliUsageMark> take();

 private:
  std::mutex mutex_;
  std::vector<CliUsageMark> marks_;
  std::function<void()> waker_;
};

}  // namespace korvane::cli
