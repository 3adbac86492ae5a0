#pragma once

// For the Docker tests: a loopback sshd whose sessions reach the tests' engine, as a
// given user and with a given search path (the Debian client before any other).

#include <filesystem>
#include <string>

#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::docker::testing {

struct Login {
  std::string user = "root";
  std::string path = "/usr/bin:/bin:/usr/sbin:/sbin";
};

class DockerLogin {
 public:
  DockerLogin(const Login& login, const std::string& docker_host) {
    namespace fs = std::filesystem;
    fs::permissions(dir_.path(), fs::perms::all);
    const std::string run_as =
        login.user == "root" ? "" : "setpriv --reuid=" + login.user + " --regid=nogroup --clear-groups --reset-env ";
    dir_.write("wrapper",
               "#!/bin/sh\ntest -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/sh\nexec " + run_as + "/usr/bin/env PATH=" +
                   login.path + " DOCKER_HOST=" + docker_host + " /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n",
               0755);
  }
  testsupport::SshdOptions options() const {
    testsupport::SshdOptions o;
    o.extra_config.push_back("ForceCommand " + (dir_.path() / "wrapper").string());
    return o;
  }

 private:
  testsupport::TempDir dir_{"korvane-docker-login"};
};

}  // namespace korvane::docker::testing
