#pragma once

// The temporaries that saves of earlier versions wrote beside their file
// (".korvane-<uuid>.save") and that a cut connection or a killed program left behind, and
// their removal by the next open or save in the same folder. Saves now write the file in
// place and make none. One this worker knows it began (`unfinished`) is removed then
// for sure; one found when the folder is first looked at is removed only when nothing
// has written it for kStaleTemporary, so that another window's save running there now
// is left alone. Removal is best effort: what fails stays for a later look.

#include <asio/awaitable.hpp>

#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "ssh/sftp/client.h"

namespace korvane::ssh::sftp {

inline constexpr std::chrono::minutes kStaleTemporary{10};
// A folder of more entries is looked at only this far.
inline constexpr std::size_t kLitterLookLimit = 10'000;

struct EditLitter {
  std::set<std::string> unfinished;  // paths of our temporaries whose save ended without them gone
  std::set<std::string> looked_at;   // folders already looked through
};

// ".korvane-" + a UUID + ".save".
bool is_save_temporary(std::string_view name);

asio::awaitable<void> tidy_folder(SftpClient& client, EditLitter& litter, const std::string& folder,
                                  std::chrono::system_clock::time_point now);

}  // namespace korvane::ssh::sftp
