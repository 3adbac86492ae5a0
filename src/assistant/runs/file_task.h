#pragma once

// read_file: a remote file read over SFTP on a channel of the terminal's connection, at
// most its first 256 KiB, refused when it is no regular file or holds a NUL byte early.
// A task on the assistant's runtime; the wait for the channel (which blocks) runs on the
// shared executor instead.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "assistant/runs/call_reply.h"
#include "ssh/error.h"
#include "terminal/transport.h"

namespace korvane::assistant {

inline constexpr std::uint64_t kFileReadLimit = 262'144;

struct FileJob {
  std::string path;  // as the model wrote it
  std::shared_ptr<terminal::CommandHandle> connection;
  CallReply result;
};

asio::awaitable<void> read_file_for_assistant(FileJob job);

// The file's text or the SFTP failure, before it is put in words.
asio::awaitable<ssh::Result<outcome::FileText>> read_remote_text(std::shared_ptr<terminal::CommandHandle> connection,
                                                                 std::string path);

}  // namespace korvane::assistant
