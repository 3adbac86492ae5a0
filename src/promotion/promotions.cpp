/*
 * Fetches the notices feed on a worker, checks it and hands the result to the UI. start() posts
 * run_promotions_fetch, which downloads and parses the feed, then its pictures, and sends one
 * outcome through a channel; a callback posted to the UI then makes poll() take it. poll() sets
 * the time of the next fetch and passes new content to apply(), which calls on_changed. A bad
 * banner, link or picture is dropped alone, while a malformed document fails the whole fetch and
 * leaves the shown content as it was.
 */
#include "promotion/promotions.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <system_error>

#include "ui/dispatcher.h"

namespace korvane::promotion {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxBanners = 2;
constexpr std::size_t kMaxLinks = 4;
constexpr std::size_t kMaxAddress = 2048;
constexpr int kMaxDepth = 128;
// Three hours after an answer, even an empty one, and half an hour after a failure.
constexpr auto kAfterFeed = std::chrono::seconds(10800);
constexpr auto kAfterFailure = std::chrono::seconds(1800);

// The feed can only choose among these names. Another name leaves the link without an icon, so no
// text from the feed ends up in a resource path.
constexpr const char* kIcons[] = {"smartphone", "tablet-smartphone", "download", "star", "gift",         "sparkles",
                                  "rocket",     "megaphone",         "globe",    "info", "external-link"};

int default_port(const QString& scheme) {
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return 443;
  if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) return 80;
  if (scheme == QLatin1String("ftp")) return 21;
  // No known port marks a scheme that same_origin treats as equal to nothing, not even to itself.
  return -1;
}

// Scheme, host and port, the port defaulted; an opaque origin (data:, mailto:, file:)
// equals nothing.
bool same_origin(const QUrl& a, const QUrl& b) {
  const QString scheme = a.scheme().toLower();
  if (default_port(scheme) < 0 || a.host().isEmpty()) return false;
  // An https address without a port equals the same host with port 443 written out, since both
  // sides take the default.
  return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
         a.port(default_port(scheme)) == b.port(default_port(scheme));
}

std::optional<QUrl> parse_promotion_address(const QUrl& feed_url, std::string_view text) {
  // The limit is in bytes of the text as it stands in the feed, before it is resolved.
  if (text.size() > kMaxAddress) return std::nullopt;
  const QUrl relative(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!relative.isValid()) return std::nullopt;
  // Relative addresses are taken from the feed's own address; an absolute one replaces it.
  const QUrl resolved = feed_url.resolved(relative);
  if (!resolved.isValid() || resolved.scheme().isEmpty()) return std::nullopt;
  // Addresses with a user name or password are refused, whether for links or for pictures.
  if (!resolved.userName().isEmpty() || !resolved.password().isEmpty()) return std::nullopt;
  return resolved;
}

// The one text form of an address. The pictures in FeedContent are stored under it, so whoever
// looks one up must use the same form.
std::string address_text(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

using Resolver = std::optional<std::string> (*)(const QUrl&, std::string_view);

// A string, or an object of "zh-CN", "en" and "ja" strings of which at least one passes.
std::optional<LocalizedText> read_address(const json* value, const QUrl& feed_url, Resolver resolve) {
  if (!value) return std::nullopt;
  if (value->is_string()) {
    auto one = resolve(feed_url, value->get_ref<const std::string&>());
    if (!one) return std::nullopt;
    return LocalizedText(std::move(*one));
  }
  if (!value->is_object()) return std::nullopt;
  // Each language is resolved by itself: one whose address is refused becomes none, and the others
  // stay.
  const auto member = [&](const char* key) -> std::optional<std::string> {
    auto it = value->find(key);
    if (it == value->end() || !it->is_string()) return std::nullopt;
    return resolve(feed_url, it->get_ref<const std::string&>());
  };
  PerLanguageText per{member("zh-CN"), member("en"), member("ja")};
  if (!per.zh_cn && !per.en && !per.ja) return std::nullopt;
  return LocalizedText(std::move(per));
}

// The pointer leads into the object and is valid only while that JSON document lives unchanged.
const json* member_of(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A banner needs a picture, an alternative text and a link; if one of them fails, the banner is
// dropped.
std::optional<FeedBanner> read_promotion_banner(const json& element, const QUrl& feed_url) {
  if (!element.is_object() || !element.contains("image")) return std::nullopt;
  FeedBanner banner;
  banner.image = read_address(member_of(element, "image"), feed_url, &resolve_promotion_image);
  if (!banner.image) return std::nullopt;
  banner.alt = read_localized_text(member_of(element, "alt"));
  if (!banner.alt) return std::nullopt;
  banner.url = read_address(member_of(element, "url"), feed_url, &resolve_promotion_link);
  if (!banner.url) return std::nullopt;
  return banner;
}

// An invalid QColor stands for "no colour given", also when the text is not of the form #rrggbb.
QColor color_of(const json* value) {
  if (!value || !value->is_string()) return {};
  const auto rgb = parse_hex_color(value->get_ref<const std::string&>());
  return rgb ? QColor::fromRgb(static_cast<QRgb>(*rgb)) : QColor();
}

// The text and the address are required. The icon and the two colours are optional, and a bad one
// keeps its default without costing the link.
std::optional<FeedLink> read_promotion_link(const json& element, const QUrl& feed_url) {
  if (!element.is_object()) return std::nullopt;
  FeedLink link;
  link.text = read_localized_text(member_of(element, "text"));
  if (!link.text) return std::nullopt;
  link.url = read_address(member_of(element, "url"), feed_url, &resolve_promotion_link);
  if (!link.url) return std::nullopt;
  if (const json* icon = member_of(element, "icon"); icon && icon->is_string())
    for (const char* name : kIcons)
      if (icon->get_ref<const std::string&>() == name) link.icon = std::string("icons/") + name + ".svg";
  link.color = color_of(member_of(element, "color"));
  link.color_dark = color_of(member_of(element, "color_dark"));
  return link;
}

// The member's elements; none when absent; an error when it is no array.
std::expected<std::vector<const json*>, std::string> feed_array_member(const json& object, const char* key) {
  // The elements are pointers into the document, so the caller must keep it alive while it reads
  // them.
  std::vector<const json*> out;
  const json* member = member_of(object, key);
  if (!member) return out;
  if (!member->is_array()) return std::unexpected("not an array");
  for (const auto& element : *member) out.push_back(&element);
  return out;
}

// Goes by the first bytes and not by a file name or content type. A picture that is not PNG, JPEG
// or WEBP is refused before Qt's decoders see it.
std::optional<QImage> decode_picture(const std::string& bytes) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::string_view(bytes).substr(at, magic.size()) == magic;
  };
  const char* format = nullptr;
  if (bytes.size() >= 8 && starts("\x89PNG\r\n\x1a\n"))
    format = "PNG";
  else if (bytes.size() >= 3 && starts("\xff\xd8\xff"))
    format = "JPEG";
  else if (bytes.size() >= 12 && starts("RIFF") && starts("WEBP", 8))
    format = "WEBP";
  if (!format) return std::nullopt;
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), format);
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace

// A link may lead to any host over https. Another scheme passes only on the feed's own origin,
// which an https feed cannot offer, as the origin includes the scheme.
std::optional<std::string> resolve_promotion_link(const QUrl& feed_url, std::string_view text) {
  auto url = parse_promotion_address(feed_url, text);
  if (!url) return std::nullopt;
  if (url->scheme().toLower() != QLatin1String("https") && !same_origin(*url, feed_url)) return std::nullopt;
  return address_text(*url);
}

// Stricter than links: a picture must be addressed on the feed's own origin, because it is
// downloaded without the user choosing it.
std::optional<std::string> resolve_promotion_image(const QUrl& feed_url, std::string_view text) {
  auto url = parse_promotion_address(feed_url, text);
  if (!url || !same_origin(*url, feed_url)) return std::nullopt;
  return address_text(*url);
}

// Takes exactly "#" and six hex digits in either case. Each digit shifts the value by four bits:
// "#0a00ff" becomes 0x0A00FF, or 655615.
std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text.substr(1)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::expected<FeedContent, std::string> parse_promotions_feed(std::string_view body, const QUrl& feed_url) {
  json doc;
  try {
    bool too_deep = false;
    doc = json::parse(body, [&](int depth, json::parse_event_t, json&) {
      // The callback keeps every value and just notes the depth, so the verdict falls after the
      // parse has ended.
      if (depth > kMaxDepth) too_deep = true;
      return true;
    });
    if (too_deep) return std::unexpected("not JSON");
  } catch (const json::exception&) {
    return std::unexpected("not JSON");
  }
  if (!doc.is_object()) return std::unexpected("not an object");
  // The schema must be the unsigned integer 1; the string "1" and 1.0 are refused.
  const json* schema = member_of(doc, "schema");
  if (!schema || !schema->is_number_unsigned() || schema->get<std::uint64_t>() != 1)
    return std::unexpected("not schema 1");
  FeedContent content;
  // An absent "enabled" counts as on. Anything but true, such as false, 1 or "true", gives empty
  // content without an error, and the arrays are then not looked at.
  if (const json* enabled = member_of(doc, "enabled"); enabled && !(enabled->is_boolean() && enabled->get<bool>()))
    return content;
  // An absent array is an empty one, but a member of another type fails the whole feed.
  auto banners = feed_array_member(doc, "banners");
  if (!banners) return std::unexpected(banners.error());
  for (const json* element : *banners) {
    // The cap counts accepted banners, so a bad entry takes no place: with three entries of which
    // the first is bad, the second and third are shown.
    if (content.banners.size() == kMaxBanners) break;
    if (auto banner = read_promotion_banner(*element, feed_url)) content.banners.push_back(std::move(*banner));
  }
  auto links = feed_array_member(doc, "links");
  if (!links) return std::unexpected(links.error());
  for (const json* element : *links) {
    if (content.links.size() == kMaxLinks) break;
    if (auto link = read_promotion_link(*element, feed_url)) content.links.push_back(std::move(*link));
  }
  return content;
}

// Lists each address once, in the order first met, so a picture shared by languages or banners is
// downloaded once. Two banners with three languages give at most six.
std::vector<std::string> collect_banner_images(const std::vector<FeedBanner>& banners) {
  std::vector<std::string> out;
  const auto add = [&](const std::optional<std::string>& address) {
    if (address && std::find(out.begin(), out.end(), *address) == out.end()) out.push_back(*address);
  };
  for (const auto& banner : banners) {
    if (!banner.image) continue;
    if (const auto* one = std::get_if<std::string>(&*banner.image)) {
      add(*one);
    } else {
      const auto& per = std::get<PerLanguageText>(*banner.image);
      add(per.zh_cn);
      add(per.en);
      add(per.ja);
    }
  }
  return out;
}

FeedOutcome run_promotions_fetch(const QUrl& feed_url, FeedFetcher& fetcher) {
  const FeedResult feed = fetcher.fetch(address_text(feed_url), kFeedLimit);
  // Empty and Failed differ for poll(): Empty clears what is shown and waits the long time, Failed
  // keeps it and tries again sooner.
  if (std::holds_alternative<NoFeed>(feed)) return {FeedOutcomeKind::Empty, {}};
  const auto* body = std::get_if<FeedBody>(&feed);
  if (!body) return {FeedOutcomeKind::Failed, {}};
  auto content = parse_promotions_feed(body->bytes, feed_url);
  if (!content) return {FeedOutcomeKind::Failed, {}};
  // A switched-off feed also ends here, since its content has neither banners nor links.
  if (content->banners.empty() && content->links.empty()) return {FeedOutcomeKind::Empty, {}};
  for (const auto& address : collect_banner_images(content->banners)) {
    const FeedResult picture = fetcher.fetch(address, kImageLimit);
    const auto* bytes = std::get_if<FeedBody>(&picture);
    // A picture that fails to load or decode just has no entry in images; its banner stays in the
    // content.
    if (!bytes) continue;
    if (auto image = decode_picture(bytes->bytes)) content->images[address] = std::move(*image);
  }
  return {FeedOutcomeKind::Loaded, std::move(*content)};
}

// Returns a reference to the one shared pointer, so assigning through it changes what later calls
// of default_feed_fetcher() return. The HTTP fetcher is made on first use.
std::shared_ptr<FeedFetcher>& DefaultFeedFetcher::slot() {
  static std::shared_ptr<FeedFetcher> fetcher = std::make_shared<HttpFeedFetcher>();
  return fetcher;
}

std::shared_ptr<FeedFetcher> default_feed_fetcher() {
  return DefaultFeedFetcher::slot();
}

Promotions::Promotions(QObject* parent) : QObject(parent) {}

Promotions::~Promotions() = default;

void Promotions::set_source(const std::string& feed_url, std::shared_ptr<FeedFetcher> fetcher) {
  const QUrl url(QString::fromStdString(feed_url), QUrl::StrictMode);
  // The old source goes first, so an unusable address or a null fetcher leaves none, and start()
  // then does nothing.
  source_.reset();
  if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && fetcher)
    source_ = Source{url, std::move(fetcher)};
  // A worker still running delivers into a closed channel.
  pending_.reset();
  // The waiting time belonged to the old source; the new one may be fetched at once.
  next_fetch_at_.reset();
  // Clears the old source's content and reports the change, also when no new source was accepted.
  apply({});
}

void Promotions::start() {
  // At most one fetch is awaited at a time. Calling this often is fine: before the next due time
  // it returns without doing anything.
  if (!source_ || pending_) return;
  const auto at = now();
  if (next_fetch_at_ && at < *next_fetch_at_) return;
  auto [tx, rx] = base::make_channel<FeedOutcome>(base::kUnbounded);
  try {
    // The outcome is read when the worker says it is there: nothing looks in the meantime.
    QPointer<Promotions> self(this);
    // The job holds its own copies of the address and the fetcher, so a later set_source does not
    // disturb it. It sends before it posts, so the outcome is already in the channel when poll()
    // runs, and the QPointer skips the call if this object is gone.
    fetches_.post([tx = std::move(tx), url = source_->feed_url, fetcher = source_->fetcher, self]() mutable {
      tx.send(run_promotions_fetch(url, *fetcher));
      ui::post_to_ui([self = std::move(self)] {
        if (self) self->poll();
      });
    });
  } catch (const std::system_error&) {
    // The job could not be posted. pending_ stays empty, so start() can try again once the shorter
    // wait is over.
    next_fetch_at_ = at + kAfterFailure;
    return;
  }
  pending_ = std::move(rx);
}

void Promotions::poll() {
  if (!pending_) return;
  auto got = pending_.try_recv();
  // After a change of source, the old worker's callback can arrive while the new fetch is still
  // running; the new channel is then empty and must stay open.
  if (!got && got.error() == base::RecvError::Empty) return;  // another fetch's word
  // Closed before the outcome is handled, so that a start() called from on_changed is not held
  // back by a finished fetch.
  pending_.reset();
  // A worker that ended without a word failed.
  FeedOutcome outcome = got ? std::move(*got) : FeedOutcome{};
  // The wait counts from the arrival of the outcome, not from the start of the fetch.
  const auto at = now();
  switch (outcome.kind) {
    case FeedOutcomeKind::Loaded:
      next_fetch_at_ = at + kAfterFeed;
      apply(std::move(outcome.content));
      break;
    case FeedOutcomeKind::Empty:
      next_fetch_at_ = at + kAfterFeed;
      apply({});
      break;
    // The content stays and on_changed is not called, so a short outage does not empty the
    // display.
    case FeedOutcomeKind::Failed: next_fetch_at_ = at + kAfterFailure; break;
  }
}

void Promotions::apply(FeedContent content) {
  // Old pictures go with the old content; nothing else holds them.
  content_ = std::move(content);
  // Called last, when content_ already holds the new value, so a listener can read it straight
  // away.
  if (on_changed) on_changed();
}

}  // namespace korvane::promotion
