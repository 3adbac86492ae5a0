#pragma once

// A small rounded label for a count, a state or a kind.

#include <QWidget>
#include <string_view>

namespace korvane::shared {

enum class BadgeVariant { Neutral, Primary, Outline, Success, Warning, Danger, Info };

class Badge : public QWidget {
 public:
  Badge(std::string_view element_id, const QString& text, BadgeVariant variant = BadgeVariant::Neutral,
        QWidget* parent = nullptr);
  void set_text(const QString& text);
  QString text() const { return text_; }
  void set_variant(BadgeVariant variant);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont badge_font() const;
  QString text_;
  BadgeVariant variant_;
};

}  // namespace korvane::shared
