#include "app/startup/instance_id.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "app/startup/data_dir.h"
#include "app/startup/text.h"

namespace korvane::startup {
namespace fs = std::filesystem;
namespace {

// The absolute form that is hashed; the empty path has none and is hashed as it is.
std::string absolute_text(const fs::path& data_dir) {
  if (data_dir.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(data_dir, ec);
  if (ec) return data_dir.string();
  std::string text = absolute.lexically_normal().string();
  // "/a/b/" and "/a/b" are one folder.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string instance_id(const fs::path& data_dir) {
  const std::string text = utf8_lossy(absolute_text(data_dir));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < 8; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0x0F];
  }
  return id;
}

fs::path instance_socket_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute())
    return fs::path(runtime) / "korvane";
  return fs::path("/tmp") / ("korvane-" + std::to_string(::getuid()));
}

std::string instance_pipe_name(const fs::path& data_dir) {
  return (instance_socket_dir() / ("korvane-cli-" + instance_id(data_dir))).string();
}

std::string current_instance_pipe_name() { return instance_pipe_name(resolve_data_dir()); }

}  // namespace korvane::startup
