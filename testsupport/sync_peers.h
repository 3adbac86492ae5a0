#pragma once

// The servers the sync's remote stores are tested against, each on 127.0.0.1 at an
// ephemeral port with its own configuration in a temporary folder, stopped (with every
// worker) when the object dies:
//
// - `ApacheDav`: apache2 with mod_dav, mod_dav_fs and Basic authentication, over plain
//   HTTP or over TLS with one of `TestCa`'s certificates;
// - `NginxDav`: nginx with its dav module and dav-ext for PROPFIND, which lists no
//   entity tags and ignores If-Match (set up to refuse "If-None-Match: *" on a file that
//   exists, and to make the folders a PUT needs);
// - `FakeS3`: testsupport/fake_s3.py, an S3 service that checks every signature.
//
// Run as root, the servers' workers run as nobody, who owns the served folders.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// A certificate authority of the test's own and the server certificates it issues, made
// with openssl (the expired one under faketime).
class TestCa {
 public:
  TestCa();
  const std::filesystem::path& ca_file() const { return ca_; }
  struct Issued {
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  // For the address 127.0.0.1, or (`dns_name`) a name the client does not connect by.
  Issued issue(std::string_view stem, std::string_view dns_name = {}, bool expired = false) const;
  // Signed by itself, for 127.0.0.1.
  Issued self_signed(std::string_view stem) const;

 private:
  TempDir dir_{"korvane-test-ca"};
  std::filesystem::path ca_;
};

inline constexpr std::string_view kDavUser = "korvane";
inline constexpr std::string_view kDavPassword = "sync pass: \xc3\xa9";

enum class ServerCert { none, good, self_signed, other_name, expired };

class ApacheDav {
 public:
  explicit ApacheDav(ServerCert cert = ServerCert::none, const TestCa* ca = nullptr);
  // "http://127.0.0.1:<port>/dav/" (https with a certificate).
  std::string url() const;
  const std::filesystem::path& root() const { return root_; }
  std::uint16_t port() const { return port_; }
  std::string log() const;

 private:
  TempDir dir_{"korvane-apache"};
  std::filesystem::path root_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
  std::unique_ptr<ChildProcess> process_;
};

class NginxDav {
 public:
  NginxDav();
  std::string url() const;
  const std::filesystem::path& root() const { return root_; }
  // Where nginx keeps a body while it is received.
  std::filesystem::path body_folder() const { return dir_.path() / "tmp"; }
  std::string log() const;

 private:
  TempDir dir_{"korvane-nginx"};
  std::filesystem::path root_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

class FakeS3 {
 public:
  struct Options {
    long skew_seconds = 0;         // the service's clock runs this far ahead
    bool conditional_puts = true;  // false: 501 to any If-Match / If-None-Match PUT
    bool always_skewed = false;    // every request's time is refused as too far off
  };
  explicit FakeS3(Options options);
  FakeS3() : FakeS3(Options{}) {}
  std::string endpoint() const;  // "http://127.0.0.1:<port>"
  std::uint16_t port() const { return port_; }
  std::string log() const;

  static constexpr std::string_view bucket = "korvane";
  static constexpr std::string_view region = "eu-test-1";
  static constexpr std::string_view access_key = "AKIDKORVANETEST";
  static constexpr std::string_view secret_key = "korvane/test+secret";

 private:
  TempDir dir_{"korvane-fake-s3"};
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvane::testsupport
