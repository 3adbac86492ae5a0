#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// A real Docker engine for one test binary: dockerd in a network namespace of its own,
// with its data, state and socket in a temporary folder, no iptables rules and no
// registry (images are imported from the local busybox). Ended, with every container it
// ran, when the object dies.
class DockerEngine {
 public:
  DockerEngine();
  DockerEngine(const DockerEngine&) = delete;
  DockerEngine& operator=(const DockerEngine&) = delete;
  ~DockerEngine();

  // Why the engine could not start (docker.io missing, no namespaces); none once it runs.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  // "unix:///.../docker.sock", for DOCKER_HOST.
  std::string host() const;
  // The Debian client (/usr/bin/docker) against this engine.
  RunResult docker(const std::vector<std::string>& args) const;
  // The output of a docker command that has to succeed, trimmed; throws otherwise.
  std::string must(const std::vector<std::string>& args) const;
  // Imports busybox with its libraries as `tag` (sh, sleep, echo, cat); gives the image id.
  std::string import_busybox(const std::string& tag) const;
  // Ends the daemon (by its pid); the socket stays unanswered.
  void stop();
  std::string log() const;

 private:
  bool start(const std::string& driver);

  TempDir dir_{"kd"};
  std::unique_ptr<ChildProcess> daemon_;
  std::optional<std::string> unavailable_;
};

}  // namespace korvane::testsupport
