#pragma once

// One notice of the start page as a link: a banner picture or a line of text with an
// icon. It takes the keys; a click, Enter or Space opens its page through the workspace.

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <string>
#include <string_view>

namespace korvane::workspace {

class PromotionLink : public QAbstractButton {
 public:
  // `name` and `index` make the element id ("promotion-link-0"); `text` is the tooltip
  // and accessible name.
  PromotionLink(std::string_view name, std::size_t index, const QString& text, const QString& url,
                QWidget* parent = nullptr);
  const QString& url() const { return url_; }

  // A banner: the picture covers a box three times as wide as high, cropped.
  void set_banner(const QImage& image);
  // A text link: the icon before the text, in `color` (invalid: the theme's link colour).
  void set_link(const std::string& icon, const QColor& color);

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend struct PromotionLinkWatch;  // the tests' look at its colour (testing/)
  void paint_banner(QPainter& painter);
  void paint_link(QPainter& painter);

  QString url_;
  QImage image_;
  bool banner_ = false;
  std::string icon_;
  QColor color_;
};

}  // namespace korvane::workspace
