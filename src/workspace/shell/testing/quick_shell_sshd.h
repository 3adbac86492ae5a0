#pragma once

// Test support: a loopback sshd whose sessions run a plain shell, or one that asks for a
// password. sshd still starts a forced command through the user's login shell, but the
// user's interactive start-up files are not read for the session itself.

#include <filesystem>
#include <fstream>

#include "testsupport/sshd.h"

namespace korvane::workspace {

inline testsupport::SshdOptions quick_shell() {
  testsupport::SshdOptions options;
  // Commands beside the shell (the system probe) still run as asked.
  options.extra_config = {
      R"(ForceCommand if [ -n "$SSH_ORIGINAL_COMMAND" ]; then exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"; )"
      R"(else exec /bin/sh -i; fi)"};
  return options;
}

// A loopback sshd that takes any password and no key: the client asks for one.
inline testsupport::SshdOptions password_only() {
  testsupport::SshdOptions options;
  options.extra_config = {"PubkeyAuthentication no"};
  options.password_authentication = true;
  options.pam_stack = "auth required pam_permit.so\naccount required pam_permit.so\nsession required pam_permit.so";
  return options;
}

// The server's client key as the user's own in `home`, and its host key trusted in the
// data folder `data`: a host of it connects without a question.
inline void trust_loopback_server(const testsupport::SshdServer& server, const std::filesystem::path& home,
                                  const std::filesystem::path& data) {
  namespace fs = std::filesystem;
  fs::create_directories(home / ".ssh");
  fs::copy_file(server.client_key(), home / ".ssh" / "id_ed25519");
  fs::permissions(home / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(data);
  std::ofstream(data / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();
}

}  // namespace korvane::workspace
