#include "update/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <optional>

#include "base/digest.h"
#include "base/unicode.h"
#include "base/unique_fd.h"

namespace korvane::update {
namespace fs = std::filesystem;
namespace {

using Kind = UpdateError::Kind;

// What one address gave: done, or an error that moves on or ends the download.
struct Verdict {
  UpdateError error;
  bool ends = false;
};

std::optional<Verdict> remove_partial(const fs::path& partial) {
  if (::unlink(partial.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return Verdict{file_error_to_update_error(errno_error()), true};
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "bytes N-...": visible ASCII only, and N (a "+" allowed, white space trimmed) is the offset.
bool range_starts_at(std::string_view header, std::uint64_t offset) {
  for (char c : header)
    if (!((c >= ' ' && c <= '~') || c == '\t')) return false;
  if (!header.starts_with("bytes ")) return false;
  std::string_view start = header.substr(6);
  start = base::trim_unicode_white(start.substr(0, start.find('-')));
  if (start.starts_with('+')) start.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(start.data(), start.data() + start.size(), value);
  return !start.empty() && ec == std::errc() && end == start.data() + start.size() && value == offset;
}

class Attempt {
 public:
  Attempt(CURL* curl, const fs::path& partial, std::uint64_t size, std::uint64_t offset,
          const DownloadProgress& progress, const std::atomic<bool>& cancel, const UpdateFiles& files)
      : curl_(curl),
        partial_(partial),
        size_(size),
        offset_(offset),
        progress_(progress),
        cancel_(cancel),
        files_(files) {}

  // Done, or what this address gave.
  std::optional<Verdict> run(const char* error) {
    const CURLcode code = curl_easy_perform(curl_);
    if (verdict_) return verdict_;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // No answer, or a redirect that could not be followed: the request failed.
    const bool redirect = status >= 300 && status <= 399;
    if (!decided_ && (status == 0 || (redirect && code != CURLE_OK)))
      return Verdict{request_error(curl_, code, error, false)};
    if (!decided_ && (code == CURLE_OK || status != 0) && !decide()) return verdict_;
    if (code == CURLE_OK || code == CURLE_PARTIAL_FILE) return finish_body();
    return Verdict{request_error(curl_, code, error, true)};
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Attempt*>(user);
    std::string_view line(data, size * count);
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    // Each answer (a redirect's, a proxy's) starts over: the last one counts.
    if (line.starts_with("HTTP/")) self->content_range_.reset();
    constexpr std::string_view kName = "content-range:";
    if (line.size() >= kName.size() && ascii_iequal(line.substr(0, kName.size()), kName)) {
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      self->content_range_ = std::string(value);
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Attempt*>(user);
    return self->take({data, size * count}) ? size * count : CURL_WRITEFUNC_ERROR;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Attempt*>(user);
    if (!self->cancel_.load()) return 0;
    self->verdict_ = Verdict{UpdateError::of(Kind::Cancelled), true};
    return 1;
  }

 private:
  // The answer's status decides what becomes of the partial file; false when this
  // address is done with (verdict_ says how).
  bool decide() {
    decided_ = true;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    int flags = O_WRONLY | O_CLOEXEC;
    if (status == 200) {
      flags |= O_CREAT | O_TRUNC;
      count_ = 0;
    } else if (status == 206 && offset_ > 0) {
      if (!content_range_ || !range_starts_at(*content_range_, offset_)) {
        verdict_ = remove_partial(partial_);
        if (!verdict_) verdict_ = Verdict{UpdateError::of(Kind::BrokenOff, update_text("update.feed.wrong_range"))};
        return false;
      }
      flags |= O_APPEND;
      count_ = offset_;
    } else {
      verdict_ = Verdict{UpdateError::http(static_cast<std::uint16_t>(status))};
      return false;
    }
    fd_ = base::UniqueFd(::open(partial_.c_str(), flags, 0644));
    if (fd_.get() < 0) {
      verdict_ = Verdict{file_error_to_update_error(errno_error()), true};
      return false;
    }
    if (progress_) progress_(count_);
    return true;
  }

  bool take(std::span<const char> bytes) {
    if (!decided_ && !decide()) return false;
    if (cancel_.load()) {
      verdict_ = Verdict{UpdateError::of(Kind::Cancelled), true};
      return false;
    }
    if (bytes.size() > size_ - count_) {
      fd_.reset();
      verdict_ = remove_partial(partial_);
      if (!verdict_) verdict_ = Verdict{UpdateError::of(Kind::Corrupt)};
      return false;
    }
    if (auto failed = files_.write(fd_.get(), bytes)) {
      verdict_ = Verdict{write_error_to_update_error(failed), true};
      return false;
    }
    count_ += bytes.size();
    if (progress_) progress_(count_);
    return true;
  }

  std::optional<Verdict> finish_body() {
    if (auto failed = files_.sync(fd_.get())) return Verdict{write_error_to_update_error(failed), true};
    fd_.reset();
    if (count_ < size_) return Verdict{UpdateError::of(Kind::BrokenOff, update_text("update.feed.cut_off"))};
    return std::nullopt;
  }

  CURL* curl_;
  const fs::path& partial_;
  std::uint64_t size_;
  std::uint64_t offset_;
  const DownloadProgress& progress_;
  const std::atomic<bool>& cancel_;
  const UpdateFiles& files_;
  std::optional<std::string> content_range_;
  bool decided_ = false;
  base::UniqueFd fd_;
  std::uint64_t count_ = 0;
  std::optional<Verdict> verdict_;
};

std::uint64_t partial_length(const fs::path& partial) {
  std::error_code ec;
  const auto length = fs::file_size(partial, ec);
  return ec ? 0 : length;
}

// One address: done (nullopt) or its verdict.
std::optional<Verdict> try_address(const UpdateSource& source, const std::string& address, std::uint64_t size,
                                   const fs::path& destination, const fs::path& partial,
                                   const DownloadProgress& progress, const std::atomic<bool>& cancel,
                                   const UpdateFiles& files) {
  std::uint64_t offset = partial_length(partial);
  if (offset > size) {
    if (auto failed = remove_partial(partial)) return failed;
    offset = 0;
  }
  if (offset == size) {
    if (auto failed = files.rename(partial, destination)) return Verdict{file_error_to_update_error(failed), true};
    return std::nullopt;
  }
  char error[CURL_ERROR_SIZE];
  auto curl = update_http_client(source, address, error);
  if (!curl) return Verdict{curl.error(), true};
  CURL* c = curl->get();
  Attempt attempt(c, partial, size, offset, progress, cancel, files);
  const std::string range = std::to_string(offset) + "-";
  if (offset > 0) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadChunk));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Attempt::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &attempt);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Attempt::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Attempt::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &attempt);
  if (auto verdict = attempt.run(error)) return verdict;
  if (auto failed = files.rename(partial, destination)) return Verdict{file_error_to_update_error(failed), true};
  return std::nullopt;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::string download_file_name(std::string_view first_address) {
  const std::size_t slash = first_address.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? first_address : first_address.substr(slash + 1);
  std::string name;
  bool usable = false;
  // One "_" per character: a multi-byte character gives one, not one per byte.
  for (std::size_t i = 0; i < last.size(); ++i) {
    const char c = last[i];
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    name += name_char(c) ? c : '_';
    usable = usable || (name.back() != '_' && name.back() != '.');
  }
  return usable ? name : "package";
}

fs::path partial_download_path(const fs::path& destination) {
  fs::path partial = destination;
  partial += ".part";
  return partial;
}

std::expected<void, UpdateError> download_update_file(const UpdateSource& source,
                                                      std::span<const std::string> addresses, std::uint64_t size,
                                                      const fs::path& destination, const DownloadProgress& progress,
                                                      const std::atomic<bool>& cancel, const UpdateFiles& files) {
  UpdateError pending = UpdateError::of(Kind::Network, update_text("update.feed.no_urls"));
  const fs::path partial = partial_download_path(destination);
  for (const std::string& address : addresses) {
    auto verdict = try_address(source, address, size, destination, partial, progress, cancel, files);
    if (!verdict) return {};
    if (verdict->ends) return std::unexpected(verdict->error);
    pending = std::move(verdict->error);
  }
  return std::unexpected(pending);
}

std::expected<void, UpdateError> verify_update_file(const fs::path& file, const Asset& asset) {
  std::error_code ec;
  const auto length = fs::file_size(file, ec);
  if (ec) return std::unexpected(file_error_to_update_error(ec));
  if (length != asset.size) return std::unexpected(UpdateError::of(Kind::Corrupt));
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(file_error_to_update_error(errno_error()));
  base::Sha256Stream digest;
  std::vector<unsigned char> chunk(kDownloadChunk);
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(file_error_to_update_error(errno_error()));
    if (n == 0) break;
    digest.update(std::span(chunk).first(static_cast<std::size_t>(n)));
  }
  if (!ascii_iequal(base::hex_lower(digest.finish()), base::trim_unicode_white(asset.sha256)))
    return std::unexpected(UpdateError::of(Kind::Corrupt));
  return {};
}

}  // namespace korvane::update
