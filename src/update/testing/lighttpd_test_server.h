/*
 * Writes a configuration, starts lighttpd with it and waits for its port, all in the constructor.
 * After that, `url` gives addresses on the chosen port. The configuration and the logs go to the
 * certificate folder, so they stay out of the served one.
 */
#pragma once

// Test support: lighttpd with TLS on 127.0.0.1 serving the files of a folder, with its
// real answers to ranges (206, 416). The certificate is one that make_certificates
// (https/https_test_server.h) made in `cert_dir`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "testsupport/ports.h"
#include "testsupport/process.h"

namespace korvane::update::testing {

class Lighttpd {
 public:
  Lighttpd(const std::filesystem::path& root, const std::filesystem::path& cert_dir, const std::string& name)
      : root_(root) {
    using namespace std::chrono_literals;
    // Chosen first because the configuration has to name it.
    port_ = testsupport::free_loopback_port();
    const auto conf = cert_dir / "lighttpd.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server reads it.
    std::ofstream(conf) << "server.document-root = \"" << root.string() << "\"\n"
                        << "server.bind = \"127.0.0.1\"\n"
                        << "server.port = " << port_ << "\n"
                        << "server.modules = (\"mod_openssl\")\n"
                        << "ssl.engine = \"enable\"\n"
                        << "ssl.pemfile = \"" << (cert_dir / (name + ".pem")).string() << "\"\n"
                        << "ssl.privkey = \"" << (cert_dir / (name + ".key")).string() << "\"\n"
                        << "server.errorlog = \"" << (cert_dir / "lighttpd.log").string() << "\"\n";
    const auto program = testsupport::find_program("lighttpd");
    EXPECT_TRUE(program) << "lighttpd is not installed";
    // EXPECT_TRUE records the failure but does not stop the constructor; `process_` then stays
    // null.
    if (!program) return;
    // "-D" keeps lighttpd in the foreground, so the child process held here is the server itself.
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{program->string(), "-D", "-f", conf.string()}, cert_dir / "lighttpd.out");
    EXPECT_TRUE(testsupport::wait_for_port(port_, 10s));
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::filesystem::path root_;
  std::uint16_t port_ = 0;
  std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace korvane::update::testing
