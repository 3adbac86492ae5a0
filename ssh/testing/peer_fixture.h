#pragma once

// Shared set-up of the tests against real servers: a data folder with its own
// known-hosts file and a request built like the program builds it.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/read_rest.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "keychain/credential_store.h"
#include "ssh/connection/known_hosts.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh::testing {

struct PeerWorld {
  testsupport::TempDir data{"korvane-data"};
  std::shared_ptr<keychain::MemoryCredentialStore> saved = std::make_shared<keychain::MemoryCredentialStore>();
  std::shared_ptr<TypedSecretCache> typed = std::make_shared<TypedSecretCache>();
  ConnectionContext context;
  ConnectRequest request;

  PeerWorld() {
    context = default_connection_context(data.path(), saved);
    context.ssh_folder = data.path() / "dot-ssh";
    context.agent = AgentAddress{AgentAddress::Kind::NamedSocket, (data.path() / "no-agent.sock").string()};
    request = new_connect_request(context, typed);
  }
  void set_agent(const std::filesystem::path& socket) {
    context.agent = AgentAddress{AgentAddress::Kind::NamedSocket, socket.string()};
    request = new_connect_request(context, typed);
  }
  const std::filesystem::path& known_hosts() const { return context.known_hosts_path; }
  // Trusts the server's current host key as if the user had done so before.
  void trust(const testsupport::SshdServer& server) const {
    std::ofstream(known_hosts(), std::ios::app) << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();
  }
};

inline ConnectPlan plan_for(const testsupport::SshdServer& server, AuthKind kind) {
  ConnectPlan p;
  p.address = "127.0.0.1";
  p.port = server.port();
  p.user = server.user();
  p.auth_kind = kind;
  p.secret = keychain::SecretId::password(p.user, p.address, p.port);
  if (kind == AuthKind::Key) p.key_path = server.client_key();
  return p;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

// The processes whose parent is `parent`: below a server, its per-connection children.
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (auto& e : std::filesystem::directory_iterator("/proc")) {
    const auto name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    try {
      line = read_text(e.path() / "stat");
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended while its stat was read
    }
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(std::stoi(name));
  }
  return out;
}

}  // namespace korvane::ssh::testing
