// The korvane command: asks the running app of this user's data folder to list hosts and
// credentials and to run commands on saved hosts. It knows no secret: the app connects.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/program/client.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  return korvane::cli::program::run(args, stdout_is_terminal);
}
