/*
 * Words each way a remote command can fail as one line of text; the endpoint goes, unaltered, into
 * the two host-key messages only.
 */
#include "ssh/exec/exec_error.h"

namespace korvane::ssh {

std::string text_of(const ExecError& error) {
  using K = ExecError::Kind;
  switch (error.kind) {
    case K::RuntimeFailed: return "couldn't start the connection";
    case K::CommandFailed: return "couldn't run the command";
    case K::Aborted: return "nothing read the output, so the command was abandoned";
    case K::Refused: return "the server refused to run the command";
    case K::Disconnected: return "the connection closed before the command finished";
    case K::HostKeyChanged: return "the host key of " + error.endpoint + " doesn't match the saved one";
    case K::HostKeyUnknown: return "the host key of " + error.endpoint + " isn't trusted yet";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return {};
}

}  // namespace korvane::ssh
