#include "ssh/sftp/checkpoint.h"

namespace korvane::ssh::sftp {

void TransferCheckpoint::reach(std::string_view stage) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(hook_mutex_);
    hook = hook_;
  }
  if (hook) hook(stage);
}

}  // namespace korvane::ssh::sftp
