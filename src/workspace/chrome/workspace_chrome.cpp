// The chrome around the centre dock: the title bar, the left sidebar and the tool
// sidebar in one splitter with the dock, the status bar, the dock's start page and
// broadcast control; and the tool sidebar's following of the active terminal.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/workspace.h"

#include <QApplication>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action.h"
#include "hosts/data/store_ops.h"
#include "settings/app_values.h"
#include "settings/store.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/sidebar_widths.h"
#include "i18n/i18n.h"
#include "workspace/chrome/promotion_items.h"
#include "workspace/chrome/start_page.h"
#include "workspace/chrome/status_bar.h"
#include "workspace/chrome/title_bar.h"

namespace korvane::workspace {
namespace {

// These two casts carry the bare number across, so both enums must give each tool the same value;
// a tool added to or moved in one needs the same change in the other.
settings::SidebarTool settings_tool(SidebarTool tool) { return static_cast<settings::SidebarTool>(tool); }
SidebarTool workspace_tool(settings::SidebarTool tool) { return static_cast<SidebarTool>(tool); }

// Asks whether the widget itself was hidden, not whether it is on screen: isVisible would be false
// for an open sidebar as long as the window is not shown.
bool shown_in_splitter(QWidget* w) { return w && !w->isHidden(); }

}  // namespace

// Needs dock_ to exist already. The widgets are made before the callbacks that use them, and the
// first refresh comes last.
void Workspace::build_chrome(QLayout* layout) {
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  title_bar_ = new TitleBar(this);
  layout->addWidget(title_bar_);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  ui::set_element_id(splitter_, "workspace-splitter");
  // A drag stops at a dock's minimum width and cannot squeeze it to nothing, so a sidebar closes
  // only by being hidden.
  splitter_->setChildrenCollapsible(false);
  sidebar_ = new Sidebar(SidebarPage::Hosts, splitter_);
  sidebar_->setMinimumWidth(kLeftMinimum);
  tool_sidebar_ = new ToolSidebar(splitter_);
  tool_sidebar_->setMinimumWidth(kRightMinimum);
  // The order fixes the indexes used throughout: 0 is the left sidebar, 1 the dock, 2 the tool
  // sidebar.
  splitter_->addWidget(sidebar_);
  splitter_->addWidget(dock_);
  splitter_->addWidget(tool_sidebar_);
  splitter_->setStretchFactor(0, 0);
  // Only the centre stretches, so a resize of the window leaves the sidebars' widths alone as long
  // as the centre has room.
  splitter_->setStretchFactor(1, 1);
  splitter_->setStretchFactor(2, 0);
  // Starts closed; refresh_tool_panels opens it once a followed terminal has a remembered tool
  // that is offered.
  tool_sidebar_->hide();
  sidebar_->setVisible(!snapshot->sidebar_collapsed);
  layout->addWidget(splitter_);

  widths_ = new SidebarWidthKeeper(snapshot->sidebar_widths, this);
  // A hidden sidebar answers none, so that its splitter size of 0 is not taken for a width the
  // user chose.
  widths_->left_size = [this]() -> std::optional<double> {
    if (!shown_in_splitter(sidebar_)) return std::nullopt;
    return splitter_->sizes().value(0);
  };
  widths_->right_size = [this]() -> std::optional<double> {
    if (!shown_in_splitter(tool_sidebar_)) return std::nullopt;
    return splitter_->sizes().value(2);
  };
  widths_->save = [settings = parts_.settings](const settings::SidebarWidths& widths) {
    settings::update_settings(*settings, [&](settings::AppSettings& s) { s.sidebar_widths = widths; });
  };
  const int left = left_width_of(snapshot->sidebar_widths);
  const int right = right_width_of(snapshot->sidebar_widths, false);
  // The centre gets what the sidebars leave of the width, and at least 1 pixel when they leave
  // nothing.
  splitter_->setSizes({left, std::max(1, width() - left - right), right});
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { on_splitter_moved(); });

  status_bar_ = new StatusBar(this);
  layout->addWidget(status_bar_);

  auto* start_page = new StartPage;
  dock_skin_ = new DockSkin(dock_, start_page);
  // The notices feed: fetched when due while the start page is in view, drawn in the
  // interface language.
  promotions_ = new promotion::Promotions(this);
  // Runs when the feed's content changes; the locale is read at that moment, so the items follow
  // the language then in use.
  promotions_->on_changed = [this, start_page] {
    const auto items = start_page_promotions(promotions_->content(), i18n::current_locale());
    start_page->set_promotions(items.banners, items.links);
  };
  promotions_->set_source(snapshot->update.notices_feed, promotion::default_feed_fetcher());
  on_broadcast_changed = [this] { refresh_chrome(); };
  // refresh_chrome checks only for the title bar and then uses the status bar, the dock skin and
  // the notices feed, so it may run only after all of them are made.
  refresh_chrome();
}

void Workspace::on_splitter_moved() { widths_->docks_changed(); }

// Keeps the sum of the old sizes and lets the centre absorb the difference: from 240, 700, 300
// with the left closed, the result is 0, 940, 300. When the old sizes add up to nothing, the
// splitter's own width serves as the sum.
void Workspace::set_splitter_sizes(const QList<int>& before, int left, int right) {
  int total = 0;
  for (int size : before) total += size;
  if (total <= 0) total = splitter_->width();
  splitter_->setSizes({left, std::max(1, total - left - right), right});
}

// --- left sidebar ---

std::optional<SidebarPage> Workspace::current_sidebar_page() const {
  if (!shown_in_splitter(sidebar_)) return std::nullopt;
  return sidebar_->page();
}

void Workspace::show_sidebar_page(SidebarPage page) {
  // Opening goes through the toggle, so that the remembered width and the saved collapsed setting
  // follow as well.
  if (!shown_in_splitter(sidebar_)) toggle_left_sidebar();
  sidebar_->show_page(page);
  refresh_chrome();
}

void Workspace::toggle_left_sidebar() {
  const bool open = shown_in_splitter(sidebar_);
  // Read before the sidebar is hidden, because hiding a widget takes the focus away from it.
  const bool had_focus = open && sidebar_->holds_focus();
  // The sizes are taken before the visibility changes, as a hidden widget counts as 0 and its
  // share of the total would be lost.
  const QList<int> before = splitter_->sizes();
  sidebar_->setVisible(!open);
  // The remembered width comes back with the sidebar; the centre gives or takes the room.
  set_splitter_sizes(before, open ? 0 : left_width_of(widths_->remembered()), before.value(2));
  if (had_focus && active_)
    if (auto* view = terminal_view_of_tab(*active_)) view->setFocus();
  // `open` is the state before the toggle, so a sidebar that was open is collapsed now.
  const bool collapsed = open;
  if (settings::settings_snapshot(*parts_.settings)->sidebar_collapsed != collapsed)
    settings::update_settings(*parts_.settings, [&](settings::AppSettings& s) { s.sidebar_collapsed = collapsed; });
  // Told only once the new sizes are set, since the keeper reads the widths back from the splitter
  // through its callbacks.
  widths_->docks_changed();
  refresh_chrome();
}

void Workspace::toggle_sidebar_page(SidebarPage page) {
  // A closed sidebar has no current page, so the comparison fails and the page is opened.
  if (current_sidebar_page() == page)
    toggle_left_sidebar();
  else
    show_sidebar_page(page);
}

// --- tool sidebar ---

ToolTarget Workspace::followed_target() const {
  // Returned as it is when no terminal is followed or the tab's panel is not found; callers take
  // Kind::None as nothing to work on.
  ToolTarget target;
  const auto tab = followed_terminal_tab();
  if (!tab) return target;
  if (tab->kind == app::TabKind::LocalTerminal) {
    if (!local_terminal_panel(tab->id)) return target;
    target.kind = ToolTarget::Kind::LocalTerminal;
    target.tab_key = tab->id;
    return target;
  }
  auto* panel = terminal_panel(tab->id);
  if (!panel) return target;
  target.kind = ToolTarget::Kind::Terminal;
  target.tab_key = tab->id;
  // A borrowed pointer into the panel, good only as long as the panel lives.
  target.view = &panel->view();
  target.host_id = static_cast<hosts::Id>(panel->host().id);
  target.host_name = panel->host().name;
  target.os = panel->host().os;
  target.ssh = panel->host().protocol == shared::HostProtocol::Ssh;
  // The store adds what the panel's own host record is not asked for. A host the store does not
  // hold keeps the defaults of these two fields.
  if (parts_.hosts) {
    if (const hosts::Host* host = parts_.hosts->find_host(target.host_id)) {
      target.history_file = host->history_file;
      target.external = parts_.hosts->is_link_host(target.host_id);
    }
  }
  return target;
}

std::optional<SidebarTool> Workspace::current_tool() const {
  if (!shown_in_splitter(tool_sidebar_)) return std::nullopt;
  return tool_sidebar_->tool();
}

// Each kind of terminal has its own place for the tool: one setting shared by the local terminals,
// the host's record for a stored host, and memory_tools_ for a host the store does not hold. No
// tool clears the entry, which is how the sidebar is closed. Nothing is redrawn here; the callers
// follow with refresh_tool_panels.
void Workspace::remember_sidebar_tool(const ToolTarget& target, std::optional<SidebarTool> tool) {
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    settings::update_settings(*parts_.settings, [&](settings::AppSettings& s) {
      s.local_sidebar_tool = tool ? std::optional(settings_tool(*tool)) : std::nullopt;
    });
  } else if (target.kind == ToolTarget::Kind::Terminal) {
    if (parts_.hosts && parts_.hosts->find_host(target.host_id)) {
      auto id = tool ? std::optional(std::string(tool_info(*tool).id)) : std::nullopt;
      parts_.hosts->update([&](hosts::HostData& d) { hosts::set_host_sidebar_tool(d, target.host_id, id); });
    } else if (tool) {
      memory_tools_[target.host_id] = *tool;
    } else {
      memory_tools_.erase(target.host_id);
    }
  }
}

void Workspace::toggle_tool(SidebarTool tool) {
  const ToolTarget target = followed_target();
  if (target.kind == ToolTarget::Kind::None) return;
  const auto offered = sidebar_tools(target, settings::settings_snapshot(*parts_.settings)->sidebar_tools);
  // A tool that is not offered for this target is refused before anything is remembered or
  // counted.
  if (std::find(offered.begin(), offered.end(), tool) == offered.end()) return;
  // A closed sidebar has no current tool, so the same tool turns on when closed, off when in
  // front, and replaces another one that is shown.
  const bool turning_on = current_tool() != tool;
  // Must come before the refresh, which decides what to show from the remembered tool alone.
  remember_sidebar_tool(target, turning_on ? std::optional(tool) : std::nullopt);
  if (turning_on) usage_.feature(tool_info(tool).usage);
  refresh_tool_panels();
}

void Workspace::toggle_tool_sidebar() {
  const ToolTarget target = followed_target();
  if (target.kind == ToolTarget::Kind::None) return;
  const auto offered = sidebar_tools(target, settings::settings_snapshot(*parts_.settings)->sidebar_tools);
  if (offered.empty()) return;
  if (shown_in_splitter(tool_sidebar_)) {
    remember_sidebar_tool(target, std::nullopt);
  } else {
    // The sidebar keeps its last tool while hidden. Opening brings that one back if this target
    // offers it, and otherwise takes the first on offer.
    const bool kept = std::find(offered.begin(), offered.end(), tool_sidebar_->tool()) != offered.end();
    remember_sidebar_tool(target, kept ? tool_sidebar_->tool() : offered.front());
  }
  refresh_tool_panels();
}

// Derives the tool sidebar's state from the followed target and its remembered tool, so it can be
// called after any change to either.
void Workspace::refresh_tool_panels() {
  const ToolTarget target = followed_target();
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  std::optional<SidebarTool> remembered;
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    if (snapshot->local_sidebar_tool) remembered = workspace_tool(*snapshot->local_sidebar_tool);
  } else if (target.kind == ToolTarget::Kind::Terminal) {
    // Looks in the same places, in the same order, as remember_sidebar_tool writes to. A stored
    // host without a tool does not fall back to memory_tools_.
    const hosts::Host* host = parts_.hosts ? parts_.hosts->find_host(target.host_id) : nullptr;
    if (host) {
      if (host->sidebar_tool) remembered = tool_from_id(*host->sidebar_tool);
    } else if (auto it = memory_tools_.find(target.host_id); it != memory_tools_.end()) {
      remembered = it->second;
    }
  }
  const auto offered = sidebar_tools(target, snapshot->sidebar_tools);
  // A remembered tool that is not offered just keeps the sidebar closed; it stays remembered and
  // returns when it is offered again.
  const bool shown = remembered && std::find(offered.begin(), offered.end(), *remembered) != offered.end();
  if (shown) tool_sidebar_->show_tool(*remembered);

  // Asked after show_tool, so this is the tool now in front. When nothing is shown it is the last
  // one, and the width mode stays with it.
  const bool assistant = tool_sidebar_->tool() == SidebarTool::Assistant;
  const bool width_changes = assistant != widths_->assistant_mode();
  // The mode is set before right_width_of is asked below, which picks the width by it.
  if (width_changes) widths_->set_assistant_mode(assistant);
  tool_sidebar_->follow_target(target, shown);

  const bool open = shown_in_splitter(tool_sidebar_);
  // The sizes are set only when the sidebar opens, closes or changes its width mode while shown.
  // An ordinary refresh leaves the splitter where the user dragged it.
  if (open != shown || (shown && width_changes)) {
    // Focus and sizes are read before the visibility changes, for the same reasons as in
    // toggle_left_sidebar.
    const bool had_focus = open && tool_sidebar_->holds_focus();
    const QList<int> before = splitter_->sizes();
    tool_sidebar_->setVisible(shown);
    set_splitter_sizes(before, before.value(0),
                       shown ? right_width_of(widths_->remembered(), widths_->assistant_mode()) : 0);
    if (had_focus && active_)
      if (auto* view = terminal_view_of_tab(*active_)) view->setFocus();
  }
  refresh_chrome();
}

void Workspace::on_host_store_changed() {
  if (refresh_cli_server) refresh_cli_server();
  // The store may have gained, lost or changed the followed host, and with it the remembered tool.
  refresh_tool_panels();
  for (const auto& [key, panel] : terminals_) dock_->refresh_title(panel);
  // Runs again although refresh_tool_panels ends with it, so that the chrome is drawn after the
  // tab titles are updated.
  refresh_chrome();
}

// --- chrome ---

// The theme switch shows the theme it leads to, which a new palette changes. The palette
// changes while the application restyles every widget, and the chrome's redraw replaces
// widgets: it waits for the next pass.
void Workspace::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh_chrome_later();
}

// The status bar shows the front terminal's grid, which follows its view's size (the
// window, a sidebar, the font). The view takes the new size after this filter has seen
// the event, so the bar looks on the next pass.
bool Workspace::eventFilter(QObject* watched, QEvent* event) {
  // Only notes the event and passes it on; the watched widget still handles its own resize.
  if (event->type() == QEvent::Resize) refresh_chrome_later();
  return QWidget::eventFilter(watched, event);
}

void Workspace::refresh_chrome_later() {
  if (chrome_refresh_due_) return;
  chrome_refresh_due_ = true;
  // With `this` as the context, a pass still waiting is dropped when the workspace is destroyed.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the redraw, so that a request made during it gets a pass of its own and is
    // not lost.
    chrome_refresh_due_ = false;
    refresh_chrome();
  });
}

void Workspace::refresh_chrome() {
  // Events can ask for a redraw before build_chrome has made anything; then there is nothing to
  // do.
  if (!title_bar_) return;
  const bool compact = parts_.context && parts_.context->compact_mode.get().value_or(false);
  TitleBarState title;
  title.page = current_sidebar_page();
  title.compact = compact;
  // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
  title.dark = palette().window().color().lightness() < 128;
  title_bar_->update_state(title);

  std::optional<WorkspaceStatus> front;
  if (active_) {
    if (auto* view = terminal_view_of_tab(*active_)) {
      const auto& lifecycle = view->engine().lifecycle();
      const auto& size = view->terminal_size();
      std::optional<TerminalGridSize> grid;
      // The grid is given only for a visible view with at least one column and one row; otherwise
      // the status has no size.
      if (view->isVisible() && size.columns > 0 && size.rows > 0) grid = TerminalGridSize{size.columns, size.rows};
      if (active_->kind == app::TabKind::RemoteTerminal) {
        status::Terminal t;
        t.size = grid;
        // The host is copied from the store at each redraw, so an edit shows up the next time. A
        // host the store does not hold leaves the field at its default.
        if (auto* panel = terminal_panel(active_->id); panel && parts_.hosts)
          if (const hosts::Host* host = parts_.hosts->find_host(static_cast<hosts::Id>(panel->host().id)))
            t.host = *host;
        // Every state but Running and Starting, so also Exited, Failed and Closing, reads as
        // disconnected.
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
  // `front` is empty when no tab is active or the active one has no terminal view.
  status_bar_->show_status(front, compact);

  // The start page covers the centre while no tab is there; coming into view, it asks
  // the feed for a refresh, which fetches only when one is due.
  const bool start_page_was_visible = dock_skin_->start_page_visible();
  dock_skin_->set_start_page_visible(dock_->panels().empty());
  if (!start_page_was_visible && dock_skin_->start_page_visible()) promotions_->start();
  BroadcastSkinState skin;
  const auto groups = dock_->groups();
  dock_skin_->set_centre_groups(groups);
  // The broadcast control goes to the group that holds the active tab's panel, or else to the
  // first group; with no groups it stays null.
  TabGroup* centre = nullptr;
  if (active_)
    if (QWidget* panel = panel_of(*active_)) centre = dock_->group_of(panel);
  if (!centre && !groups.empty()) centre = groups.front();
  skin.centre_group = centre;
  skin.target_count = broadcast_targets_.size();
  skin.active = broadcast_active_;
  dock_skin_->set_broadcast_state(skin);
}

}  // namespace korvane::workspace
