#pragma once

// What the centre shows while it holds no tab: a greeting with the ways to begin, the
// recent hosts (plugged in by their owner), and the notices feed's banners and links.

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace korvane::workspace {

struct LinkItem;
struct BannerItem;

class StartPage : public QWidget {
 public:
  explicit StartPage(QWidget* parent = nullptr);
  // The recent hosts list in place of what stood there.
  void set_recent_hosts(QWidget* view);
  void set_promotions(const std::vector<BannerItem>& banners, const std::vector<LinkItem>& links);

 private:
  QVBoxLayout* column_;
  QWidget* recent_ = nullptr;
  QWidget* promotions_ = nullptr;
};

}  // namespace korvane::workspace
