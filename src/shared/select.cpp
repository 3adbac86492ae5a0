#include "shared/select.h"

#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStylePainter>
#include <QStyleOptionComboBox>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/kit_style.h"
#include "shared/wheel_focus.h"
#include "ui/element_id.h"

namespace korvane::shared {

Select::Select(std::string_view element_id, std::vector<QString> options, std::optional<int> selected,
               const QString& placeholder, QWidget* parent)
    : QComboBox(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitSelect", true);
  setPlaceholderText(placeholder);
  setFocusPolicy(Qt::StrongFocus);
  set_options(std::move(options), selected);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!setting_ && index >= 0 && on_change_) on_change_(index);
  });
  connect(this, &QComboBox::activated, this, [this] {
    if (invalid()) set_invalid(false);
  });
}

void Select::set_options(std::vector<QString> options, std::optional<int> selected) {
  bool same = int(options.size()) == count();
  for (int i = 0; same && i < count(); ++i) same = itemText(i) == options[std::size_t(i)];
  widest_.reset();
  setting_ = true;
  clear();
  for (const QString& o : options) addItem(o);
  setCurrentIndex(selected && *selected >= 0 && *selected < count() ? *selected : -1);
  setting_ = false;
  // The combo box measures its options on the first show only; options given again (in
  // another language) may be wider.
  if (!same && width_from_options_) updateGeometry();
}

std::optional<int> Select::selected() const {
  return currentIndex() >= 0 ? std::optional<int>(currentIndex()) : std::nullopt;
}

void Select::on_change(std::function<void(int)> handler) {
  on_change_ = std::move(handler);
}

void Select::set_invalid(bool invalid) {
  if (has_role(this, "kitInvalid", invalid)) return;
  setProperty("kitInvalid", invalid);
  repolish(this);
}

bool Select::invalid() const {
  return property("kitInvalid").toBool();
}

void Select::set_width_from_options(bool from_options) {
  width_from_options_ = from_options;
  updateGeometry();
}

QSize Select::sizeHint() const {
  return width_from_options_ ? QComboBox::sizeHint().expandedTo(placed_hint(widest_option())) : placed_hint(0);
}

QSize Select::minimumSizeHint() const {
  return width_from_options_ ? QComboBox::minimumSizeHint().expandedTo(placed_hint(widest_option())) : placed_hint(0);
}

// The combo box measures its options by their ink, which leaves a closing full-width
// bracket ("14（既定）") without its room: the widest option by its advance.
int Select::widest_option() const {
  if (!widest_) {
    const QFontMetrics& metrics = fontMetrics();
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    widest_ = widest;
  }
  return *widest_;
}

// What the combo box asks for around a text of `width`: its frame and arrow, at least the
// placeholder's width, and one line of text's height.
QSize Select::placed_hint(int width) const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QFontMetrics& metrics = fontMetrics();
  QSize text(width, std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
  if (!placeholderText().isEmpty()) text.setWidth(std::max(width, metrics.boundingRect(placeholderText()).width()));
  return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
}

// A plain list view takes the kit's popup rules; the style's own menu-like popup does not.
// It is made on the first opening: a form with many selects opens without paying for them.
void Select::showPopup() {
  if (!kit_view_) {
    kit_view_ = true;
    auto* list = new QListView(this);
    list->setUniformItemSizes(true);
    setView(list);
    for (const QEvent::Type type : std::exchange(waiting_, {})) {
      QEvent change(type);
      QComboBox::changeEvent(&change);
    }
  }
  QComboBox::showPopup();
}

// The combo box answers a style or font change by making its popup list, which moving a
// select into a form sends. Before the first showing these wait: the size is measured
// again when shown, and the list takes them when it is made.
void Select::changeEvent(QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::FontChange || type == QEvent::StyleChange) widest_.reset();
  if ((type == QEvent::StyleChange || type == QEvent::FontChange) && !kit_view_ && !shown_) {
    if (std::find(waiting_.begin(), waiting_.end(), type) == waiting_.end()) waiting_.push_back(type);
    QWidget::changeEvent(event);
    return;
  }
  QComboBox::changeEvent(event);
}

void Select::showEvent(QShowEvent* event) {
  shown_ = true;
  QComboBox::showEvent(event);
}

bool Select::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  if (leaves_wheel_to_parent(*this, event)) return false;
  return QComboBox::event(event);
}

void Select::keyPressEvent(QKeyEvent* event) {
  // Enter opens the list as Space does, instead of reaching the dialog's default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    showPopup();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// The combo box's own painting, but a text too long for the box ends in an ellipsis instead
// of being cut off. The style sheet leaves the drop-down without its
// arrow; the kit draws a chevron.
void Select::paintEvent(QPaintEvent*) {
  {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The text's field ends where the drop-down, and so the chevron, begins.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
      // The kit's sheet gives the label its text colour whatever the palette says: the
      // placeholder is drawn here, where the label would be, in the muted tone.
      painter.setPen(kit_style().color("muted.foreground"));
      painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(placeholderText(), Qt::ElideRight, field.width()));
    } else {
      option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
      painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
  }
  paint_select_chevron(*this);
}

namespace {
// The chevron's middle stands this far from the right edge, its arms reach this far each
// side of it, and the text keeps this gap from them (in rem).
constexpr double kChevronInset = 0.875;
constexpr double kChevronArm = 0.25;
constexpr double kChevronGap = 0.25;
constexpr double kChevronPen = 1.5;
}  // namespace

void paint_select_chevron(QWidget& widget) {
  const auto& style = kit_style();
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  const double arm = style.px(kChevronArm);
  const QPointF c(widget.width() - style.px(kChevronInset), widget.height() / 2.0 + arm / 3);
  // Quiet beside an enabled select's text, and in a disabled one the colour of the kit's
  // disabled texts: in the border's colour it all but vanished on the dark theme's field.
  painter.setPen(QPen(style.color("muted.foreground"), kChevronPen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF points[] = {c + QPointF(-arm, -arm / 1.5), c + QPointF(0, arm / 1.5), c + QPointF(arm, -arm / 1.5)};
  painter.drawPolyline(points, 3);
}

int select_chevron_room() {
  const auto& style = kit_style();
  return style.px(kChevronInset) + style.px(kChevronArm) + int(std::ceil(kChevronPen / 2)) + style.px(kChevronGap);
}

}  // namespace korvane::shared
