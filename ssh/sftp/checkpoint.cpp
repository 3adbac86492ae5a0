/*
 * Calls a copy of the hook after unlocking, so a hook may block or be replaced meanwhile.
 */
#include "ssh/sftp/checkpoint.h"

#include <mutex>

namespace korvane::ssh::sftp {

void TransferCheckpoint::reach(std::string_view stage) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook(stage);
}

}  // namespace korvane::ssh::sftp
