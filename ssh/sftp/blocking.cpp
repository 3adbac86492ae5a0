#include "ssh/sftp/blocking.h"

#include "base/executor.h"

namespace korvane::ssh::sftp {

void post_local_call(std::function<void()> job) {
  // Workers of their own: the calls are short, and a flood of them from many parallel
  // files should queue rather than fight over the disk; nor should they wait behind a
  // credential-store read that waits for the user.
  static base::Executor& executor = base::Executor::for_process("sftp-local", 4);
  executor.post(std::move(job));
}

}  // namespace korvane::ssh::sftp
