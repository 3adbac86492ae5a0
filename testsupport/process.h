#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testsupport {

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string output;  // standard output and standard error together
};

// Runs a program to completion and collects what it printed. Throws when it cannot start.
RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit = std::chrono::seconds(30),
              const std::vector<std::string>& extra_env = {});

// Finds a program on PATH or in the usual system folders (/usr/sbin for sshd).
std::optional<std::filesystem::path> find_program(const std::string& name);

// The name the kernel keeps for a process (its program's, or the one it gave itself), and
// its state letter ('S', 'T', 'Z'...); empty and 0 once it is gone.
std::string process_name(pid_t pid);
char process_state(pid_t pid);

// A child process that is ended (SIGTERM, then SIGKILL) when the object dies.
// Its standard output and error go to `log_path` when given, else to /dev/null.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log_path = {},
               const std::vector<std::string>& extra_env = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the process to end; gives its exit code, or nullopt on time-out.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace korvane::testsupport
