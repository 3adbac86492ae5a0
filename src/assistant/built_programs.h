#pragma once

// A line that runs a program it has just written: a path among the words of a later
// command names what an earlier one wrote (a redirection's file, the value of -o or
// --output), or the program an earlier compiler made (a.out, or a source's name without its
// ending, as rustc and its kin name what they build). What that program does is nowhere on
// the line:
//
//   runs_what_line_built(*split_command("gcc -o a a.c && ./a"))      // true
//   runs_what_line_built(*split_command("rustc x.rs && ./x"))        // true
//   runs_what_line_built(*split_command("ls && ./configure --help"))  // false

#include <span>

#include "assistant/risk.h"

namespace korvane::assistant {

bool runs_what_line_built(std::span<const CommandSegment> segments);

}  // namespace korvane::assistant
