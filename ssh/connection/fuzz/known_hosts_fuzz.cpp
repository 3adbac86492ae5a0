// libFuzzer target for the known-hosts reader. The input's first line names the host looked
// up (its first byte picks the port: even 22, odd 2222); the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ssh/connection/known_hosts.h"

namespace {

// Plain storage, so that it outlives the exit handler that removes the file.
char g_path[4096];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto path = std::filesystem::temp_directory_path() / ("korvane-known-hosts-fuzz-" + std::to_string(::getpid()));
  std::snprintf(g_path, sizeof g_path, "%s", path.c_str());
  std::atexit([] { ::unlink(g_path); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint16_t port = (data[0] & 1) ? 2222 : 22;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto nl = rest.find('\n');
  const std::string host(rest.substr(0, nl));
  const std::string_view file = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  (void)korvane::ssh::lookup_known_hosts(host, port, g_path);
  return 0;
}
