// libFuzzer target for the reader of the http and https addresses a user types or a setup
// code carries. None may crash, and what it accepts is sent as a plain ASCII address whose
// host has nothing a host may not hold, and reads the same again.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sync/http_url.h"
#include "testsupport/fuzz_check.h"

namespace {

using korvane::sync::parse_http_url;

bool plain_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7f; });
}

bool fit_for_a_host(char c) {
  constexpr std::string_view kForbidden = "#%/<>?@[\\]^|";
  return !(c >= 'A' && c <= 'Z') && kForbidden.find(c) == std::string_view::npos;
}

void check_host(const std::string& host) {
  FUZZ_CHECK(!host.empty() && plain_ascii(host) && std::ranges::all_of(host, fit_for_a_host));
  if (host.find(':') == std::string::npos) return;
  std::array<std::uint8_t, 16> address{};
  FUZZ_CHECK(::inet_pton(AF_INET6, host.c_str(), address.data()) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = parse_http_url(text);
  if (!url) return 0;
  FUZZ_CHECK(url->scheme == "http" || url->scheme == "https");
  FUZZ_CHECK(url->text.starts_with(url->scheme + "://"));
  FUZZ_CHECK(plain_ascii(url->text));
  check_host(url->host);
  const auto again = parse_http_url(url->text);
  FUZZ_CHECK(again && again->host == url->host && again->text == url->text);
  return 0;
}
