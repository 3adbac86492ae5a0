#pragma once

// Buttons: a text button in one of the kit's variants and an icon-only button with a
// tooltip. The text is shown literally (no "&" shortcut marks).

#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

namespace korvane::shared {

enum class ButtonVariant { Primary, Secondary, Outline, Ghost, Danger };
enum class ButtonSize { Medium, Small };

class Button : public QPushButton {
 public:
  Button(std::string_view element_id, const QString& text, ButtonVariant variant = ButtonVariant::Secondary,
         QWidget* parent = nullptr);

  void set_variant(ButtonVariant variant);
  ButtonVariant variant() const { return variant_; }
  void set_size(ButtonSize size);
  // An icon of the embedded set before the text, in the variant's text colour, half a rem
  // from it.
  void set_icon(std::string_view path);
  // An icon after the text (a sort arrow, a menu's chevron), half a rem from it, in the same
  // colour; an empty path takes it away.
  void set_trailing_icon(std::string_view path);
  void set_label(const QString& text);
  // Runs on every click (also on Space and, for a default button, Enter).
  void on_click(std::function<void()> handler);
  // While its work runs: a turning loader in place of the icon, and no clicks. Ending it
  // gives the icon back and enables the button again.
  void set_loading(bool loading);
  // For a button that others stand beside (a dialog's commit button, next to Cancel): it is
  // as wide from the start as its loader will make it, so that nothing moves when its work
  // begins or ends.
  void keep_loader_room();
  // For a button in a column that may be narrower than its label (a narrow sidebar's): it
  // takes less than its width where it must, and its label then ends in "…"; the whole
  // label stays its name and shows as its tooltip.
  void let_label_shorten();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend struct ButtonWatch;  // the tests' look at whether it shows its loader (testing/)
  int trailing_room() const;
  QSize loading_hint() const;
  void paint_face(QPaintEvent* event);
  // The label as it fits the button's width now: whole, or shortened with "…".
  QString shown_label() const;
  void paint_focus_ring();
  void refresh_icon();
  void place_icon(QIcon glyph);

  ButtonVariant variant_;
  int icon_side_ = 0;  // the kit's size its icon was given; 0 while it has none of the kit's
  std::string icon_path_;
  std::string trailing_path_;
  bool loading_ = false;
  bool keeps_loader_room_ = false;
  bool shortens_ = false;
  std::shared_ptr<int> turn_ = std::make_shared<int>(0);  // the loader's angle
  QTimer* turning_ = nullptr;
};

class IconButton : public QToolButton {
 public:
  IconButton(std::string_view element_id, std::string_view icon_path, const QString& tooltip,
             QWidget* parent = nullptr);
  void on_click(std::function<void()> handler);
  void set_icon(std::string_view icon_path, std::string_view color_key = "foreground");
  // The tooltip, shown literally, is also the button's name for screen readers.
  void set_tooltip(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  int icon_side_ = 0;  // the kit's size its icon was given
};

// The small "x" that closes a dialog, a toast or a tab.
class CloseButton : public QToolButton {
 public:
  CloseButton(std::string_view element_id, const QString& tooltip, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace korvane::shared
