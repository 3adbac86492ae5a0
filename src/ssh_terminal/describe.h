#pragma once

// The user's sentence for every SSH failure, login question and host-key question, in
// the UI language of the moment. Pure functions: no state, no I/O, usable from any
// thread (the transport builds its texts on its own thread).
//
// An error arrives as a chain (ssh::Error with its causes); the links net knows are
// worded by net_terminal. A typed link is read by
// its variant, never by its English text; only links of unknown kinds show that.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net_terminal/describe.h"
#include "ssh/error.h"
#include "ssh/prompt.h"
#include "terminal/connection_question.h"

namespace korvane::ssh_terminal {

// One link described with the links after it (its causes).
std::string describe_ssh_error(const ssh::Error& link);
// The whole chain, preferring its most telling link; empty for no error.
std::string describe_error_chain(const ssh::Error& chain);
// Every link described with the rest of the chain, joined with ": ".
std::string join_error_texts(const ssh::Error& chain);

std::string describe_connection_failure(const ssh::Error& error);
std::string describe_failure_head(const ssh::Error& error);
// Why an established connection ended; nothing given means the server closed it.
std::string describe_lost_connection(const ssh::Error* error);
// A failed remote command for the companion tool; `failure` as the runner returned it.
std::string describe_exec_error(const ssh::Error& error, std::uint8_t failure);

std::string describe_connect_io_error(const ssh::Error& io_link);
std::string describe_io_error_text(const ssh::Error& io_link);
std::string describe_exec_failure(const ssh::ExecError& error, const ssh::Error* causes);
std::string describe_auth_error(const ssh::AuthError& error);
std::string describe_agent_error(const ssh::AgentError& error);
std::string describe_channel_error(ssh::SessionError error);
std::string describe_missing_auth(const ssh::MissingAnswer& missing);

// A failure of reaching a peer whose chain holds links this library lent to net.
std::string describe_net_failure(const net::Error& error);

// The proxies' failures and the login questions are worded as net_terminal words them.
using net_terminal::auth_prompt_field;
using net_terminal::auth_prompt_instructions;
using net_terminal::auth_prompt_title;
using net_terminal::describe_proxy_error;
using net_terminal::describe_unknown_host;

// The signal's name as a terminal reports it: the common names as they are, any
// other name N as Custom("N").
std::string exit_signal_label(std::string_view name);

}  // namespace korvane::ssh_terminal
