#pragma once

// What the benchmarks that start the desktop program (and the peers beside it) share: a
// data folder with many hosts, a private Xvfb, a program started on it, and its end.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/scratch.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/model/host_rules.h"

extern char** environ;

namespace korvane::bench {

// `hosts` hosts in 200 groups in `folder`'s database (none of either for 0: a first run),
// and settings with a plain shell (a login shell's start-up files are not what is
// measured) and nothing that leaves the machine: no usage events, no notices feed.
inline void build_hosts_data_folder(const std::filesystem::path& folder, int hosts) {
  auto db = hosts::open_hosts_database((folder / "korvane.db").string());
  must(db.has_value(), "open");
  auto data = hosts::load_hosts_data(std::move(*db));
  must(data.has_value(), "load");
  hosts::HostData& d = *data;
  must(hosts::begin_store_transaction(d), "batch");
  for (int g = 0; g < (hosts > 0 ? 200 : 0); ++g) hosts::add_group(d, "group " + std::to_string(g), std::nullopt);
  for (int h = 0; h < hosts; ++h) {
    hosts::HostInput in;
    in.name = "host " + std::to_string(h);
    in.address =
        "10." + std::to_string(h / 65536) + "." + std::to_string((h / 256) % 256) + "." + std::to_string(h % 256);
    in.username = "root";
    in.group_id = 1 + h % 200;
    must(hosts::add_host(d, in).has_value(), "host");
  }
  hosts::end_store_transaction(d);
  must(d.events.empty(), "writes");
  std::ofstream(folder / "settings.json")
      << R"({"local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ""}, "analytics": {"enabled": false}})";
}

// Whether `entry` ("NAME=value") sets the variable that `setting` ("NAME=value", or a bare
// "NAME") names.
inline bool same_variable(std::string_view entry, std::string_view setting) {
  const std::string_view name = setting.substr(0, setting.find('='));
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// Starts `args` on `display` with this process's environment (less its displays) and
// `extra_env`: "NAME=value" sets a variable in place of the inherited one, a bare "NAME"
// leaves it out (a session bus the bench was started with, say). -1 when it cannot start.
inline pid_t spawn_on_display(const std::string& display, const std::vector<std::string>& args,
                              const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    const bool replaced =
        std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) { return same_variable(v, x); });
    if (!replaced && !v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=")) env.emplace_back(v);
  }
  env.push_back("DISPLAY=" + display);
  for (const auto& e : extra_env)
    if (e.find('=') != std::string::npos) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Whether `program` (a name without a slash) is an executable file in one of PATH's
// folders: a peer that is not installed is left out and said so, not taken for one that
// never shows a window.
inline bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    const std::string file = std::string(folder) + "/" + std::string(program);
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts a private Xvfb (1920x1080, no TCP; `extra` arguments such as "-br") and returns
// the display it reports; `pid` is the server's.
inline std::string start_xvfb(pid_t& pid, const std::vector<std::string>& extra = {}) {
  int fds[2];
  must(::pipe(fds) == 0, "pipe");
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-nolisten", "tcp"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  must(posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) == 0, "Xvfb");
  ::close(fds[1]);
  char buf[16] = {};
  pollfd p{fds[0], POLLIN, 0};
  must(::poll(&p, 1, 10000) == 1 && ::read(fds[0], buf, sizeof buf - 1) > 0, "Xvfb's display number");
  ::close(fds[0]);
  return ":" + std::to_string(std::atoi(buf));
}

// Ends `pid` politely, then for sure after 3 s.
inline void end_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace korvane::bench
