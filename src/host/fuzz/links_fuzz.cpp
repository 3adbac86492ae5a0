// libFuzzer target for ssh:// and sftp:// links: any bytes as a link that a launch or the
// command line hands in. A host it gives must be one the store may keep, with a user
// that is not blank; and the link with its password taken out of the program's
// arguments must still name the same host, now without a password.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/startup/launch_passwords.h"
#include "base/unicode.h"
#include "host/link_parse.h"
#include "hosts/model/address.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane;

// The argument as blank_launch_passwords leaves it, NULs at the end dropped.
std::string blanked(std::string_view arg) {
  std::string text(arg);
  text.push_back('\0');
  char* argv[] = {nullptr, text.data()};
  startup::blank_launch_passwords(2, argv);
  return std::string(text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  auto target = host::parse_host_link(link);
  if (!target) return 0;
  const auto& h = target->host;
  FUZZ_CHECK(hosts::is_valid_host_address(h.address));
  FUZZ_CHECK(h.address.find('\0') == std::string::npos);
  FUZZ_CHECK(!h.username.empty() && base::trim_unicode_white(h.username) == h.username);
  FUZZ_CHECK(h.port != 0);
  if (target->password) {
    for (unsigned char c : target->password->view()) FUZZ_CHECK(c >= 0x20 && c != 0x7f);
    FUZZ_CHECK(base::is_valid_utf8(target->password->view()));
  }
  // An argument holds no NUL, and one with blanks around it is taken apart another way.
  if (link.find('\0') != std::string_view::npos || base::trim_unicode_white(link) != link) return 0;
  const std::string without = blanked(link);
  if (target->password && !target->password->empty()) FUZZ_CHECK(without != link);
  auto again = host::parse_host_link(without);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(!again->password || again->password->empty());
  FUZZ_CHECK(again->host.address == h.address && again->host.port == h.port && again->host.username == h.username);
  FUZZ_CHECK(again->sftp == target->sftp);
  return 0;
}
