#include "settings_panel/sidebar_tools.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "shared/button.h"
#include "shared/drag.h"
#include "shared/elided_label.h"
#include "shared/flow_layout.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "tool_panel/sidebar_tool.h"

namespace korvane::settings_panel {
namespace {

constexpr int kToolCount = 13;

settings::SidebarTool face_of(settings::SidebarTool tool) {
  return settings::SidebarTool(static_cast<int>(tool));
}

void store_shown(const std::weak_ptr<settings::SettingsStore>& store, settings::SidebarTool tool, bool shown) {
  if (auto alive = store.lock())
    settings::update_settings(
        *alive, [&](settings::AppSettings& s) { settings::set_sidebar_tool(s.sidebar_tools, tool, shown); });
}

std::string_view description_key(settings::SidebarTool tool) {
  switch (tool) {
    case settings::SidebarTool::Snippets: return "settings.sidebar_tools.snippets";
    case settings::SidebarTool::History: return "settings.sidebar_tools.history";
    case settings::SidebarTool::Files: return "settings.sidebar_tools.files";
    case settings::SidebarTool::Assistant: return "settings.sidebar_tools.assistant";
    case settings::SidebarTool::Tmux: return "settings.sidebar_tools.tmux";
    case settings::SidebarTool::Docker: return "settings.sidebar_tools.docker";
    case settings::SidebarTool::Kubernetes: return "settings.sidebar_tools.kubernetes";
    case settings::SidebarTool::Services: return "settings.sidebar_tools.services";
    case settings::SidebarTool::Processes: return "settings.sidebar_tools.processes";
    case settings::SidebarTool::Connections: return "settings.sidebar_tools.connections";
    case settings::SidebarTool::Monitor: return "settings.sidebar_tools.monitor";
    case settings::SidebarTool::Gpu: return "settings.sidebar_tools.gpu";
    case settings::SidebarTool::Projects: return "settings.sidebar_tools.projects";
  }
  return {};
}

QString tooltip_of(settings::SidebarTool tool, bool shown) {
  const QString description = i18n::localize(description_key(tool));
  const QString hint =
      i18n::localize(shown ? "settings.sidebar_tools.click_to_hide" : "settings.sidebar_tools.click_to_show");
  return QStringLiteral("<div style='max-width:18em'><b>%1</b><br>%2<br><small>%3</small></div>")
      .arg(tool_panel::tool_kind_label(face_of(tool)).toHtmlEscaped(), description.toHtmlEscaped(),
           hint.toHtmlEscaped());
}

// A drop row: takes the tiles of the other row.
class ToolRow : public QFrame {
 public:
  ToolRow(std::weak_ptr<settings::SettingsStore> store, bool shown, QWidget* parent)
      : QFrame(parent), store_(std::move(store)), shown_(shown) {
    ui::set_element_id(this, shown ? "sidebar-tools-shown" : "sidebar-tools-hidden");
    shared::set_block(this, shown ? "box" : "dashed-box");
    setAcceptDrops(true);
    setMinimumHeight(shared::kit_style().px(5));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!from_other_row(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    set_highlight(true);
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { set_highlight(false); }
  void dropEvent(QDropEvent* event) override {
    set_highlight(false);
    auto dragged = from_other_row(event->mimeData());
    if (!dragged) return event->ignore();
    event->acceptProposedAction();
    store_shown(store_, dragged->second, shown_);
  }

 private:
  std::optional<std::pair<bool, settings::SidebarTool>> from_other_row(const QMimeData* mime) const {
    auto bytes = shared::private_mime_bytes(mime, kDraggedToolName);
    if (!bytes) return std::nullopt;
    auto dragged = decode_dragged_tool(*bytes);
    if (!dragged || dragged->first == shown_) return std::nullopt;
    return dragged;
  }
  void set_highlight(bool on) {
    setProperty("kitDropTarget", on);
    style()->unpolish(this);
    style()->polish(this);
  }

  std::weak_ptr<settings::SettingsStore> store_;
  bool shown_;
};

QWidget* tool_row(const std::weak_ptr<settings::SettingsStore>& store, bool shown,
                  const std::vector<settings::SidebarTool>& tools, QWidget* parent) {
  const shared::KitStyle& s = shared::kit_style();
  auto* row = new ToolRow(store, shown, parent);
  if (tools.empty()) {
    auto* layout = new QVBoxLayout(row);
    auto* empty = shared::wrapped_label(
        i18n::localize(shown ? "settings.sidebar_tools.shown_empty" : "settings.sidebar_tools.hidden_empty"), row);
    shared::set_tone(empty, "muted");
    layout->addWidget(empty, 0, Qt::AlignVCenter);
    return row;
  }
  auto* flow = new shared::FlowLayout(row, s.px(0.25));
  flow->setContentsMargins(s.px(0.375), s.px(0.375), s.px(0.375), s.px(0.375));
  for (settings::SidebarTool tool : tools) flow->addWidget(new SidebarToolTile(store, tool, shown, row));
  return row;
}

}  // namespace

QByteArray encode_dragged_tool(bool from_shown, settings::SidebarTool tool) {
  QByteArray bytes;
  bytes.append(char(from_shown ? 1 : 0));
  bytes.append(char(static_cast<int>(tool)));
  return bytes;
}

std::optional<std::pair<bool, settings::SidebarTool>> decode_dragged_tool(const QByteArray& bytes) {
  if (bytes.size() != 2) return std::nullopt;
  const auto shown = static_cast<unsigned char>(bytes[0]), tool = static_cast<unsigned char>(bytes[1]);
  if (shown > 1 || tool >= kToolCount) return std::nullopt;
  return std::pair{shown == 1, settings::SidebarTool(tool)};
}

SidebarToolTile::SidebarToolTile(std::weak_ptr<settings::SettingsStore> store, settings::SidebarTool tool, bool shown,
                                 QWidget* parent)
    : QFrame(parent), store_(std::move(store)), tool_(tool), shown_(shown) {
  const shared::KitStyle& s = shared::kit_style();
  ui::set_element_id(this, "sidebar-tool-" + std::string(settings::sidebar_tool_name(tool)));
  shared::set_block(this, "tool-tile");
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // A name too long for the tile's width widens it, up to a limit past which it is cut.
  setMinimumWidth(s.px(5));
  setMaximumWidth(s.px(9));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setToolTip(tooltip_of(tool, shown));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(s.px(0.25), s.px(0.5), s.px(0.25), s.px(0.5));
  column->setSpacing(s.px(0.25));
  auto* icon = new shared::IconView(tool_panel::tool_icon(face_of(tool)), "muted.foreground", this);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  const QString name = tool_panel::tool_kind_label(face_of(tool));
  // Measured and cut when drawn, with the small font the label is styled with.
  auto* label = new shared::ElidedLabel("sidebar-tool-name", name, this);
  shared::set_text_size(label, "xsmall");
  label->setAlignment(Qt::AlignHCenter);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  column->addWidget(label);
  setAccessibleName(name);
}

void SidebarToolTile::toggle() {
  store_shown(store_, tool_, !shown_);
}

void SidebarToolTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_at_ = event->position().toPoint();
  QFrame::mousePressEvent(event);
}

void SidebarToolTile::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_at_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - *pressed_at_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_at_.reset();
  // The tile may be gone once the drop has stored the change.
  shared::start_private_drag(this, kDraggedToolName, encode_dragged_tool(shown_, tool_),
                             tool_panel::tool_kind_label(face_of(tool_)));
}

void SidebarToolTile::mouseReleaseEvent(QMouseEvent* event) {
  const auto pressed = std::exchange(pressed_at_, std::nullopt);
  if (event->button() != Qt::LeftButton || !pressed) return;
  const QPoint moved = event->position().toPoint() - *pressed;
  if (std::abs(moved.x()) > 2 || std::abs(moved.y()) > 2) return;
  toggle();
}

void SidebarToolTile::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: toggle(); return;
    default: QFrame::keyPressEvent(event);
  }
}

QWidget* render_sidebar_tools_editor(std::weak_ptr<settings::SettingsStore> store, QWidget* parent) {
  const shared::KitStyle& s = shared::kit_style();
  const auto snapshot =
      store.lock() ? settings::settings_snapshot(*store.lock()) : std::make_shared<const settings::AppSettings>();
  std::vector<settings::SidebarTool> shown, hidden;
  for (int i = 0; i < kToolCount; ++i) {
    const auto tool = settings::SidebarTool(i);
    (settings::sidebar_tool_shown(snapshot->sidebar_tools, tool) ? shown : hidden).push_back(tool);
  }
  auto* editor = new QWidget(parent);
  ui::set_element_id(editor, "sidebar-tools");
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.5));
  auto* header = new QHBoxLayout;
  auto* shown_caption = shared::plain_label(i18n::localize("settings.sidebar_tools.shown"), editor);
  shared::set_text_size(shown_caption, "small");
  header->addWidget(shown_caption, 1);
  auto* reset = new shared::Button("sidebar-tools-reset", i18n::localize("settings.sidebar_tools.reset"),
                                   shared::ButtonVariant::Ghost, editor);
  reset->set_size(shared::ButtonSize::Small);
  reset->setEnabled(!settings::sidebar_tools_are_default(snapshot->sidebar_tools));
  reset->on_click([store] {
    if (auto alive = store.lock())
      settings::update_settings(*alive,
                                [](settings::AppSettings& a) { settings::reset_sidebar_tools(a.sidebar_tools); });
  });
  header->addWidget(reset);
  column->addLayout(header);
  column->addWidget(tool_row(store, true, shown, editor));
  auto* hidden_caption = shared::plain_label(i18n::localize("settings.sidebar_tools.hidden"), editor);
  shared::set_text_size(hidden_caption, "small");
  column->addWidget(hidden_caption);
  column->addWidget(tool_row(store, false, hidden, editor));
  return editor;
}

}  // namespace korvane::settings_panel
