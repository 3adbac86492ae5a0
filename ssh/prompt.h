#pragma once

// The question exchange is net's; SSH adds the login question, which a connection
// that may not ask fails at once.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "net/prompt.h"
#include "ssh/error.h"

namespace korvane::ssh {

using net::AuthPrompt;
using net::ChangedHostKey;
using net::clear_pending_replies;
using net::complete_pending_reply;
using net::ConnectionPrompt;
using net::jump_host_of;
using net::KeyboardQuestion;
using net::LoginPrompt;
using net::new_client_handler;
using net::PendingReplies;
using net::prompt_exchange;
using net::PromptAnswer;
using net::Prompter;
using net::PromptSink;
using net::UnknownHostKey;

// A login question: stamps the connection's jump host label into it and fails at
// once with `missing` when the prompter may not ask.
asio::awaitable<Result<PromptAnswer>> connection_prompt_step(net::ConnectionTask& task, ConnectionPrompt prompt,
                                                             const std::optional<std::string>& jump_host,
                                                             MissingAnswer missing);

}  // namespace korvane::ssh
