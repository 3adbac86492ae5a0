#pragma once

// Whether a session is still open: a test checks which failures end it.

#include "ssh/sftp/session.h"

namespace korvane::ssh::sftp {

struct SftpSessionWatch {
  static bool is_open(const SftpSession& session) { return session.open_; }
};

namespace testing {

inline bool is_open(const SftpSession& session) {
  return SftpSessionWatch::is_open(session);
}

}  // namespace testing
}  // namespace korvane::ssh::sftp
