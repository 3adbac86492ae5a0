/*
 * Runs tinyproxy and danted as child processes for tests. Each constructor writes a config file
 * into the fixture's temporary folder, starts the program on a port that was just free, and
 * returns once the port accepts connections. As the port may be lost in between, it makes up to
 * five attempts, each with a new port and a rewritten config. process_ is declared after dir_, so
 * the proxy is ended before its folder object is destroyed.
 */
#include "testsupport/proxy_servers.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testsupport/ports.h"

namespace korvane::testsupport {
namespace {

// A file that does not exist reads as empty, so log() also works before the proxy has written
// anything.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

HttpProxy::HttpProxy(Options options) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    std::ofstream cfg(dir_.path() / "tinyproxy.conf", std::ios::trunc);
    cfg << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\nAllow 127.0.0.1\n"
        << "LogLevel Info\nLogFile \"" << (dir_.path() / "tinyproxy.log").string() << "\"\n";
    // Name and password are written bare with a blank between them, so neither may contain a
    // blank.
    if (options.user) cfg << "BasicAuth " << options.user->first << " " << options.user->second << "\n";
    for (auto p : options.ports) cfg << "ConnectPort " << p << "\n";
    // Closing flushes the buffered text; the proxy could otherwise read an incomplete config.
    cfg.close();
    // With -d tinyproxy stays in the foreground, so the process held here is the server itself and
    // not a launcher that exits at once.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", (dir_.path() / "tinyproxy.conf").string()},
        dir_.path() / "stderr.log");
    // An open port alone proves little, since another process may have taken it. If this proxy
    // then failed to bind and exited, running() tells.
    if (wait_for_port(port_, std::chrono::seconds(5)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("tinyproxy did not start: " + log());
}

std::string HttpProxy::log() const {
  return slurp(dir_.path() / "tinyproxy.log") + slurp(dir_.path() / "stderr.log");
}

SocksProxy::SocksProxy() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    std::ofstream cfg(dir_.path() / "danted.conf", std::ios::trunc);
    cfg << "logoutput: " << (dir_.path() / "danted.log").string() << "\n"
        << "internal: 127.0.0.1 port = " << port_ << "\n"
        << "external: 127.0.0.1\n"
        << "clientmethod: none\nsocksmethod: none\n"
        << "user.privileged: root\nuser.unprivileged: nobody\n"
        << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n";
    cfg.close();
    // find_program also looks in the sbin folders, which an ordinary user's PATH may lack. A
    // missing program throws at once, since another port would not help.
    auto danted = find_program("danted");
    if (!danted) throw std::runtime_error("danted is not installed");
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{danted->string(), "-f", (dir_.path() / "danted.conf").string(), "-N", "1"},
        dir_.path() / "stderr.log");
    if (wait_for_port(port_, std::chrono::seconds(5)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("danted did not start: " + log());
}

std::string SocksProxy::log() const {
  return slurp(dir_.path() / "danted.log") + slurp(dir_.path() / "stderr.log");
}

}  // namespace korvane::testsupport
