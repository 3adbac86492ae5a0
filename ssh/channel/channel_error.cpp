/*
 * Maps a channel error's kind to fixed text; only a refusal works in the request's name.
 */
#include "ssh/channel/channel_error.h"

namespace korvane::ssh {

std::string text_of(const ChannelError& error) {
  using K = ChannelError::Kind;
  switch (error.kind) {
    case K::OpenFailed: return "couldn't open an SSH channel";
    case K::Refused: return "the server refused the \"" + error.request + "\" request";
    case K::Closed: return "the SSH channel is closed";
    case K::Failed: return "the SSH channel failed";
  }
  // Only a `kind` outside the enumerators gets here, and its text is empty.
  return {};
}

}  // namespace korvane::ssh
