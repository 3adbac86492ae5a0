#include "workspace/chrome/status_bar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <string_view>
#include <vector>

#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "shared/elided_label.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::workspace {
namespace {

struct Left {
  std::string_view icon;
  std::string_view color;
  QString label;
  bool trouble = false;
};

// One text of the right group.
struct Item {
  std::string_view id;
  QString text;
  QString tooltip;
};

QString host_name(const std::optional<hosts::Host>& host) {
  return host ? QString::fromStdString(host->name.empty() ? host->address : host->name) : QStringLiteral("SFTP");
}

Left left_of(const WorkspaceStatus& s) {
  if (const auto* t = std::get_if<status::Terminal>(&s)) {
    if (!t->host) return {"icons/unplug.svg", "muted.foreground", i18n::localize("host.state.disconnected")};
    auto [icon, color] = connection_status_icon(t->connection);
    return {icon, color, connection_status_label(t->connection, host_name(t->host)),
            t->connection == ConnectionState::Disconnected};
  }
  if (const auto* l = std::get_if<status::LocalTerminal>(&s)) {
    switch (l->state) {
      case LocalTerminalState::Starting:
        return {"icons/loader-circle.svg", "warning.background", i18n::localize("workspace.status.local_starting")};
      case LocalTerminalState::Running:
        return {"icons/circle-check.svg", "success.background", i18n::localize("workspace.status.local_running")};
      case LocalTerminalState::Exited:
        return {"icons/terminal.svg", "muted.foreground", i18n::localize("workspace.status.local_exited")};
      case LocalTerminalState::Failed:
        return {"icons/terminal.svg", "muted.foreground", i18n::localize("workspace.status.local_failed")};
      case LocalTerminalState::Closing:
        return {"icons/terminal.svg", "muted.foreground", i18n::localize("workspace.status.local_closing")};
    }
  }
  if (const auto* e = std::get_if<status::Explorer>(&s)) {
    const QString name = host_name(e->host);
    auto [icon, color] = connection_status_icon(e->connection);
    if (e->connection == ConnectionState::Connecting || !e->problem)
      return {icon, color, connection_status_label(e->connection, name),
              e->connection == ConnectionState::Disconnected};
    if (e->connection == ConnectionState::Connected)
      return {"icons/circle-x.svg", "danger.background", *e->problem, true};
    const std::string state = connection_status_label(e->connection, name).toStdString();
    return {"icons/unplug.svg", "danger.background",
            i18n::localize("workspace.status.problem", {{"state", state}, {"problem", e->problem->toStdString()}}),
            true};
  }
  const auto& editor = std::get<status::Editor>(s);
  if (!editor.remote) return {"icons/laptop.svg", "muted.foreground", i18n::localize("workspace.status.local_file")};
  auto [icon, color] = connection_status_icon(editor.remote->connection);
  return {icon, color, connection_status_label(editor.remote->connection, host_name(editor.remote->host)),
          editor.remote->connection == ConnectionState::Disconnected};
}

const std::optional<hosts::Host>* host_of(const WorkspaceStatus& s) {
  if (const auto* t = std::get_if<status::Terminal>(&s)) return &t->host;
  if (const auto* e = std::get_if<status::Explorer>(&s)) return &e->host;
  if (const auto* d = std::get_if<status::Editor>(&s); d && d->remote) return &d->remote->host;
  return nullptr;
}

// The items go on the next pass of the event loop: the bar is refilled from inside a
// terminal's resize, while Qt still holds a queued show for the items it laid out last.
void clear(QHBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

QWidget* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  shared::set_tone(line, "muted");
  line->setFixedHeight(12);
  return line;
}

void add_item(QHBoxLayout* layout, QWidget* item, QWidget* parent) {
  if (layout->count() > 0) layout->addWidget(separator(parent));
  layout->addWidget(item);
}

QLabel* text_item(const QString& text, std::string_view id, QWidget* parent) {
  auto* label = shared::plain_label(text, parent);
  if (!id.empty()) ui::set_element_id(label, id);
  shared::set_text_size(label, "small");
  return label;
}

// What a group draws, to tell whether a new status changes it.
QStringList left_key(const Left& left, const std::optional<QString>& endpoint) {
  return {QString::fromUtf8(left.icon.data(), qsizetype(left.icon.size())),
          QString::fromUtf8(left.color.data(), qsizetype(left.color.size())), left.label,
          left.trouble ? QStringLiteral("trouble") : QString(), endpoint.value_or(QString())};
}

QStringList right_key(const std::vector<Item>& items) {
  QStringList key;
  for (const Item& item : items)
    key << QString::fromUtf8(item.id.data(), qsizetype(item.id.size())) << item.text << item.tooltip;
  return key;
}

std::optional<QString> endpoint_of(const WorkspaceStatus& s) {
  if (const auto* host = host_of(s); host && *host) return QString::fromStdString(hosts::format_host_endpoint(**host));
  return std::nullopt;
}

std::vector<Item> right_of(const WorkspaceStatus& s) {
  if (const auto* editor = std::get_if<status::Editor>(&s))
    return {{"status-editor-cursor", editor->cursor, {}}, {"status-editor-format", editor->format, {}}};
  std::vector<Item> items{{"status-encoding", i18n::localize("workspace.status.encoding"), {}},
                          {"status-terminal-type", i18n::localize("workspace.status.terminal_type"), {}}};
  std::optional<TerminalGridSize> size;
  if (const auto* t = std::get_if<status::Terminal>(&s)) size = t->size;
  if (const auto* l = std::get_if<status::LocalTerminal>(&s)) size = l->size;
  if (size)
    items.push_back(
        {"status-terminal-size", QString::number(size->first) + QChar(0x00D7) + QString::number(size->second),
         i18n::localize("workspace.status.terminal_size",
                        {{"columns", std::to_string(size->first)}, {"rows", std::to_string(size->second)}})});
  return items;
}

void fill_left(QHBoxLayout* group, QWidget* bar, const Left& left, const std::optional<QString>& endpoint) {
  auto* connection = new QWidget(bar);
  ui::set_element_id(connection, "status-connection");
  auto* item = new QHBoxLayout(connection);
  item->setContentsMargins(0, 0, 0, 0);
  item->setSpacing(shared::kit_style().px(0.25));
  auto* icon = new shared::IconView(left.icon, left.color, connection);
  icon->setFixedSize(14, 14);
  item->addWidget(icon);
  // A long problem text gives way to the right group, cut with "…".
  auto* label = new shared::ElidedLabel("status-connection-label", left.label, connection);
  label->setText(left.label);
  // Its whole text while there is room; down to nothing but "…" where there is none.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  shared::set_text_size(label, "small");
  if (left.trouble) shared::set_tone(label, "danger");
  item->addWidget(label);
  add_item(group, connection, bar);
  if (endpoint) add_item(group, text_item(*endpoint, "status-endpoint", bar), bar);
}

}  // namespace

QString connection_status_label(ConnectionState state, const QString& name) {
  const std::string n = name.toStdString();
  switch (state) {
    case ConnectionState::Disconnected: return i18n::localize("workspace.status.disconnected_from", {{"name", n}});
    case ConnectionState::Connecting: return i18n::localize("workspace.status.connecting_to", {{"name", n}});
    case ConnectionState::Connected: return i18n::localize("workspace.status.connected_to", {{"name", n}});
  }
  return {};
}

std::pair<const char*, const char*> connection_status_icon(ConnectionState state) {
  switch (state) {
    case ConnectionState::Disconnected: return {"icons/unplug.svg", "danger.background"};
    case ConnectionState::Connecting: return {"icons/loader-circle.svg", "warning.background"};
    case ConnectionState::Connected: return {"icons/circle-check.svg", "success.background"};
  }
  return {"icons/unplug.svg", "danger.background"};
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "status-bar");
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  left_ = new QHBoxLayout;
  right_ = new QHBoxLayout;
  row->addLayout(left_);
  row->addStretch(1);
  row->addLayout(right_);
  // A line of the bar's text, without width: the bar keeps one height whether or not the
  // front tab has a status, so the tabs above do not change size as the front tab changes.
  // A Latin and a CJK glyph: a Japanese or Chinese status is drawn in a taller fallback font.
  auto* strut = text_item(QStringLiteral("Ag\u56FD"), {}, this);
  strut->setFixedWidth(0);
  row->addWidget(strut);
  apply_kit_sizes();
}

// The gaps follow the interface font size and the compact mode, as in a bar made with them.
void StatusBar::apply_kit_sizes() {
  const auto& style = shared::kit_style();
  const int pad_y = compact_ ? 1 : style.px(0.25);
  layout()->setContentsMargins(style.px(0.75), pad_y, style.px(0.75), pad_y);
  // Where the room is short the two groups still stand apart.
  left_->setContentsMargins(0, 0, style.px(0.75), 0);
  for (QHBoxLayout* group : {left_, right_}) group->setSpacing(style.px(0.5));
  if (auto* connection = ui::find_element<QWidget>(this, "status-connection"))
    connection->layout()->setSpacing(style.px(0.25));
}

void StatusBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) apply_kit_sizes();
}

void StatusBar::show_status(const std::optional<WorkspaceStatus>& s, bool compact) {
  compact_ = compact;
  apply_kit_sizes();
  // A group is made anew only when what it draws changes: the chrome refreshes far more often
  // than the status changes, and a remade label loses the tooltip of its cut text under the pointer.
  const std::optional<Left> left = s ? std::optional<Left>(left_of(*s)) : std::nullopt;
  const std::optional<QString> endpoint = s ? endpoint_of(*s) : std::nullopt;
  const QStringList left_now = left ? left_key(*left, endpoint) : QStringList();
  if (left_now != left_shown_) {
    left_shown_ = left_now;
    clear(left_);
    if (left) fill_left(left_, this, *left, endpoint);
  }
  const std::vector<Item> right = s ? right_of(*s) : std::vector<Item>();
  const QStringList right_now = right_key(right);
  if (right_now != right_shown_) {
    right_shown_ = right_now;
    clear(right_);
    for (const Item& item : right) {
      QLabel* text = text_item(item.text, item.id, this);
      if (!item.tooltip.isEmpty()) text->setToolTip(item.tooltip);
      add_item(right_, text, this);
    }
  }
}

}  // namespace korvane::workspace
