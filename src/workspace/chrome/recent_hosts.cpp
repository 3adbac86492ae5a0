/*
 * Shows the store's recent hosts as rows and turns clicks and keys on them into a selection, a
 * connect action or a menu. A store change calls rebuild, which refreshes the rows in place or
 * creates them anew. Rows do not decide on the selection themselves: they call select or target on
 * the list, which records the id and passes the highlight back through mark_selected. Because the
 * selection is held as an id rather than a row pointer, it carries over to newly created rows.
 */
#include "workspace/chrome/recent_hosts.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "hosts/data/lookups.h"
#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "shared/elided_label.h"
#include "shared/empty_state.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/listeners.h"

namespace korvane::workspace {

// Unknown ids are skipped, so an index into the result is not an index into data.recent: with 9
// unknown, {7, 9, 4} gives items for 7 and 4.
std::vector<RecentHostItem> recent_host_items(const hosts::HostData& data) {
  std::vector<RecentHostItem> out;
  for (hosts::Id id : data.recent) {
    const hosts::Host* host = data.find_any_host(id);
    if (!host) continue;
    RecentHostItem item;
    item.id = id;
    item.name = QString::fromStdString(host->name);
    item.address = QString::fromStdString(host->address);
    item.endpoint = QString::fromStdString(hosts::format_host_endpoint(*host));
    // Left unset, not empty, for a host without a group; show_item hides the group label on that
    // difference.
    if (host->group_id) item.group_path = QString::fromStdString(hosts::host_group_path(data, *host->group_id));
    item.protocol = host->is_serial()   ? shared::HostProtocol::Serial
                    : host->is_telnet() ? shared::HostProtocol::Telnet
                                        : shared::HostProtocol::Ssh;
    item.os = host->os;
    out.push_back(std::move(item));
  }
  return out;
}

// One host of the list: its mark, name, group and endpoint. It takes the keys, so that
// Tab reaches every row; a row reached by the keyboard is the chosen one.
class RecentHostRow : public QWidget {
 public:
  RecentHostRow(RecentHostList* list, const RecentHostItem& item) : QWidget(list), list_(list), id_(item.id) {
    ui::set_element_id(this, "recent-host-" + std::to_string(item.id));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const auto& kit = shared::kit_style();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kit.px(0.75), kit.px(0.5), kit.px(0.75), kit.px(0.5));
    row->setSpacing(kit.px(0.75));
    mark_ = new shared::HostMark("recent-host-os-" + std::to_string(item.id), {}, this);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kit.px(0.125));
    auto* first = new QHBoxLayout;
    first->setSpacing(kit.px(0.5));
    // A long name is cut with "…" (whole in its tooltip) rather than pushing the group and the
    // row's edge out of sight; it keeps its width before the group is cut.
    name_ = new shared::ElidedLabel("recent-host-name", {}, this);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    group_ = new shared::ElidedLabel("recent-host-group", {}, this);
    shared::set_text_size(group_, "xsmall");
    shared::set_tone(group_, "muted");
    first->addWidget(name_);
    first->addWidget(group_, 1);
    endpoint_ = new shared::ElidedLabel("recent-host-endpoint", {}, this);
    shared::set_text_size(endpoint_, "xsmall");
    shared::set_tone(endpoint_, "muted");
    texts->addLayout(first);
    texts->addWidget(endpoint_);
    row->addLayout(texts, 1);
    show_item(item);
  }

  hosts::Id id() const { return id_; }
  // Fills the row both at construction and on later store changes. It does not touch id_, so the
  // item must be for the same host; rebuild ensures this by comparing the id lists first.
  void show_item(const RecentHostItem& item) {
    mark_->set_info({item.name, item.address, item.protocol, item.os, std::nullopt, {}, true});
    QFont bold = name_->font();
    bold.setWeight(QFont::Medium);
    name_->setFont(bold);
    name_->set_full_text(item.name);
    shared::set_plain_text(name_, item.name);
    group_->set_full_text(item.group_path.value_or(QString()));
    group_->setVisible(item.group_path.has_value());
    endpoint_->set_full_text(item.endpoint);
    setAccessibleName(item.name + QStringLiteral(" ") + item.endpoint);
  }
  void set_selected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& kit = shared::kit_style();
    // Stays invalid for a row neither selected nor hovered, and then no background is drawn.
    // Selection wins over hover.
    QColor fill;
    if (selected_)
      fill = kit.color("list.active.background", palette().color(QPalette::Highlight));
    else if (underMouse())
      fill = kit.color("list.hover.background", palette().color(QPalette::AlternateBase));
    if (fill.isValid()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(rect(), kit.radius, kit.radius);
    }
    if (hasFocus()) {
      painter.setPen(QPen(kit.color("ring", palette().color(QPalette::Highlight)), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kit.radius, kit.radius);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      // The menu opens on the press itself, which is why contextMenuEvent passes over requests
      // that come from the mouse; otherwise one right click would ask for it twice.
      list_->target(id_, event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
      list_->select(id_, 1);
    }
    // An ignored press would go on to the parents and reach RecentHostList::mousePressEvent, which
    // treats a right press as one between the rows.
    event->accept();
  }
  // Qt delivers the second press of a double click here instead of to mousePressEvent, so a double
  // click calls select with 1 and then 2.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) list_->select(id_, 2);
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
      // Space chooses the row without connecting, since only a count of 2 connects.
      list_->select(id_, 0);
      return event->accept();
    }
    QWidget::keyPressEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    // A request from the keyboard has no pointer position to use, so the menu opens at the row's
    // lower left corner.
    if (event->reason() != QContextMenuEvent::Mouse) list_->target(id_, mapToGlobal(rect().bottomLeft()));
    event->accept();
  }
  void focusInEvent(QFocusEvent* event) override {
    // Only Tab and Backtab choose the row. The list gives focus with the mouse or other reason, so
    // its own setFocus calls do not lead back into select.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) list_->select(id_, 0);
    update();
  }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  RecentHostList* list_;
  hosts::Id id_;
  bool selected_ = false;
  shared::HostMark* mark_;
  shared::ElidedLabel* name_;
  shared::ElidedLabel* group_;
  shared::ElidedLabel* endpoint_;
};

RecentHostList::RecentHostList(std::shared_ptr<host::HostStore> hosts, QWidget* parent)
    : QWidget(parent), hosts_(std::move(hosts)) {
  ui::set_element_id(this, "recent-host-rows");
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare height below, keeping the body at the top; rebuild inserts the
  // body before it at index 0.
  layout_->addStretch(1);
  if (hosts_) watch_ = hosts_->observe([this] { rebuild(); });
  rebuild();
}

RecentHostList::~RecentHostList() {
  // The callback captures this, and the shared store may outlive the list, so the subscription has
  // to end here.
  if (hosts_) hosts_->unobserve(watch_);
}

void RecentHostList::rebuild() {
  const auto items = hosts_ ? recent_host_items(hosts_->data()) : std::vector<RecentHostItem>{};
  std::vector<hosts::Id> ids;
  for (const auto& item : items) ids.push_back(item.id);
  // With the same ids in the same order, rows_ and items match index by index and the widgets can
  // stay, along with their focus. A mere reordering, {1, 2} to {2, 1}, builds new rows. The body_
  // test makes the first call build something even when there are no hosts, as both id lists are
  // then empty and equal.
  if (body_ && !stale_ && ids == shown_) {
    for (std::size_t i = 0; i < items.size(); ++i) rows_[i]->show_item(items[i]);
    return;
  }
  // Remembered by id, because the row widgets themselves are about to be destroyed.
  std::optional<hosts::Id> focused;
  for (RecentHostRow* row : rows_)
    if (row->hasFocus()) focused = row->id();
  // These are plain pointers to children of body_, which die with it, so they are dropped first.
  rows_.clear();
  delete body_;
  shown_ = ids;
  stale_ = false;
  if (items.empty()) {
    body_ = new shared::EmptyState("recent-hosts-empty", "icons/server.svg", i18n::localize("workspace.recent.empty"),
                                   {}, this);
  } else {
    body_ = new QWidget(this);
    ui::set_element_id(body_, "recent-host-list");
    auto* list = new QVBoxLayout(body_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(shared::kit_style().px(0.25));
    for (const auto& item : items) {
      auto* row = new RecentHostRow(this, item);
      // From here body_ owns the row, so deleting body_ removes it; the row's list_ still points
      // to this widget.
      row->setParent(body_);
      list->addWidget(row);
      rows_.push_back(row);
    }
  }
  layout_->insertWidget(0, body_);
  // New rows start unselected, so the kept selection has to be applied to them again.
  mark_selected();
  // Focus returns to the same host if it is still listed. The reason given is not a Tab one, so
  // this does not change the selection.
  for (RecentHostRow* row : rows_)
    if (focused && row->id() == *focused) row->setFocus(Qt::OtherFocusReason);
}

void RecentHostList::retranslate() {
  // A language change leaves the ids as they are, so without this flag rebuild would take its
  // shortcut and keep the empty state's old text.
  stale_ = true;
  rebuild();
}

void RecentHostList::mark_selected() {
  for (RecentHostRow* row : rows_) row->set_selected(selected_ && row->id() == *selected_);
}

void RecentHostList::select(hosts::Id id, int click_count) {
  selected_ = id;
  mark_selected();
  // Covers callers that arrive without the row having focus; a row that already has it is left
  // alone.
  for (RecentHostRow* row : rows_)
    if (row->id() == id && !row->hasFocus()) row->setFocus(Qt::MouseFocusReason);
  // Only the second click of a burst connects: a triple click opens one terminal.
  if (click_count == 2)
    ui::dispatch_action(this,
                        app::action_value(app::ActionId::ConnectHost, app::RecordId{static_cast<std::uint64_t>(id)}));
}

// Selects the row before opening the menu, so the highlighted host is the one the menu acts on.
void RecentHostList::target(hosts::Id id, const QPoint& global) {
  selected_ = id;
  mark_selected();
  for (RecentHostRow* row : rows_)
    if (row->id() == id && !row->hasFocus()) row->setFocus(Qt::MouseFocusReason);
  show_menu(id, global);
}

// Sends the same action as a double click, using the stored id and not the focused row.
void RecentHostList::connect_selected() {
  if (selected_)
    ui::dispatch_action(
        this, app::action_value(app::ActionId::ConnectHost, app::RecordId{static_cast<std::uint64_t>(*selected_)}));
}

void RecentHostList::mousePressEvent(QMouseEvent* event) {
  // Between the rows: the menu has no host, and so no entries.
  if (event->button() == Qt::RightButton) show_menu(std::nullopt, event->globalPosition().toPoint());
  QWidget::mousePressEvent(event);
}

void RecentHostList::show_menu(std::optional<hosts::Id> id, const QPoint& global) {
  if (!hosts_) return;
  auto* menu = new shared::Menu("recent-host-menu", this);
  // popup returns at once, so the menu must outlive this call; it deletes itself on closing. An
  // empty menu is never shown and so never closes, which is why it is deleted by hand below.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  recent_host_menu(RecentRow{id}, *menu, *hosts_, this);
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(global);
}

}  // namespace korvane::workspace
