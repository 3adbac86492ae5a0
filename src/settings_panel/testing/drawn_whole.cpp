#include "settings_panel/testing/drawn_whole.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QColor>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QWidget>
#include <cmath>
#include <string>

#include "settings_panel/theme_picker.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/testing/drawn_text.h"
#include "settings_panel/testing/theme_card_watch.h"

namespace korvane::settings_panel::testing {

// The preview's lines stand 0.75 rem in from its box's sides: ink in the right-hand padding,
// clear of the box's rounded edge, is a line run past its room and cut at the box's edge.
std::string preview_cut(const ThemeCard& card) {
  const QImage drawn = const_cast<ThemeCard&>(card).grab().toImage();
  const QRect box = ThemeCardWatch::preview_box(card);
  const int pad = int(0.75 * ThemeCardWatch::rem(card));
  const int corner = int(std::ceil(ThemeCardWatch::preview_radius(card))) + 1;
  const QRgb background = ThemeCardWatch::preview_background(card);
  for (int y = box.top() + corner; y <= box.bottom() - corner; ++y)
    for (int x = box.right() - pad + 1; x < box.right(); ++x)
      if (drawn.pixel(x, y) != background)
        return card.accessibleName().toStdString() + "'s preview draws a line up to its edge at " +
               std::to_string(x - box.left()) + "," + std::to_string(y - box.top()) + " of a box " +
               std::to_string(box.width()) + " px wide";
  return {};
}

// Its lines stand 0.75 rem in from its sides, over the theme's background where no picture is
// chosen: ink in the right-hand padding, clear of the rounded corners, is a line cut there.
std::string background_preview_cut(const QWidget& preview) {
  const QImage drawn = const_cast<QWidget&>(preview).grab().toImage();
  const auto& kit = shared::kit_style();
  const int pad = kit.px(0.75);
  const int corner = kit.px(0.375) + 1;
  const QRgb background = drawn.pixel(drawn.width() / 2, 2);  // above the first line
  for (int y = corner; y < drawn.height() - corner; ++y)
    for (int x = drawn.width() - pad + 1; x < drawn.width() - 1; ++x)
      if (drawn.pixel(x, y) != background)
        return preview.objectName().toStdString() + " draws a line up to its edge at " + std::to_string(x) + "," +
               std::to_string(y) + " of a box " + std::to_string(drawn.width()) + " px wide";
  return {};
}

namespace {

std::string name_of(const QWidget& w) {
  QString name = w.accessibleName();
  if (name.isEmpty()) {
    if (const auto* label = qobject_cast<const QLabel*>(&w)) name = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) name = button->text();
  }
  return w.objectName().toStdString() + " \"" + name.left(40).toStdString() + "\"";
}

// Whether the widget runs past either edge of the view.
bool past_view(const QWidget& w, const QWidget& viewport) {
  const QRect shown(w.mapTo(&viewport, QPoint()), w.size());
  return shown.left() < 0 || shown.right() > viewport.rect().right();
}

// The faults of one widget of a page shown in `viewport`.
void add_cuts(const QWidget& w, const QWidget& viewport, std::vector<std::string>& faults) {
  const QRect shown(w.mapTo(&viewport, QPoint()), w.size());
  // Only the outermost of the widgets past the view: all inside it are too.
  const QWidget* parent = w.parentWidget();
  if (past_view(w, viewport) && (!parent || parent == &viewport || !past_view(*parent, viewport)))
    faults.push_back(name_of(w) + " spans x " + std::to_string(shown.left()) + ".." + std::to_string(shown.right()) +
                     ", past the view's " + std::to_string(viewport.width()) + " px");
  if (w.objectName() == QLatin1String("setting-texts")) {
    // A row's texts wrap at words: narrower than the longest, or shorter than its lines, it cuts.
    if (w.width() < w.minimumSizeHint().width() || w.height() < w.heightForWidth(w.width()))
      faults.push_back(name_of(w) + " has " + std::to_string(w.width()) + "x" + std::to_string(w.height()) +
                       " px for texts that take " + std::to_string(w.minimumSizeHint().width()) + " wide, " +
                       std::to_string(w.heightForWidth(w.width())) + " high");
  } else if (const auto* card = dynamic_cast<const ThemeCard*>(&w)) {
    if (card->shown_name() != settings_panel::testing::name(*card))
      faults.push_back(name_of(w) + " shows its name as \"" + card->shown_name().toStdString() + "\"");
    if (std::string cut = preview_cut(*card); !cut.empty()) faults.push_back(name_of(w) + ": " + cut);
  } else if (w.objectName().startsWith(QLatin1String("background-preview-")) && !w.objectName().contains(u"row")) {
    if (std::string cut = background_preview_cut(w); !cut.empty()) faults.push_back(name_of(w) + ": " + cut);
  } else if (const auto* elided = dynamic_cast<const shared::ElidedLabel*>(&w)) {
    if (elided->shown_text() != elided->full_text())
      faults.push_back(name_of(w) + " shows \"" + elided->shown_text().toStdString() + "\"");
  } else if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->text().isEmpty()) {
    if (auto fits = testsupport::label_text_fits(*label); !fits) faults.push_back(fits.message());
  } else if (qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QComboBox*>(&w) ||
             qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w)) {
    // The least a layout gives it: its own minimum where it has one (a select that may
    // elide a long option), else its hint's.
    const int least = w.minimumWidth() > 0 ? w.minimumWidth() : w.minimumSizeHint().width();
    if (w.width() < least)
      faults.push_back(name_of(w) + " is " + std::to_string(w.width()) + " px wide, drawn whole in " +
                       std::to_string(least));
  }
}

}  // namespace

std::vector<std::string> cuts_on_page(const QScrollArea& page) {
  std::vector<std::string> faults;
  const QWidget& viewport = *page.viewport();
  const QWidget* content = page.widget();
  if (!content) return {"no page"};
  if (content->width() > viewport.width())
    faults.push_back("the page is " + std::to_string(content->width()) + " px wide in a view of " +
                     std::to_string(viewport.width()));
  for (const QWidget* w : content->findChildren<QWidget*>())
    if (w->isVisibleTo(content)) add_cuts(*w, viewport, faults);
  return faults;
}

std::vector<std::string> cuts_of_tab(const QWidget& tab) {
  if (tab.minimumSizeHint().width() <= tab.width()) return {};
  return {"the tab asks for " + std::to_string(tab.minimumSizeHint().width()) + " px and has " +
          std::to_string(tab.width())};
}

}  // namespace korvane::settings_panel::testing
