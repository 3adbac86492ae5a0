/*
 * Sets up and runs a private sshd for tests. The constructor makes the host and client keys,
 * authorizes the client key, files a PAM service if one is wanted, and then starts the server.
 * start() calls start_once() up to five times; each call rewrites the config from options_ and
 * launches sshd, and start() then waits for the port. Stopping or changing the host key ends the
 * process but keeps the folder, so a restart finds the same client key and authorized keys.
 */
#include "testsupport/sshd.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "testsupport/ports.h"

namespace korvane::testsupport {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string current_user() {
  const passwd* pw = ::getpwuid(::getuid());
  if (!pw) throw std::runtime_error("no passwd entry for the current user");
  return pw->pw_name;
}

// sshd reads only the first SetEnv line, so a variant's own variables and the fixture's home
// go out as one; a variant that names HOME keeps its own.
std::string session_environment(const std::vector<std::string>& extra, const std::filesystem::path& home) {
  static constexpr std::string_view keyword = "SetEnv ";
  std::string words;
  for (const auto& line : extra) {
    // Each piece keeps a blank in front, so the search for " HOME=" below matches a whole name and
    // not the end of "MYHOME=". With home /tmp/x, the lines "SetEnv A=1" and "SetEnv B=2" become
    // "SetEnv HOME=/tmp/x A=1 B=2".
    if (line.starts_with(keyword)) words += " " + line.substr(keyword.size());
  }
  const bool names_home = words.find(" HOME=") != std::string::npos;
  return std::string(keyword) + (names_home ? words.substr(1) : "HOME=" + home.string() + words);
}

}  // namespace

void make_ssh_key(const std::filesystem::path& path, const std::string& type, const std::string& passphrase) {
  // ssh-keygen asks before it overwrites a key, and run() gives it no input to answer with, so an
  // old pair is removed first. Removing a file that is not there is no error.
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + ".pub");
  auto r = run({"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "korvane-test", "-f", path.string()});
  if (r.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + r.output);
}

SshdServer::SshdServer(SshdOptions options) : options_(std::move(options)) {
  user_ = current_user();
  host_key_ = dir() / "host_key";
  client_key_ = dir() / "client_ed25519";
  make_ssh_key(host_key_, options_.host_key_type);
  make_ssh_key(client_key_, "ed25519");
  authorize(slurp(client_key_.string() + ".pub"));
  // A folder that already exists makes mkdir fail, which does no harm here.
  if (::getuid() == 0) ::mkdir("/run/sshd", 0755);  // privilege separation folder
  if (options_.pam_stack) {
    // sshd names its PAM service after the name it was started under; PAM looks
    // the service up in lower case.
    static int count = 0;
    // The pid keeps test programs that run side by side apart, and the counter does so for servers
    // within one program.
    std::string service = "korvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    pam_file_ = std::filesystem::path("/etc/pam.d") / service;
    std::ofstream(pam_file_) << *options_.pam_stack << "\n";
    auto sshd = find_program("sshd");
    if (!sshd) throw std::runtime_error("sshd is not installed");
    // start_once() launches sshd through this link, so that it runs under the name of the PAM
    // service.
    std::filesystem::create_symlink(*sshd, dir() / service);
  }
  start();
}

void SshdServer::start() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The first attempt of a restart keeps the port that clients already know. On first
    // construction port_ is still 0, and after a failed attempt a new port is picked, so port()
    // should be read again after a restart.
    start_once(attempt == 0 && port_ != 0);
    if (wait_for_port(port_, std::chrono::seconds(10)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("sshd did not start: " + log());
}

SshdServer::~SshdServer() {
  // The server ends before its PAM file goes, so it never runs without its stack.
  process_.reset();
  if (!pam_file_.empty()) std::filesystem::remove(pam_file_);
}

void SshdServer::replace_host_key(const std::string& type) {
  // sshd loads its host key when it starts, so the old process must end and a new one begin for
  // the key to count.
  process_.reset();
  make_ssh_key(host_key_, type);
  start();
}

void SshdServer::stop() {
  process_.reset();
}

void SshdServer::start_again() {
  // Call stop() first: start_once() launches the new sshd before the assignment to process_ ends
  // the old one, which would still hold the port.
  start();
}

void SshdServer::start_once(bool keep_port) {
  if (!keep_port) port_ = free_loopback_port();
  std::ofstream cfg(dir() / "sshd_config", std::ios::trunc);
  // Variant lines come first: sshd keeps the first value it reads for most keywords.
  for (const auto& line : options_.extra_config) {
    // SetEnv lines are left out here because session_environment() merges them into the single
    // line written next.
    if (!line.starts_with("SetEnv ")) cfg << line << "\n";
  }
  // Sessions start from the fixture's folder as home, so the shell reads none of the
  // user's own start-up files (which may be slow, or wait on a lock of theirs).
  cfg << session_environment(options_.extra_config, dir()) << "\n";
  cfg << "Port " << port_ << "\n"
      << "ListenAddress 127.0.0.1\n"
      << (options_.ipv6_loopback ? "ListenAddress ::1\n" : "") << "HostKey " << host_key_.string() << "\n"
      << "PidFile " << (dir() / "sshd.pid").string() << "\n"
      << "AuthorizedKeysFile " << (dir() / "authorized_keys").string() << "\n"
      << "StrictModes no\n"
      << "UsePAM " << (options_.pam_stack ? "yes" : "no") << "\n"
      << "PermitRootLogin yes\n"
      << "PubkeyAuthentication yes\n"
      << "PasswordAuthentication " << (options_.password_authentication ? "yes" : "no") << "\n"
      << "KbdInteractiveAuthentication " << (options_.kbd_interactive_authentication ? "yes" : "no") << "\n"
      << "PermitEmptyPasswords no\n"
      << "AllowTcpForwarding yes\n"
      << "X11Forwarding no\n"
      << "PrintMotd no\n"
      << "MaxStartups 100\n"
      << "Subsystem sftp " << options_.sftp_subsystem << "\n"
      << "LogLevel VERBOSE\n";
  // The config must be flushed to disk before sshd reads it.
  cfg.close();
  // sshd wants to be started by an absolute path, as it runs itself again for connections; a bare
  // name would not do.
  auto sshd = find_program("sshd");
  if (!sshd) throw std::runtime_error("sshd is not installed");
  std::filesystem::path program = pam_file_.empty() ? *sshd : dir() / pam_file_.filename();
  // -D keeps sshd in the foreground as the child held here, and -e sends its log to standard
  // error, which ChildProcess writes to sshd.log.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{program.string(), "-D", "-e", "-f", (dir() / "sshd_config").string()},
      dir() / "sshd.log");
}

std::string SshdServer::host_public_key() const {
  return slurp(host_key_.string() + ".pub");
}

std::string SshdServer::log() const {
  return slurp(dir() / "sshd.log");
}

int SshdServer::window_changes() const {
  // The log is appended to across restarts, so the count covers earlier runs of this server too.
  const std::string text = log();
  int n = 0;
  for (auto at = text.find("req window-change"); at != std::string::npos; at = text.find("req window-change", at + 1))
    ++n;
  return n;
}

void SshdServer::authorize(const std::string& public_key_line) const {
  // sshd reads this file at each login, so a key added while it runs counts without a restart. The
  // line break added when missing keeps the next key on a line of its own.
  std::ofstream out(dir() / "authorized_keys", std::ios::app);
  out << public_key_line;
  if (!public_key_line.empty() && public_key_line.back() != '\n') out << "\n";
}

}  // namespace korvane::testsupport
