#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::testsupport {

// tinyproxy on 127.0.0.1 with an ephemeral port: an HTTP CONNECT proxy, with
// Basic authentication when a user is given and CONNECT limited to `ports` when
// any are given.
class HttpProxy {
 public:
  struct Options {
    std::optional<std::pair<std::string, std::string>> user;  // name, password
    std::vector<std::uint16_t> ports;
  };
  explicit HttpProxy(Options options);
  HttpProxy() : HttpProxy(Options{}) {}
  std::uint16_t port() const { return port_; }
  std::string log() const;

 private:
  TempDir dir_{"korvane-tinyproxy"};
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// Dante's danted on 127.0.0.1 with an ephemeral port: a SOCKS5 proxy without
// authentication that connects to loopback only.
class SocksProxy {
 public:
  SocksProxy();
  std::uint16_t port() const { return port_; }
  std::string log() const;

 private:
  TempDir dir_{"korvane-danted"};
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvane::testsupport
