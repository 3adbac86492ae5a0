#pragma once

// A small rounded label for a count, a state or a kind.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <string>
#include <string_view>

class QPainter;

namespace korvane::shared {

// One of the kit's looks, or a tint: the text in a tone's colour C (tone_color), its fill C
// at 12 % and its border C at 30 %, as the lists draw a state.
struct BadgeVariant {
  enum Look { Neutral, Primary, Outline, Success, Warning, Danger, Info, Tinted };
  BadgeVariant(Look given) : look(given) {}  // a look stands for its variant where one is asked for
  static BadgeVariant tinted(std::string_view tone) {
    BadgeVariant v(Tinted);
    v.tone = tone;
    return v;
  }
  bool operator==(const BadgeVariant&) const = default;
  Look look;
  std::string tone;  // a tint's tone: "success", "warning", "danger", "muted"...
};

struct TagColors {
  QColor fill, text, border;
};
// A colour as a tag wears it: the text in it, the fill at 12 %, the border at 30 %.
TagColors tinted_tag(const QColor& color);
// A tag's rounded box with its text centred, in the painter's font; the list rows draw their
// tags with it too.
void paint_tag(QPainter& painter, const QRectF& box, double radius, const QString& text, const TagColors& colors);
// A painted row's tag at (x, y): as wide as its text and the kit's padding; gives that width.
int paint_row_tag(QPainter& painter, int x, int y, int height, const QString& text, const TagColors& colors);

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
