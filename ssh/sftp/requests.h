#pragma once

// What an explorer sends its SFTP worker: ordinary requests that each become a
// task and answer with their id, batch requests that the worker loop serves one
// at a time, and the answers and commands the dispatcher carries out itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ssh/prompt.h"
#include "ssh/sftp/file_stamp.h"
#include "ssh/sftp/request_tasks.h"
#include "ssh/sftp/sync.h"

namespace korvane::ssh::sftp {

namespace request {
struct List {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::string path;
  // A large folder's entries may come ahead in ListingPart events, in order, before
  // the Listing that ends them.
  bool in_parts = false;
};
struct Operate {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  FileOperation operation;
};
struct OpenText {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::string path;
};
struct ReadFile {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::uint64_t max_size = 0;
  std::string path;
};
struct SaveText {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::optional<FileStamp> expected;  // set: the file must still be as it was read
  std::string path;
  std::vector<std::uint8_t> bytes;
};
struct FetchLocalCopy {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::string path;
  std::filesystem::path local;
};
struct UploadLocalCopy {
  static constexpr bool file_task = true;  // answers once, started with the client current now
  std::uint64_t id = 0;
  std::filesystem::path local;
  std::string path;
  std::optional<FileStamp> expected;
};
struct Upload {
  TransferBatch batch;
};
struct Download {
  TransferBatch batch;
};
struct AnswerPrompt {
  std::uint64_t prompt_id = 0;
  PromptAnswer answer;
};
struct AnswerQuestion {
  std::uint64_t question_id = 0;
  std::uint8_t apply_to_all = 0;
  std::uint8_t choice = 0;
};
struct Cancel {};
struct Resume {};
struct Discard {};
struct Disconnect {};
struct Shutdown {};
}  // namespace request

using SftpRequest = std::variant<request::List, request::Operate, request::OpenText, request::ReadFile,
                                 request::SaveText, request::FetchLocalCopy, request::UploadLocalCopy, request::Upload,
                                 request::Download, request::AnswerPrompt, request::AnswerQuestion, request::Cancel,
                                 request::Resume, request::Discard, request::Disconnect, request::Shutdown>;

// A file task: a request that answers once through the engine's events, run beside the
// others with the client current when it starts.
template <class R>
concept FileTask = requires {
  requires R::file_task;
};

bool is_batch_request(const SftpRequest& r);

}  // namespace korvane::ssh::sftp
