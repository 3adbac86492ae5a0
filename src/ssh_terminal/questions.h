#pragma once

// An SSH connection's questions are net's; the terminal asks them as net_terminal words
// them.

#include "net_terminal/questions.h"
#include "ssh/prompt.h"

namespace korvane::ssh_terminal {

using net_terminal::connection_question;
using net_terminal::prompt_answer;

}  // namespace korvane::ssh_terminal
