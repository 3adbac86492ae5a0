#pragma once

// The one sshd of the remote-command and connection-test binary: keys log in, and
// it asks for passwords too but refuses every one. A passphrase-protected key is
// authorized beside the plain one.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "ssh/testing/peer_fixture.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh::testing {

inline testsupport::SshdServer& remote_server() {
  static testsupport::SshdServer server([] {
    testsupport::SshdOptions o;
    o.password_authentication = true;
    o.pam_stack =
        "auth required pam_deny.so\naccount required pam_permit.so\nsession required pam_permit.so\n"
        "password required pam_deny.so";
    return o;
  }());
  return server;
}

// A key that the server accepts and that needs the passphrase "secret".
inline const std::filesystem::path& encrypted_key() {
  static testsupport::TempDir dir("korvane-remote-keys");
  static std::filesystem::path path = [] {
    auto p = dir.path() / "id_encrypted";
    testsupport::make_ssh_key(p, "ed25519", "secret");
    remote_server().authorize(read_text(p.string() + ".pub"));
    return p;
  }();
  return path;
}

// A key the server has never seen.
inline const std::filesystem::path& stranger_key() {
  static testsupport::TempDir dir("korvane-stranger-keys");
  static std::filesystem::path path = [] {
    auto p = dir.path() / "id_stranger";
    testsupport::make_ssh_key(p, "ed25519");
    return p;
  }();
  return path;
}

// Saves some other key as the server's, as if the server's key had changed.
inline void trust_wrong_key(const PeerWorld& world, const testsupport::SshdServer& server) {
  std::ofstream(world.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << server.port() << " " << read_text(stranger_key().string() + ".pub");
}

// A listener on loopback that accepts connections and never says anything.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace korvane::ssh::testing
