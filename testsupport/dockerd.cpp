#include "testsupport/dockerd.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kClient = "/usr/bin/docker";

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

DockerEngine::DockerEngine() {
  if (!fs::exists(kClient) || !find_program("dockerd") || !find_program("unshare")) {
    unavailable_ = "docker.io is not installed";
    return;
  }
  // overlay2 where the kernel lets it stack on the temporary folder, else the plain copies of vfs.
  if (!start("overlay2") && !start("vfs")) unavailable_ = "dockerd did not start:\n" + log();
}

DockerEngine::~DockerEngine() {
  if (!daemon_) return;
  const auto ids = docker({"ps", "-aq"});
  std::vector<std::string> rm{"rm", "-f"};
  std::istringstream lines(ids.output);
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) rm.push_back(id);
  if (rm.size() > 2) docker(rm);
  stop();
}

bool DockerEngine::start(const std::string& driver) {
  const auto d = dir_.path();
  fs::remove_all(d / "data");
  fs::remove_all(d / "run");
  const std::string script = "ip link set lo up 2>/dev/null; exec dockerd --data-root " + (d / "data").string() +
                             " --exec-root " + (d / "run").string() + " --pidfile " + (d / "dockerd.pid").string() +
                             " -H " + host() + " --iptables=false --ip-masq=false --storage-driver=" + driver;
  daemon_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{"unshare", "-n", "sh", "-c", script}, d / "dockerd.log");
  bool answered = false;
  wait_until(
      [&] {
        if (!daemon_->running()) return true;
        return answered = docker({"version", "--format", "{{.Server.Version}}"}).exit_code == 0;
      },
      60s, 100ms);
  if (!answered) daemon_.reset();
  return answered;
}

std::string DockerEngine::host() const {
  return "unix://" + (dir_.path() / "docker.sock").string();
}

RunResult DockerEngine::docker(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{kClient};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, 60s, {"DOCKER_HOST=" + host()});
}

std::string DockerEngine::must(const std::vector<std::string>& args) const {
  auto result = docker(args);
  if (result.exit_code != 0) {
    std::string line;
    for (const auto& a : args) line += " " + a;
    throw std::runtime_error("docker" + line + " failed: " + result.output);
  }
  return trimmed(std::move(result.output));
}

std::string DockerEngine::import_busybox(const std::string& tag) const {
  const auto root = dir_.path() / ("root-" + std::to_string(std::hash<std::string>{}(tag)));
  fs::create_directories(root / "bin");
  const auto busybox = find_program("busybox");
  if (!busybox) throw std::runtime_error("no busybox");
  fs::copy_file(*busybox, root / "bin" / "busybox", fs::copy_options::overwrite_existing);
  // The libraries it links, at the paths the loader looks for them.
  std::istringstream libs(run({"ldd", busybox->string()}).output);
  for (std::string word; libs >> word;)
    if (word.starts_with("/") && fs::exists(word)) {
      const auto into = root / fs::path(word).relative_path();
      fs::create_directories(into.parent_path());
      fs::copy_file(fs::canonical(word), into, fs::copy_options::overwrite_existing);
    }
  for (const char* tool : {"sh", "sleep", "echo", "cat"})
    if (!fs::exists(root / "bin" / tool)) fs::create_symlink("busybox", root / "bin" / tool);
  const auto tar = root.string() + ".tar";
  const auto packed = run({"tar", "-C", root.string(), "-cf", tar, "."});
  if (packed.exit_code != 0) throw std::runtime_error("tar failed: " + packed.output);
  return must({"import", "-c", "CMD [\"/bin/sh\"]", tar, tag});
}

void DockerEngine::stop() {
  // dockerd takes a few seconds to put its containers and containerd away.
  if (daemon_ && daemon_->running()) {
    ::kill(daemon_->pid(), SIGTERM);
    daemon_->wait_for(20s);
  }
  if (daemon_) daemon_->stop();
  daemon_.reset();
}

std::string DockerEngine::log() const {
  std::ifstream in(dir_.path() / "dockerd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korvane::testsupport
