#pragma once

// The user's sentence for every failure of reaching a peer and for the connection's
// questions, in the UI language of the moment. Pure functions: no state, no I/O,
// usable from any thread (the transport builds its texts on its own thread). The SSH
// terminal describes the same values in its own chains through these.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/error.h"
#include "net/prompt.h"
#include "terminal/connection_question.h"

namespace korvane::net_terminal {

// How much of a link's causes a description takes in: the whole chain, or only the
// first cause.
enum class CauseText : std::uint8_t { Chain, First };
// The described causes of the link at hand; empty when it has none.
using CauseDescriber = std::function<std::string(CauseText)>;

std::string describe_connect_error(const net::ConnectError& error);
std::string describe_route_error(const net::RouteError& error, const CauseDescriber& causes);
std::string describe_proxy_error(const net::ProxyError& error);
// A failed connect; `inner` is the socket error's own description.
std::string describe_connect_io(const net::IoError* io, std::string_view inner);

// The whole chain, preferring its most telling link; a link another library lent
// shows its own text.
std::string describe_connection_failure(const net::Error& chain);

// Login questions.
std::string auth_prompt_title(const net::LoginPrompt& prompt);
std::vector<terminal::QuestionField> auth_prompt_field(const net::LoginPrompt& prompt);
std::string auth_prompt_instructions(const net::LoginPrompt& prompt);
std::string describe_unknown_host(const net::UnknownHostKey& question);

}  // namespace korvane::net_terminal
