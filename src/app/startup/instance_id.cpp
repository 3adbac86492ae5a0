#include "app/startup/instance_id.h"

#include <unistd.h>

#include <cstdlib>

#include "app/startup/data_folder.h"
#include "base/digest.h"
#include "base/unicode.h"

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
  const std::string text = base::utf8_lossy(absolute_text(data_dir));
  return base::sha256_hex(text, 8);
}

fs::path instance_socket_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute())
    return fs::path(runtime) / "korvane";
  return fs::path("/tmp") / ("korvane-" + std::to_string(::getuid()));
}

fs::path instance_lock_path(const fs::path& data_dir) {
  return data_dir / "instance.lock";
}

std::string instance_pipe_name(const fs::path& data_dir) {
  return (instance_socket_dir() / ("korvane-cli-" + instance_id(data_dir))).string();
}

}  // namespace korvane::startup
