#pragma once

// The download of the notices feed: one GET with the program's user agent, short time
// limits and a cap on the answer's size. Over https only, with the certificate checked,
// and at most a few redirects, none of them away from https. Blocks its calling thread
// (the feed's worker), never the UI's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::promotion {

// The feed's address when the settings name none.
inline constexpr char kNoticesFeedUrl[] = "https://korvane.app/api/v1/promotions.json";
inline constexpr int kMaxFeedRedirects = 3;

struct FeedBody {
  std::string bytes;
};
// The server answered 404: there is no feed now.
struct NoFeed {};
struct FeedError {
  enum class Kind : std::uint8_t { Request, Status, Read, TooLarge };
  Kind kind = Kind::Request;
  std::string text;          // Request and Read
  std::uint16_t status = 0;  // Status
};
using FeedResult = std::variant<FeedBody, NoFeed, FeedError>;

// "Korvane/" + the build's version + " (linux; x86_64)".
std::string feed_user_agent();

class FeedFetcher {
 public:
  virtual ~FeedFetcher() = default;
  virtual FeedResult fetch(std::string_view url, std::size_t max_size) = 0;
};

struct HttpFetchOptions {
  std::chrono::seconds connect_limit{10};
  std::chrono::seconds overall_limit{20};
  // Certificates to trust instead of the system's (tests with their own authority).
  std::optional<std::filesystem::path> ca_file;
};

class HttpFeedFetcher final : public FeedFetcher {
 public:
  explicit HttpFeedFetcher(HttpFetchOptions options = {}) : options_(std::move(options)) {}
  FeedResult fetch(std::string_view url, std::size_t max_size) override;

 private:
  HttpFetchOptions options_;
};

}  // namespace korvane::promotion
