#pragma once

// The notices feed shown on the start page: the reading of the feed document (at most
// two banners and four links, every address checked against the feed's own), and the
// `Promotions` object that fetches it on its worker thread when due (never while a fetch
// runs, not within 3 hours of one that found a feed or none, not within 30 minutes of a
// failed one) and keeps what was shown when a fetch fails. Every failure is silent.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/executor.h"
#include "promotion/feed_fetcher.h"
#include "promotion/feed_text.h"

namespace korvane::promotion {

// Addresses are kept in their normalized text form.
struct FeedBanner {
  std::optional<LocalizedText> image;
  std::optional<LocalizedText> alt;
  std::optional<LocalizedText> url;
};

struct FeedLink {
  std::optional<LocalizedText> text;
  std::optional<LocalizedText> url;
  std::string icon;  // an icon path of the set ("icons/star.svg"), or empty
  QColor color;      // invalid: none
  QColor color_dark;
};

// What the start page shows: the entries in feed order and the banner pictures loaded,
// keyed by the picture's address.
struct FeedContent {
  std::vector<FeedBanner> banners;
  std::vector<FeedLink> links;
  std::map<std::string, QImage> images;
};

inline constexpr std::size_t kFeedLimit = 65536;
inline constexpr std::size_t kImageLimit = 524288;

// The error is "not JSON", "not an object", "not schema 1" or "not an array".
std::expected<FeedContent, std::string> parse_promotions_feed(std::string_view body, const QUrl& feed_url);
// Click targets: https anywhere, any scheme on the feed's own origin.
std::optional<std::string> resolve_promotion_link(const QUrl& feed_url, std::string_view text);
// Pictures: only from the feed's own origin.
std::optional<std::string> resolve_promotion_image(const QUrl& feed_url, std::string_view text);
// "#RRGGBB" exactly.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);
// The distinct picture addresses of the banners, every language included, in order.
std::vector<std::string> collect_banner_images(const std::vector<FeedBanner>& banners);

enum class FeedOutcomeKind : std::uint8_t { Loaded, Empty, Failed };
struct FeedOutcome {
  FeedOutcomeKind kind = FeedOutcomeKind::Failed;
  FeedContent content;
};
// The worker's whole run: the feed, its reading and its pictures. Blocks.
FeedOutcome run_promotions_fetch(const QUrl& feed_url, FeedFetcher& fetcher);

// The fetcher the workspace's feed uses; test programs put one of their own in its place
// (testing/default_feed_fetcher.h), so that no test reaches beyond the machine.
std::shared_ptr<FeedFetcher> default_feed_fetcher();

class DefaultFeedFetcher {
 private:
  friend std::shared_ptr<FeedFetcher> default_feed_fetcher();
  friend struct DefaultFeedFetcherSeam;
  static std::shared_ptr<FeedFetcher>& slot();
};

class Promotions : public QObject {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Promotions(QObject* parent = nullptr);
  ~Promotions() override;

  // An address that is not https gives no source: nothing is ever fetched then. The
  // content becomes empty and a fetch is due at once.
  void set_source(const std::string& feed_url, std::shared_ptr<FeedFetcher> fetcher);
  // Starts a fetch when one is due; cheap to call any number of times.
  void start();

  const FeedContent& content() const { return content_; }
  // After every replacement of the content.
  std::function<void()> on_changed;
  // Test seam: the monotonic clock.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

 private:
  friend struct PromotionsWatch;  // the tests' look at its feed (testing/)
  struct Source {
    QUrl feed_url;
    std::shared_ptr<FeedFetcher> fetcher;
  };
  void poll();
  void apply(FeedContent content);

  FeedContent content_;
  std::optional<Source> source_;
  std::optional<Clock::time_point> next_fetch_at_;
  base::Receiver<FeedOutcome> pending_;
  // The fetches' threads, "korvane-promotions"; a fetch still running when the feed goes
  // ends on its own, before the process's executors stop. Two, for a new source's fetch
  // while the old one still waits.
  base::RetiringExecutor fetches_{"promotions", 2};
};

}  // namespace korvane::promotion
