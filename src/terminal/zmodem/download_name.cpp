#include "terminal/zmodem/download_name.h"

#include <fcntl.h>

#include <cerrno>

#include "base/unicode.h"

namespace korvane::terminal::zmodem {
namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Enough for any folder a person keeps; past that something else is wrong.
constexpr unsigned kMaxCandidates = 10000;

}  // namespace

std::string safe_download_name(std::string_view sender_name) {
  std::string text = base::utf8_lossy(sender_name);
  if (auto cut = text.find_last_of("/\\"); cut != std::string::npos) text.erase(0, cut + 1);
  std::string clean;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = base::next_char_lossy(text, i);
    if (is_control(c)) continue;
    if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') c = '_';
    base::append_utf8(clean, c);
  }
  std::string name(base::trim_unicode_white(clean));
  if (name.empty() || name == "." || name == "..") return "file";
  // A name that starts like an option is a trap for the next command run on the folder.
  if (name.front() == '-') name.front() = '_';
  return name;
}

std::string download_candidate(const std::string& name, unsigned n) {
  if (n == 0) return name;
  std::size_t dot = name.rfind('.');
  std::string stem = name, ext;
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  return stem + " (" + std::to_string(n) + ")" + ext;
}

std::expected<CreatedFile, CreateError> create_download(const std::filesystem::path& folder, const std::string& name) {
  for (unsigned n = 0; n < kMaxCandidates; ++n) {
    std::string candidate = download_candidate(name, n);
    std::filesystem::path path = folder / candidate;
    // O_EXCL also refuses a dangling symbolic link planted under the name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return CreatedFile{fd, std::move(path), std::move(candidate)};
    if (errno != EEXIST) return std::unexpected(CreateError{std::move(path), errno});
  }
  return std::unexpected(CreateError{folder / name, EEXIST});
}

}  // namespace korvane::terminal::zmodem
