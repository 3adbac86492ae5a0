#pragma once

// One text in the user's language for every SFTP failure, made from its whole
// chain of causes. Errors of no SFTP type get the SSH texts.

#include <optional>
#include <string>

#include "ssh/error.h"
#include "ssh/sftp/events.h"

namespace korvane::sftp {

std::string describe_error(const ssh::Error& error);
// Every error from `first` down, described and joined with ": "; the walk stops
// after an error whose own text already holds its causes.
std::string describe_causes(const ssh::Error* first);
// The text of `error` when it is of an SFTP type; `causes` is the rest of its chain.
std::optional<std::string> describe_sftp_error(const ssh::Error& error, const ssh::Error* causes);
std::string describe_worker_status(const ssh::sftp::ConnectionNotice& notice);

// The translated text of `key` with its placeholders filled; the key itself when
// no catalog has it.
std::string sftp_text(std::string_view key, const std::vector<std::pair<std::string_view, std::string>>& args = {});

}  // namespace korvane::sftp
