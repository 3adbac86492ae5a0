#pragma once

// A connection's questions as the terminal asks them: the login and host-key questions
// with their texts in the interface language of the moment, and the user's answer in
// the connection's own form. Pure functions, usable from any thread (the transport
// builds its questions on its own thread).

#include "net/prompt.h"
#include "terminal/connection_question.h"

namespace korvane::net_terminal {

terminal::ConnectionQuestion connection_question(const net::ConnectionPrompt& prompt);

net::PromptAnswer prompt_answer(terminal::QuestionAnswer answer);

}  // namespace korvane::net_terminal
