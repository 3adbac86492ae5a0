// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/chrome/window_chrome.h"

#include <QApplication>
#include <QSplitter>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action.h"
#include "hosts/data/store_ops.h"
#include "settings/app_values.h"
#include "settings/changes.h"
#include "shared/qt_theme.h"
#include "settings/store.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/dock/dock_area.h"
#include "host_store/store.h"
#include "promotion/promotions.h"
#include "workspace/tabs/broadcast.h"
#include "workspace/tabs/terminal_tabs.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/sidebar_widths.h"
#include "i18n/i18n.h"
#include "workspace/chrome/promotion_items.h"
#include "workspace/chrome/start_page.h"
#include "workspace/chrome/status_bar.h"
#include "workspace/chrome/title_bar.h"
#include "workspace/chrome/tool_switch.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

// Takes a colour packed as 0xRRGGBB, ignoring bits above the lowest 24: 0x1E90FF gives red 30,
// green 144, blue 255. The result is always opaque.
QColor rgb(std::uint32_t value) {
  return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// The values are positional, so their order must match DockTabLook's fields. The third and fourth
// come from the terminal theme in force, not from the kit, and so change with that theme.
DockTabLook dock_tab_look(const settings::AppContext& context) {
  const auto& kit = context.kit;
  const settings::TerminalTheme& terminal = settings::terminal_theme_in_force(context);
  return {shared::kit_color(kit, "tab.background", QColor("#fafafa")),
          shared::kit_color(kit, "tab.foreground", QColor("#737373")),
          rgb(terminal.background),
          rgb(terminal.foreground),
          shared::kit_color(kit, "primary.background", QColor("#171717")),
          shared::kit_color(kit, "border", QColor("#e5e5e5"))};
}

// Asks isHidden(), not isVisible(): a part inside a window that is not on screen yet is not
// visible, but it still counts as open here. Null counts as closed.
bool shown_in_splitter(QWidget* w) {
  return w && !w->isHidden();
}

// The least width the splitter leaves a part, as it reckons it.
int least_width(const QWidget* w) {
  // A widget with no minimum set reports 0, and one with no hint may report a negative width; the
  // larger of the two covers a part that states its least width either way.
  return std::max(w->minimumWidth(), w->minimumSizeHint().width());
}

}  // namespace

WindowChrome::WindowChrome(QWidget* owner, QVBoxLayout* layout, DockArea& dock, ChromeSources sources)
    : owner_(owner), dock_(dock), sources_(std::move(sources)) {
  // Needs sources_ already in place. It ends with a first refresh, so the observer below only has
  // to handle later changes.
  build(layout);
  // The bars take their sizes when refreshed, not when painted: a change of compact mode
  // refreshes them at once.
  if (sources_.context) compact_watch_ = sources_.context->compact_mode.observe([this](const bool&) { refresh(); });
}

WindowChrome::~WindowChrome() {
  // The observer captures this object, so leaving it registered would let a later change of
  // compact mode call refresh() on a destroyed chrome.
  if (sources_.context) sources_.context->compact_mode.unobserve(compact_watch_);
}

void WindowChrome::build(QVBoxLayout* layout) {
  const auto snapshot = settings::settings_snapshot(*sources_.settings);
  title_bar_ = new TitleBar(owner_);
  layout->addWidget(title_bar_);

  // Each part is made in the widget that holds it: one moved to a new parent is styled again,
  // with all it holds.
  auto* middle = new QWidget(owner_);
  splitter_ = new QSplitter(Qt::Horizontal, middle);
  ui::set_element_id(splitter_, "workspace-splitter");
  // A drag stops at a part's least width instead of snapping it shut. Docks are therefore closed
  // only by hiding them, which is the state shown_in_splitter() reads.
  splitter_->setChildrenCollapsible(false);
  sidebar_ = new Sidebar(SidebarPage::Hosts, splitter_);
  sidebar_->setMinimumWidth(kLeftMinimum);
  tool_sidebar_ = new ToolSidebar(splitter_);
  install_tool_panels(*tool_sidebar_,
                      {sources_.hosts, sources_.settings, sources_.panel_backends, sources_.parse_workers});
  auto* centre = new CentrePane(splitter_);
  centre_pane_ = centre;
  ui::set_element_id(centre, "workspace-centre");
  centre_ = new QVBoxLayout(centre);
  centre_->setContentsMargins(0, 0, 0, 0);
  centre_->setSpacing(0);
  centre_->addWidget(&dock_, 1);
  // This order fixes the indexes used throughout: 0 is the left sidebar, 1 the centre, 2 the tool
  // sidebar. sizes().value(0), sizes().value(2) and the handle numbers in on_splitter_moved() all
  // depend on it.
  splitter_->addWidget(sidebar_);
  splitter_->addWidget(centre);
  splitter_->addWidget(tool_sidebar_);
  // Only the centre stretches, so resizing the window leaves the docks at their widths while the
  // centre has room to give.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setStretchFactor(2, 0);
  // Hidden explicitly, so that showing the window does not show it too; refresh_tool_panels()
  // opens it once a followed terminal has a remembered tool that is offered.
  tool_sidebar_->hide();
  sidebar_->setVisible(!snapshot->sidebar_collapsed);
  auto* row = new QHBoxLayout(middle);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(splitter_, 1);
  // Placed beside the splitter, not in it: it has no drag handle and keeps its place at the edge
  // while the tool sidebar is hidden.
  tool_switch_ = new ToolSwitch(middle);
  row->addWidget(tool_switch_);
  layout->addWidget(middle, 1);

  widths_ = new SidebarWidthKeeper(sources_.settings, owner_);
  // A hidden dock answers with no value rather than 0, so that being closed cannot be taken for a
  // width of zero. The right dock does the same.
  widths_->left_size = [this]() -> std::optional<double> {
    if (!shown_in_splitter(sidebar_)) return std::nullopt;
    return splitter_->sizes().value(0);
  };
  widths_->right_size = [this]() -> std::optional<double> {
    if (!shown_in_splitter(tool_sidebar_)) return std::nullopt;
    return splitter_->sizes().value(2);
  };
  widths_->resize_docks = [this](int left, int right) {
    set_splitter_sizes(splitter_->sizes(), shown_in_splitter(sidebar_) ? left : 0,
                       shown_in_splitter(tool_sidebar_) ? right : 0);
  };
  const int left = left_width_of(snapshot->sidebar_widths);
  const int right = right_width_of(snapshot->sidebar_widths, false);
  // With an owner 1280 wide and docks of 240 and 320 the centre gets 720. Where the docks alone
  // exceed the owner, the centre is asked for 1 rather than a negative size.
  splitter_->setSizes({left, std::max(1, owner_->width() - left - right), right});
  auto* guard = new DockDragGuard(splitter_);
  // The guard runs first, so that any size it puts back is in place before the width keeper is
  // told of the drag.
  QObject::connect(splitter_, &QSplitter::splitterMoved, owner_, [this, guard](int, int index) {
    guard->keep_far_dock(index);
    on_splitter_moved(index);
  });

  status_bar_ = new StatusBar(owner_);
  layout->addWidget(status_bar_);

  auto* start_page = new StartPage(sources_.hosts, &dock_);
  dock_skin_ = new DockSkin(&dock_, start_page);
  // The notices feed: fetched when due while the start page is in view, drawn in the
  // interface language.
  promotions_ = new promotion::Promotions(owner_);
  promotions_->on_changed = [start_page] { start_page->refresh_promotions(); };
  start_page->set_promotion_source(
      [this] { return start_page_promotions(promotions_->content(), i18n::current_locale()); });
  // Set after the callbacks above, so that content has a page to redraw, and before refresh(),
  // which may already start the feed because an empty dock shows the start page.
  promotions_->set_source(snapshot->update.notices_feed, promotion::default_feed_fetcher());
  refresh();
}

// Added below the dock area without a stretch factor, so the dock area keeps the spare height.
void WindowChrome::set_compose_pane(QWidget* pane) {
  centre_->addWidget(pane);
}

// Handle n lies just before widget n: handle 1 separates the left sidebar from the centre, handle
// 2 the centre from the tool sidebar.
void WindowChrome::on_splitter_moved(int index) {
  widths_->docks_changed(index == 1 ? DraggedDock::Left : DraggedDock::Right);
}

// Gives the docks the asked widths and the centre the rest. `before` must be read before a dock is
// shown or hidden, because the splitter shares out the room again at that point. Closing the left
// dock of {240, 760, 0} gives {0, 1000, 0}. A splitter with no sizes yet falls back to its own
// width.
void WindowChrome::set_splitter_sizes(const QList<int>& before, int left, int right, Opening opening) {
  int total = 0;
  for (int size : before) total += size;
  if (total <= 0) total = splitter_->width();
  if (opening != Opening::None && splitter_->isVisible()) {
    // Where the centre is already as narrow as its pages allow, the splitter would take the
    // rest from both docks alike: the dock that opens is narrower instead, and the other
    // keeps the width the user gave it.
    int room = splitter_->contentsRect().width();
    // Each shown part after the first has a handle before it, which takes room from the parts:
    // three shown parts in 1200 with handles 1 wide leave 1198.
    bool first = true;
    for (int i = 0; i < splitter_->count(); ++i) {
      if (!shown_in_splitter(splitter_->widget(i))) continue;
      if (!first) room -= splitter_->handle(i)->sizeHint().width();
      first = false;
    }
    const int centre_least = least_width(centre_pane_);
    // With room 1000, left 300, a centre needing 400 and right asked at 400 but needing 200, right
    // becomes 300. With left at 450 only 150 would remain, so the dock's own least width of 200
    // wins and the centre is asked for 350, less than it needs.
    if (opening == Opening::Right && right > 0) {
      const int least = least_width(tool_sidebar_);
      right = std::max(least, std::min(std::max(right, least), room - left - centre_least));
    } else if (opening == Opening::Left && left > 0) {
      const int least = least_width(sidebar_);
      left = std::max(least, std::min(std::max(left, least), room - right - centre_least));
    }
    // The sum of the old sizes may not account for the handle that the opening dock brings; the
    // room measured here does.
    total = room;
  }
  splitter_->setSizes({left, std::max(1, total - left - right), right});
}

// --- left sidebar ---

std::optional<SidebarPage> WindowChrome::current_sidebar_page() const {
  // The sidebar keeps its page while hidden, so the page alone cannot tell whether it is in view.
  if (!shown_in_splitter(sidebar_)) return std::nullopt;
  return sidebar_->page();
}

void WindowChrome::show_sidebar_page(SidebarPage page) {
  // Opening refreshes the bars while the old page is still set, hence the second refresh after the
  // page changes.
  if (!shown_in_splitter(sidebar_)) toggle_left_sidebar();
  sidebar_->show_page(page);
  refresh();
}

void WindowChrome::toggle_left_sidebar() {
  const bool open = shown_in_splitter(sidebar_);
  // Focus and sizes are both read before the visibility changes: hiding a widget takes the focus
  // from it, and the splitter then shares out its width.
  const bool had_focus = open && sidebar_->holds_focus();
  const QList<int> before = splitter_->sizes();
  sidebar_->setVisible(!open);
  // The remembered width comes back with the sidebar; the centre gives or takes the room.
  set_splitter_sizes(before, open ? 0 : left_width_of(widths_->remembered()), before.value(2),
                     open ? Opening::None : Opening::Left);
  if (had_focus) give_focus_back();
  const bool collapsed = open;
  if (settings::settings_snapshot(*sources_.settings)->sidebar_collapsed != collapsed)
    settings::update_settings(*sources_.settings, [&](settings::AppSettings& s) { s.sidebar_collapsed = collapsed; });
  refresh();
}

void WindowChrome::toggle_sidebar_page(SidebarPage page) {
  // A closed sidebar has no current page, which equals no page, so a closed sidebar is opened
  // rather than toggled by page.
  if (current_sidebar_page() == page)
    toggle_left_sidebar();
  else
    show_sidebar_page(page);
}

// --- tool sidebar ---

ToolTarget WindowChrome::followed_target() const {
  // Kind::None is the answer when no tab is followed or its terminal can no longer be found;
  // callers treat that as nothing to offer.
  ToolTarget target;
  const auto tab = followed_tab ? followed_tab() : std::nullopt;
  if (!tab) return target;
  if (tab->kind == app::TabKind::LocalTerminal) {
    if (!sources_.tabs->local(tab->id)) return target;
    target.kind = ToolTarget::Kind::LocalTerminal;
    target.tab_key = tab->id;
    return target;
  }
  auto* panel = sources_.tabs->remote(tab->id);
  if (!panel) return target;
  target.kind = ToolTarget::Kind::Terminal;
  target.tab_key = tab->id;
  target.view = &panel->view();
  target.host_id = static_cast<hosts::Id>(panel->host().id);
  target.host_name = panel->host().name;
  target.os = panel->host().os;
  target.ssh = panel->host().protocol == shared::HostProtocol::Ssh;
  // The panel's own host supplies the id and name, so a terminal whose host has no record in the
  // store can still be followed; it just gets no history file and is not marked external.
  if (sources_.hosts) {
    if (const hosts::Host* host = sources_.hosts->find_host(target.host_id)) {
      target.history_file = host->history_file;
      target.external = sources_.hosts->is_link_host(target.host_id);
    }
  }
  return target;
}

std::optional<SidebarTool> WindowChrome::current_tool() const {
  if (!shown_in_splitter(tool_sidebar_)) return std::nullopt;
  return tool_sidebar_->tool();
}

// Records the choice without touching the view; callers follow it with refresh_tool_panels(),
// which reads it back. An empty tool means closed. Local terminals share one setting, a stored
// host keeps its own, and a host without a record is remembered only as long as this object lives.
void WindowChrome::remember_sidebar_tool(const ToolTarget& target, std::optional<SidebarTool> tool) {
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    settings::update_settings(*sources_.settings, [&](settings::AppSettings& s) { s.local_sidebar_tool = tool; });
  } else if (target.kind == ToolTarget::Kind::Terminal) {
    if (sources_.hosts && sources_.hosts->find_host(target.host_id)) {
      auto id = tool ? std::optional(std::string(settings::sidebar_tool_name(*tool))) : std::nullopt;
      sources_.hosts->update([&](hosts::HostData& d) { hosts::set_host_sidebar_tool(d, target.host_id, id); });
    } else if (tool) {
      memory_tools_[target.host_id] = *tool;
    } else {
      memory_tools_.erase(target.host_id);
    }
  }
}

void WindowChrome::toggle_tool(SidebarTool tool) {
  const ToolTarget target = followed_target();
  if (target.kind == ToolTarget::Kind::None) return;
  const auto offered = sidebar_tools(target, settings::settings_snapshot(*sources_.settings)->sidebar_tools);
  if (std::find(offered.begin(), offered.end(), tool) == offered.end()) return;
  // With the sidebar closed there is no current tool, so any tool counts as turning on. Choosing
  // Snippets while Snippets shows gives false and forgets the choice, which closes the sidebar.
  const bool turning_on = current_tool() != tool;
  remember_sidebar_tool(target, turning_on ? std::optional(tool) : std::nullopt);
  if (turning_on && sources_.count_usage) sources_.count_usage(tool_info(tool).usage);
  refresh_tool_panels();
}

void WindowChrome::toggle_tool_sidebar() {
  const ToolTarget target = followed_target();
  if (target.kind == ToolTarget::Kind::None) return;
  const auto offered = sidebar_tools(target, settings::settings_snapshot(*sources_.settings)->sidebar_tools);
  if (offered.empty()) return;
  if (shown_in_splitter(tool_sidebar_)) {
    remember_sidebar_tool(target, std::nullopt);
  } else {
    // The sidebar still holds the last tool it showed, and reopens on it if this target offers it,
    // otherwise on the first offered one. front() relies on the empty check above.
    const bool kept = std::find(offered.begin(), offered.end(), tool_sidebar_->tool()) != offered.end();
    remember_sidebar_tool(target, kept ? tool_sidebar_->tool() : offered.front());
  }
  refresh_tool_panels();
}

// Brings the tool sidebar in line with the followed terminal and its remembered choice. It must
// run after either changes; it ends with a full refresh of the bars.
void WindowChrome::refresh_tool_panels() {
  const ToolTarget target = followed_target();
  const auto snapshot = settings::settings_snapshot(*sources_.settings);
  std::optional<SidebarTool> remembered;
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    remembered = snapshot->local_sidebar_tool;
  } else if (target.kind == ToolTarget::Kind::Terminal) {
    const hosts::Host* host = sources_.hosts ? sources_.hosts->find_host(target.host_id) : nullptr;
    if (host) {
      if (host->sidebar_tool) remembered = settings::sidebar_tool_from_name(*host->sidebar_tool);
    } else if (auto it = memory_tools_.find(target.host_id); it != memory_tools_.end()) {
      remembered = it->second;
    }
  }
  // Depends on the settings alone, not on the target: moving to a terminal that does not offer the
  // tool does not release its panel.
  if (!settings::sidebar_tool_shown(snapshot->sidebar_tools, SidebarTool::Kubernetes))
    release_tool_panel(*tool_sidebar_, SidebarTool::Kubernetes);
  const auto offered = sidebar_tools(target, snapshot->sidebar_tools);
  // A remembered tool that is not offered now closes the sidebar but stays remembered, so it
  // returns once it is offered again.
  const bool shown = remembered && std::find(offered.begin(), offered.end(), *remembered) != offered.end();
  const SidebarTool was = tool_sidebar_->tool();
  if (shown) tool_sidebar_->show_tool(*remembered);

  // Read after show_tool(), and the mode is set before the remembered width is looked up below,
  // because the assistant has a width of its own.
  const bool assistant = tool_sidebar_->tool() == SidebarTool::Assistant;
  const bool width_changes = assistant != widths_->assistant_mode();
  if (width_changes) widths_->set_assistant_mode(assistant);
  tool_sidebar_->follow_target(target, shown);

  // If the open state, the tool and the width mode all stay the same, the splitter is left alone,
  // so moving between terminals with the same tool keeps the width in view.
  const bool open = shown_in_splitter(tool_sidebar_);
  // Another tool starts from the remembered width: one that needed more gives it back.
  if (open != shown || (shown && (width_changes || tool_sidebar_->tool() != was))) {
    const bool had_focus = open && tool_sidebar_->holds_focus();
    const QList<int> before = splitter_->sizes();
    tool_sidebar_->setVisible(shown);
    set_splitter_sizes(before, before.value(0),
                       shown ? right_width_of(widths_->remembered(), widths_->assistant_mode()) : 0,
                       shown ? Opening::Right : Opening::None);
    if (had_focus) give_focus_back();
  }
  refresh();
}

void WindowChrome::refresh_tool_switch(bool compact) {
  const ToolTarget target = followed_target();
  std::vector<SidebarTool> offered;
  // Two filters apply: the target and settings decide which tools belong here, and the sidebar
  // then drops those with no panel to show. Without a target the list stays empty, which hides the
  // switch.
  if (target.kind != ToolTarget::Kind::None)
    for (SidebarTool tool : sidebar_tools(target, settings::settings_snapshot(*sources_.settings)->sidebar_tools))
      if (tool_sidebar_->offers(tool)) offered.push_back(tool);
  tool_switch_->show_tools(offered, current_tool(), compact);
}

void WindowChrome::refresh_later() {
  if (refresh_due_) return;
  // Several requests before the event loop runs again lead to one refresh. The flag is cleared
  // before refresh() so that a request made during it is queued, not lost. The owner as context
  // drops the call if it is destroyed first.
  refresh_due_ = true;
  QTimer::singleShot(0, owner_, [this] {
    refresh_due_ = false;
    refresh();
  });
}

void WindowChrome::refresh() {
  if (!title_bar_) return;
  const bool compact = sources_.context && sources_.context->compact_mode.get().value_or(false);
  TitleBarState title;
  title.page = current_sidebar_page();
  title.compact = compact;
  // Lightness runs from 0 to 255: a window of #1E1E1E has 30 and counts as dark.
  title.dark = owner_->palette().window().color().lightness() < 128;
  if (forward_count_) title.running_forwards = forward_count_();
  if (update_badge_) title.update = update_badge_();
  title_bar_->update_state(title);
  refresh_tool_switch(compact);

  const std::optional<app::TabRef> active_now = active();
  std::optional<WorkspaceStatus> front;
  if (active_now) {
    if (auto* view = sources_.tabs->view(*active_now)) {
      const auto& lifecycle = view->engine().lifecycle();
      const auto& size = view->terminal_size();
      std::optional<TerminalGridSize> grid;
      // A view out of sight or not yet measured reports no size, rather than a stale or zero grid.
      if (view->isVisible() && size.columns > 0 && size.rows > 0) grid = TerminalGridSize{size.columns, size.rows};
      if (active_now->kind == app::TabKind::RemoteTerminal) {
        status::Terminal t;
        t.size = grid;
        if (auto* panel = sources_.tabs->remote(active_now->id); panel && sources_.hosts)
          if (const hosts::Host* host = sources_.hosts->find_host(static_cast<hosts::Id>(panel->host().id)))
            t.host = *host;
        // For a remote terminal Exited, Failed and Closing all read as disconnected; a local one
        // keeps the five states apart below.
        t.connection = lifecycle.state == terminal::LifecycleState::Running    ? ConnectionState::Connected
                       : lifecycle.state == terminal::LifecycleState::Starting ? ConnectionState::Connecting
                                                                               : ConnectionState::Disconnected;
        front = t;
      } else {
        status::LocalTerminal l;
        l.size = grid;
        switch (lifecycle.state) {
          case terminal::LifecycleState::Starting: l.state = LocalTerminalState::Starting; break;
          case terminal::LifecycleState::Running: l.state = LocalTerminalState::Running; break;
          case terminal::LifecycleState::Exited: l.state = LocalTerminalState::Exited; break;
          case terminal::LifecycleState::Failed: l.state = LocalTerminalState::Failed; break;
          case terminal::LifecycleState::Closing: l.state = LocalTerminalState::Closing; break;
        }
        front = l;
      }
    }
  }
  if (!front && active_now && active_now->kind == app::TabKind::Editor && editor_status)
    front = editor_status(*active_now);
  if (!front && active_now && active_now->kind == app::TabKind::Sftp && explorer_status)
    front = explorer_status(*active_now);
  status_bar_->show_status(front, compact);

  // The start page covers the centre while no tab is there; coming into view, it asks
  // the feed for a refresh, which fetches only when one is due.
  const bool start_page_was_visible = dock_skin_->start_page_visible();
  dock_skin_->set_start_page_visible(dock_.panels().empty());
  // Compared with the state before the update, so the feed is asked when the page comes into view
  // and not on each refresh while it stays there.
  if (!start_page_was_visible && dock_skin_->start_page_visible()) promotions_->start();
  BroadcastSkinState skin;
  if (sources_.context) dock_skin_->set_tab_look(dock_tab_look(*sources_.context));
  const auto groups = dock_.groups();
  dock_skin_->set_centre_groups(groups);
  TabGroup* centre = nullptr;
  if (active_now)
    if (QWidget* panel = panel_of ? panel_of(*active_now) : nullptr) centre = dock_.group_of(panel);
  // The active tab's group comes first; if there is no active tab or its panel has no group, the
  // first group stands in. With no groups it stays null.
  if (!centre && !groups.empty()) centre = groups.front();
  skin.centre_group = centre;
  skin.target_count = sources_.broadcast->targets().size();
  skin.active = sources_.broadcast->active();
  dock_skin_->set_broadcast_state(skin);
  centre_pane_->follow_pages();
}

void WindowChrome::stop() {
  // Doubles as the stopped mark: refresh() returns at once when it is null, including one already
  // queued by refresh_later(). The widget itself is not deleted here.
  title_bar_ = nullptr;
}

}  // namespace korvane::workspace
