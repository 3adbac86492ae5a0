#pragma once

// What the centre shows while it holds no tab: the recent hosts with a header that offers
// quick connect and a new host, and below them the notices feed's banners and links. The
// texts follow the interface language and the links' colours the theme.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_store/store.h"

class QLabel;
class QVBoxLayout;

namespace korvane::shared {
class Button;
}

namespace korvane::workspace {

struct LinkItem;
struct BannerItem;
struct StartPagePromotions;
class RecentHostList;

// The page's column: the content full width up to 40 rem, centred, 2 rem from the sides.
QWidget* page_column(QWidget* content, QWidget* parent = nullptr);

class StartPage : public QWidget {
 public:
  explicit StartPage(std::shared_ptr<host::HostStore> hosts = nullptr, QWidget* parent = nullptr);
  RecentHostList* recent_hosts() const { return recent_; }
  // The notices to show, asked again whenever the language or the theme changed.
  void set_promotion_source(std::function<StartPagePromotions()> source);
  // Builds the notices section again from the source.
  void refresh_promotions();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void build_header();
  void apply_kit_sizes();
  // The language, the theme or the font size changed since the page was last built.
  bool stale() const;
  void retranslate();
  void show_promotions(const std::vector<BannerItem>& banners, const std::vector<LinkItem>& links);
  void refresh_later();

  QVBoxLayout* layout_;
  QVBoxLayout* texts_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  shared::Button* quick_connect_ = nullptr;
  shared::Button* new_host_ = nullptr;
  RecentHostList* recent_ = nullptr;
  QWidget* promotions_ = nullptr;
  std::function<StartPagePromotions()> source_;
  // What the page was last built for.
  std::string locale_;
  bool dark_ = false;
  double rem_ = 0;
  bool refresh_queued_ = false;
};

}  // namespace korvane::workspace
