#pragma once

// The worker's answers to the editing requests (open as text, read, save, fetch or
// upload a local copy) as the explorer takes them: by request id, failures already in
// the user's words.

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "sftp/local_text.h"
#include "ssh/sftp/events.h"

namespace korvane::sftp {

using TextReply = std::expected<OpenedLocalText, TextOpenFailure>;
using BytesReply = std::expected<std::vector<std::uint8_t>, TextOpenFailure>;
using WriteReply = std::expected<FileStamp, SaveFailure>;  // a save, or an upload of a copy
using CopyReply = std::expected<FileStamp, TextOpenFailure>;

namespace message {
struct EditReply {
  std::uint64_t id = 0;
  std::variant<TextReply, BytesReply, WriteReply, CopyReply> value;
};
}  // namespace message

// The editing answer an event carries; none for every other event.
std::optional<message::EditReply> edit_reply_of(ssh::sftp::SftpEvent& event);
SaveFailure to_save_failure(const ssh::Error& error);

}  // namespace korvane::sftp
