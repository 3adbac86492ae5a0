#pragma once

// The two terminal theme pickers of the appearance page: cards with a live preview,
// one radio group per appearance. A click stores the theme's id through the change
// path; the picker itself keeps nothing and is built again from the settings.

#include <QFont>
#include <QPainter>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_values.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "settings/terminal_themes.h"

namespace korvane::settings_panel {

struct PreviewSegment {
  std::string_view text;
  std::optional<std::uint8_t> palette_index;  // none: the theme's foreground
};
using PreviewLine = std::array<PreviewSegment, 4>;  // unused slots have empty text
extern const std::array<PreviewLine, 3> THEME_PREVIEW_LINES;

// The sample lines' font: `font`, or smaller where `room` pixels are too narrow for their
// longest line; a sample cut short would show the theme's colours on less than its lines.
QFont fit_preview_font(const QFont& font, int room);
// Draws the sample lines in the theme's colours, the first line's top left corner at `origin`.
void paint_preview_text(QPainter& painter, QPoint origin, const settings::TerminalTheme& theme, const QFont& font);

// The base name, "-" and "light" or "dark".
std::string scheme_element_id(std::string_view base, bool dark);
// The font family previews draw with: the terminal font in force, else the interface's.
QString terminal_preview_font(const settings::AppContext& context);

// A theme's card: its radio circle, name, the chosen theme's badge and the preview,
// painted by the card itself (styling five widgets per card cost the page its first
// frame). A click anywhere on it, Space or Enter chooses the theme.
class ThemeCard : public QRadioButton {
 public:
  ThemeCard(const settings::TerminalTheme& theme, bool checked, const settings::AppContext& context,
            QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The width that shows the whole name.
  int whole_name_width() const;
  QRect badge_rect() const;
  QRect name_rect() const;
  QString shown_name() const;  // the name, cut with an ellipsis to its room

 protected:
  bool hitButton(const QPoint& pos) const override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend struct ThemeCardWatch;  // the tests' look at how it is drawn (testing/)
  int margin() const;
  int spacing() const;
  int row_height() const;
  int preview_pad_x() const;
  int preview_pad_y() const;
  QSize indicator_size() const;
  QRect indicator_rect() const;
  QRect preview_rect() const;
  QFont fitted_preview_font() const;
  void paint_indicator(QPainter& painter) const;

  const settings::TerminalTheme& theme_;
  QString name_;
  double rem_;
  QColor border_, hover_border_;
  QColor circle_, circle_hover_, dot_;                      // the radio circle, under the mouse, and its dot
  std::optional<QColor> pressed_;                           // unchosen cards only
  std::optional<std::pair<QColor, QColor>> badge_colours_;  // the chosen card only
  double radius_, preview_radius_;
  QFont preview_font_;
  QFont fitted_font_;  // the preview's font at the card's width
  int badge_side_ = 0;
  double badge_radius_ = 0;
  bool over_indicator_ = false;
};

QWidget* render_terminal_theme_item(const settings::TerminalTheme& theme, const settings::TerminalTheme& current,
                                    std::weak_ptr<settings::SettingsStore> store, const settings::AppContext& context,
                                    QWidget* parent = nullptr);
QWidget* render_terminal_theme_picker(bool dark, const settings::TerminalThemeSettings& themes,
                                      std::weak_ptr<settings::SettingsStore> store, const settings::AppContext& context,
                                      QWidget* parent = nullptr);
// Both pickers in one row, light first, or the light one over the dark one where side by
// side their cards would cut the themes' names.
QWidget* render_terminal_theme_pickers(const settings::TerminalThemeSettings& themes,
                                       std::weak_ptr<settings::SettingsStore> store,
                                       const settings::AppContext& context, QWidget* parent = nullptr);

}  // namespace korvane::settings_panel
