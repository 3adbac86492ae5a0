#include "workspace/chrome/sidebar_widths.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/changes.h"
#include "settings/store.h"

namespace korvane::workspace {
namespace {

std::optional<float> as_float(std::optional<double> size) {
  if (!size) return std::nullopt;
  return static_cast<float>(*size);
}

bool scrolls_only_up_and_down(const QScrollArea& area) {
  return area.widget() && area.widgetResizable() && area.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
}

// The shown scroll areas of that kind under `w`, outermost only: an inner one's content is
// part of the outer one's.
void find_upright_areas(const QWidget& w, std::vector<QScrollArea*>& found) {
  for (QObject* object : w.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isHidden() || child->isWindow()) continue;
    if (auto* area = qobject_cast<QScrollArea*>(child); area && scrolls_only_up_and_down(*area))
      found.push_back(area);
    else
      find_upright_areas(*child, found);
  }
}

// A widget's least width as a layout takes it.
int least_width(const QWidget& w) {
  if (w.minimumWidth() > 0) return w.minimumWidth();
  if (w.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) return 0;
  return std::max(0, w.minimumSizeHint().width());
}

// Its content's least width with the frame and a vertical scroll bar around it (kept as
// room whether shown or not: it comes and goes with the width).
int upright_area_width(const QScrollArea& area) {
  const QMargins around = area.contentsMargins();
  int width = least_width(*area.widget()) + around.left() + around.right();
  if (area.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) width += area.verticalScrollBar()->sizeHint().width();
  return width;
}

// The width needed with `areas`, the pane's upright scroll areas, already found.
int width_needed(const QWidget& pane, const std::vector<QScrollArea*>& areas) {
  const QLayout* layout = pane.layout();
  const int least = layout ? layout->totalMinimumSize().width() : std::max(0, pane.minimumSizeHint().width());
  int needed = least;
  // The rest of the page keeps the least width it has beside the scrolled part.
  for (const QScrollArea* area : areas)
    needed = std::max(needed, least - least_width(*area) + upright_area_width(*area));
  return needed;
}

}  // namespace

int width_needed(const QWidget& pane) {
  std::vector<QScrollArea*> areas;
  find_upright_areas(pane, areas);
  return width_needed(pane, areas);
}

CentrePane::CentrePane(QWidget* parent) : QWidget(parent) {}

QSize CentrePane::minimumSizeHint() const {
  return {width_needed(*this), QWidget::minimumSizeHint().height()};
}

void CentrePane::follow_pages() {
  std::vector<QScrollArea*> areas;
  find_upright_areas(*this, areas);
  // A page's rows change inside its scroll area, which tells no one above it.
  for (QScrollArea* area : areas) {
    area->viewport()->installEventFilter(this);
    area->widget()->installEventFilter(this);
  }
  const int needed = width_needed(*this, areas);
  if (needed == followed_) return;
  followed_ = needed;
  updateGeometry();
}

bool CentrePane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    follow_pages();
  } else if (event->type() == QEvent::ChildAdded) {
    // A scroll area given a new content: its layout's requests are heard from the start.
    if (auto* content = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
      content->installEventFilter(this);
  }
  return QWidget::eventFilter(watched, event);
}

DockDragGuard::DockDragGuard(QSplitter* splitter) : QObject(splitter), splitter_(splitter) {
  for (int index : {1, 2})
    if (QSplitterHandle* handle = splitter_->handle(index)) handle->installEventFilter(this);
}

bool DockDragGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) at_press_ = splitter_->sizes();
  return QObject::eventFilter(watched, event);
}

void DockDragGuard::keep_far_dock(int index) {
  QList<int> sizes = splitter_->sizes();
  if (at_press_.size() != 3 || sizes.size() != 3 || (index != 1 && index != 2)) return;
  const int far = index == 1 ? 2 : 0;
  const int near = index == 1 ? 0 : 2;
  const int lost = at_press_[far] - sizes[far];
  // A hidden dock has no width to lose.
  if (at_press_[far] <= 0 || sizes[far] <= 0 || lost <= 0) return;
  sizes[far] += lost;
  sizes[near] -= lost;
  splitter_->setSizes(sizes);
}

settings::SidebarWidths measure_sidebar_widths(const settings::SidebarWidths& remembered, std::optional<double> left,
                                               std::optional<double> right, bool assistant_mode) {
  return settings::remembered_sidebar_widths(remembered, as_float(left), as_float(right), assistant_mode);
}

int left_width_of(const settings::SidebarWidths& widths) {
  return std::max(kLeftMinimum, static_cast<int>(std::lround(widths.left.value_or(kLeftWidth))));
}

int right_width_of(const settings::SidebarWidths& widths, bool assistant_mode) {
  const float width = assistant_mode ? widths.assistant.value_or(kAssistantWidth) : widths.right.value_or(kToolWidth);
  return std::max(kRightMinimum, static_cast<int>(std::lround(width)));
}

SidebarWidthKeeper::SidebarWidthKeeper(std::shared_ptr<settings::SettingsStore> settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      remembered_(settings_->record().sidebar_widths),
      dragged_(remembered_) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSaveDelay);
  connect(&timer_, &QTimer::timeout, this, [this] { persist(); });
  watch_ = settings_->observe([this] { follow_store(); });
}

SidebarWidthKeeper::~SidebarWidthKeeper() {
  settings_->unobserve(watch_);
}

void SidebarWidthKeeper::set_assistant_mode(bool on) {
  if (on == assistant_mode_) return;
  persist();
  assistant_mode_ = on;
}

void SidebarWidthKeeper::docks_changed(std::optional<DraggedDock> dragged) {
  const bool left = !dragged || *dragged == DraggedDock::Left;
  const bool right = !dragged || *dragged == DraggedDock::Right;
  dragged_ = measure_sidebar_widths(dragged_, left && left_size ? left_size() : std::nullopt,
                                    right && right_size ? right_size() : std::nullopt, assistant_mode_);
  if (dragged_ == remembered_)
    timer_.stop();
  else
    timer_.start();
}

void SidebarWidthKeeper::persist() {
  timer_.stop();
  if (dragged_ == remembered_) return;
  // The widths are remembered before the save, so that a save that fails is not tried again
  // until the widths change, and the store's notice of this change finds nothing to follow.
  remembered_ = dragged_;
  settings::update_settings(*settings_, [&](settings::AppSettings& s) { s.sidebar_widths = dragged_; });
}

// The store's widths win over a drag still waiting: they are what the user chose last.
void SidebarWidthKeeper::follow_store() {
  const settings::SidebarWidths& stored = settings_->record().sidebar_widths;
  if (stored == remembered_) return;
  timer_.stop();
  remembered_ = stored;
  dragged_ = stored;
  if (resize_docks) resize_docks(left_width_of(remembered_), right_width_of(remembered_, assistant_mode_));
}

}  // namespace korvane::workspace
