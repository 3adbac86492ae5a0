#pragma once

// A checkbox and a switch, drawn in the kit's colours. Both are checkable buttons: Space
// toggles them, a click on the label too.

#include <QAbstractButton>
#include <QPainter>
#include <functional>
#include <string_view>

namespace korvane::shared {

class CheckBase : public QAbstractButton {
 public:
  void on_toggle(std::function<void(bool)> handler);
  // Kept apart from the button's own text, which would turn an "&" into a shortcut.
  void set_label(const QString& label);
  const QString& label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  CheckBase(std::string_view element_id, const QString& label, QWidget* parent);
  // The indicator's size in pixels.
  virtual QSize indicator_size() const = 0;
  virtual void paint_indicator(QPainter& painter, const QRect& box) = 0;
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  QString label_;
};

struct CheckLook {
  bool on = false;
  bool enabled = true;
  bool hovered = false;
  bool focused = false;
};
// A checkbox's box, for views that draw one without a widget (a table's tick column).
void paint_check_box(QPainter& painter, const QRect& box, const CheckLook& look);
int check_box_side();

class Checkbox : public CheckBase {
 public:
  Checkbox(std::string_view element_id, const QString& label = {}, QWidget* parent = nullptr);

 protected:
  QSize indicator_size() const override;
  void paint_indicator(QPainter& painter, const QRect& box) override;
};

class Switch : public CheckBase {
 public:
  Switch(std::string_view element_id, const QString& label = {}, QWidget* parent = nullptr);

 protected:
  QSize indicator_size() const override;
  void paint_indicator(QPainter& painter, const QRect& box) override;
};

}  // namespace korvane::shared
