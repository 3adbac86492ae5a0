#pragma once

// The Docker tool: while it is on show with a terminal to follow it reads the host's
// Docker over that terminal's connection (once per refresh and each time the terminal
// connects, again every 2 s only while the terminal is not connected; the versions on a
// session's first reading and after a failure only), keeps each terminal's last reading,
// and lists its containers by compose project, its volumes, images and networks in four
// tabs.

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docker/details.h"
#include "docker/panel_items.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QLabel;

namespace korvane::shared {
class ListView;
class TabBar;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class RowList;
}

namespace korvane::docker {

class DockerListModel;
using tool_panel::PanelTarget;
using tool_panel::TabKey;

enum class DockerMessage : std::uint8_t {
  NotConnected,
  NotInstalled,
  UnsupportedHost,
  Unreachable,
  ReadFailed,
  TooLarge
};
struct DockerNote {
  DockerMessage kind = DockerMessage::NotConnected;
  std::string text;  // Unreachable and ReadFailed
  bool operator==(const DockerNote&) const = default;
};

struct DockerReading {
  std::optional<DockerNote> message;
  std::shared_ptr<const DockerInventory> inventory;  // the last good listing, kept through failures
  // The terminal session the inventory was read on, 0 once a refresh has failed since.
  std::uint64_t versions_session = 0;
};
// The versions a refresh on `session` takes from the last listing instead of asking the
// host: none on another session, or after a failure.
std::optional<DockerVersions> known_versions(const DockerReading& reading, std::uint64_t session);
// The command of a refresh that knows `known`, or asks for the versions.
std::string refresh_command(const std::optional<DockerVersions>& known);

// A listing's output parsed, off the UI thread; none for a reply cut at the transport's
// limit, which lost its later sections, so it is no listing. `known`: as refresh_command
// was given.
using ParsedDocker = tool_panel::ParsedReply<std::optional<DockerListing>>;
std::optional<DockerListing> read_docker_output(const terminal::ExecOutput& output,
                                                const std::optional<DockerVersions>& known = std::nullopt);
// Files one listing's parsed outcome, read on `session`: a good listing replaces the
// inventory, a failure keeps it.
void file_docker_listing(DockerReading& reading, ParsedDocker parsed, std::uint64_t session = 0);
QString message_text(const DockerNote& note);

class DockerPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  explicit DockerPanel(QWidget* parent = nullptr);

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override { set_docker_target(following.target, following.shown); }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override { refresh(); }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }
  // A reading that ended, with a failure or a listing, is of the connection before: the
  // host may have changed meanwhile.
  void connected(const app::TabRef& tab) override;

  void set_docker_target(std::optional<PanelTarget> target, bool shown);
  void refresh();
  void forget_terminal(const app::TabRef& tab);
  void select_tab(DockerTab tab);
  void toggle_project(const std::string& name);
  bool is_project_expanded(const ComposeProject& project) const;
  // A stop or restart of these containers is under way: their rows say so until it ends.
  void begin_pending(const std::vector<std::string>& ids, ContainerCommand command);
  void end_pending(const std::vector<std::string>& ids);

  // Of the reading on show.
  std::optional<DockerContainer> find_container(std::string_view id) const;
  std::optional<DockerObjectRow> find_object_row(DockerObjectKind kind, std::string_view id) const;
  const DockerReading* current_reading() const;
  DockerTab tab() const { return tab_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct DockerPanelWatch;  // the tests' wait for a reading to end (testing/)
  void retranslate();
  void read();
  void apply(const TabKey& key, std::uint64_t session, ParsedDocker parsed);
  void render();
  void render_list();
  bool click_at(const QPoint& pos);
  void open_menu(const QPoint& global, int row);

  std::optional<PanelTarget> target_;
  bool shown_ = false;
  bool loading_ = false;
  bool reset_list_ = false;
  DockerTab tab_ = DockerTab::Containers;
  tool_panel::TerminalStates<DockerReading> readings_;
  std::map<std::string, bool> expanded_projects_;
  std::map<std::string, ContainerCommand> pending_;
  std::vector<DockerListItem> items_;
  tool_panel::ReadLoop reads_{this};

  tool_panel::ListFrame frame_{};
  shared::TabBar* tabs_;
  tool_panel::RowList* list_box_;
  shared::ListView* rows_;
  DockerListModel* model_;
  QLabel* empty_;
};

}  // namespace korvane::docker
