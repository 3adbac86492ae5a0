#pragma once

// What some programs do by the options and texts they are given, for the risk check: code
// they run or files they write through an option, a port they listen on, the secrets they
// show. Each takes the words after the program, quotes and escapes resolved.
//
//   sed_runs_or_writes({"-n", "1e id"})                 // true: e runs a command
//   git_runs_code({"-c", "core.pager=sh", "log"})       // true
//   ps_shows_environment({"auxe"})                      // true; {"-ef"} is false

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::assistant {

using ProgramWords = std::span<const std::string>;

// A sed script that runs a command (e, s///e) or writes a file (w, W, s///w), or a script
// the check cannot read (from a file, or one it does not parse).
bool sed_runs_or_writes(ProgramWords words);

// git told to run a program or shell code of its choosing: a configuration key that names
// one (-c, --config-env, git config), a command that runs one (rebase --exec, bisect run,
// submodule foreach...), another program for the far end or an ext:: address.
bool git_runs_code(ProgramWords words);
// git daemon and git instaweb serve the repository to other machines.
bool git_serves(ProgramWords words);
// Where git's command stands among its words, past its global options; none when none.
std::optional<std::size_t> git_command_position(ProgramWords words);

// ssh's options (-o, also for scp and sftp) that run a local command or load a library, and
// scp's and sftp's program options.
bool ssh_runs_code(std::string_view program, ProgramWords words);
// ssh's -o options that forward ports or open a tunnel.
bool ssh_forwards_by_option(ProgramWords words);

// vim and its kin given commands to run (-c, --cmd, +cmd, a script, Ex mode reading them).
bool editor_runs_code(std::string_view program, ProgramWords words);

// gdb and lldb given commands to run, or reading them from what feeds them.
bool debugger_runs_code(std::string_view program, ProgramWords words, bool fed);

// ps with the BSD-style e: every process's environment is shown.
bool ps_shows_environment(ProgramWords words);

// socat listening for a peer, running a program for one, or sending a file to another machine.
bool socat_listens(ProgramWords words);
bool socat_sends_file(ProgramWords words);

// openssl's servers.
bool openssl_serves(ProgramWords words);

// man given a pager, a browser or a configuration that names them (-P, -H, -C).
bool man_runs_code(ProgramWords words);

// less given a first command that runs or writes ("+!cmd", "+|cmd", "+s file"), or a log file.
bool less_runs_code(ProgramWords words);

// nsjail listening for peers, each of which gets its program (-Ml, --port).
bool nsjail_listens(ProgramWords words);

// An interpreter started as a server for other machines (python -m http.server, php -S).
bool interpreter_serves(std::string_view program, ProgramWords words);

}  // namespace korvane::assistant
