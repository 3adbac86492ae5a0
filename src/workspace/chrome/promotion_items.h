#pragma once

// The start page's items from the notices feed: its banners and links in the interface
// language, without the entries that cannot be shown there.

#include <QColor>
#include <QImage>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "promotion/promotions.h"

namespace korvane::workspace {

using promotion::FeedBanner;
using promotion::FeedContent;
using promotion::FeedLink;

struct BannerItem {
  QString alt;
  QString url;
  QImage image;
};

struct LinkItem {
  QColor color;
  QColor color_dark;
  QString text;
  QString url;
  std::string icon;
};

struct StartPagePromotions {
  std::vector<BannerItem> banners;
  std::vector<LinkItem> links;
};

// `language` is "en", "ja" or "zh-CN".
StartPagePromotions start_page_promotions(const FeedContent& feed, std::string_view language);

// Opens the address in the browser when it is http(s); anything else is refused.
bool open_promotion_url(const QString& url);

}  // namespace korvane::workspace
