#include "ssh/sftp/checkpoint.h"

#include <mutex>
#include <utility>

namespace korvane::ssh::sftp {
namespace {

std::mutex hook_mutex;
std::function<void(std::string_view)> hook_set;

}  // namespace

void TransferCheckpoint::reach(std::string_view stage) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = hook_set;
  }
  if (hook) hook(stage);
}

void TransferCheckpoint::set(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(hook_mutex);
  hook_set = std::move(hook);
}

}  // namespace korvane::ssh::sftp
