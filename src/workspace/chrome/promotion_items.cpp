/*
 * Turns the notices feed into Qt values in one language, keeping the feed's order and dropping
 * entries that lack a part they need. Building the items does not check their addresses;
 * open_promotion_url does that when one is opened.
 */
#include "workspace/chrome/promotion_items.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvane::workspace {
namespace {

std::optional<std::string> choose(const std::optional<promotion::LocalizedText>& value, std::string_view language) {
  if (!value) return std::nullopt;
  return promotion::text_for_locale(*value, language);
}

}  // namespace

StartPagePromotions start_page_promotions(const FeedContent& feed, std::string_view language) {
  StartPagePromotions out;
  for (const auto& banner : feed.banners) {
    const auto image = choose(banner.image, language);
    if (!image) continue;
    // The localized image text is the key into feed.images, so a banner whose picture is not in
    // that map is left out.
    auto loaded = feed.images.find(*image);
    if (loaded == feed.images.end()) continue;
    const auto alt = choose(banner.alt, language);
    const auto url = choose(banner.url, language);
    if (!alt || !url) continue;
    out.banners.push_back({QString::fromStdString(*alt), QString::fromStdString(*url), loaded->second});
  }
  for (const auto& link : feed.links) {
    const auto text = choose(link.text, language);
    if (!text) continue;
    const auto url = choose(link.url, language);
    if (!url) continue;
    out.links.push_back(
        {link.color, link.color_dark, QString::fromStdString(*text), QString::fromStdString(*url), link.icon});
  }
  return out;
}

bool open_promotion_url(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  // An address without a scheme, such as "example.com/a", has an empty scheme and is refused, as
  // is a web address without a host.
  if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
      parsed.host().isEmpty())
    return false;
  return QDesktopServices::openUrl(parsed);
}

}  // namespace korvane::workspace
