#pragma once

// The workspace's side of one explorer: the explorer widget under the workspace's
// interface, the secrets typed for its connection (another SFTP tab of the same host
// logs in with them) and its dock tab's header and menu.

#include <memory>

#include "explorer/qt/explorer_panel.h"
#include "workspace/tabs/explorer_panel.h"

namespace korvane::ssh {
class TypedSecretCache;
}
namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class LatencyLabel;
class Menu;
}  // namespace korvane::shared

namespace korvane::workspace {

class ExplorerTab final : public ExplorerPanel {
 public:
  // `store` (for the tab menu's host entries) outlives the tab.
  ExplorerTab(explorer::qt::ExplorerSetup setup, std::shared_ptr<ssh::TypedSecretCache> typed,
              const host::HostStore* store, QWidget* parent = nullptr);

  explorer::qt::ExplorerPanel& view() const { return *view_; }
  const std::shared_ptr<ssh::TypedSecretCache>& typed() const { return typed_; }

  hosts::Id host_id() const override;
  QString tab_title() const override;
  QWidget* focus_target() override;
  std::uint64_t connection_number() const override;
  ExplorerConnection connection_state() const override;
  bool files_tool() const override;
  bool sync_browsing() const override;
  std::optional<QString> status_problem() const override;
  std::optional<FileTarget> action_target(app::PaneSide side, const std::optional<std::string>& path) const override;
  std::optional<PreviewTarget> preview_target(app::PaneSide side,
                                              const std::optional<std::string>& path) const override;
  void run_explorer_action(const app::ExplorerCommand& command) override;
  void close_find_window() override { view_->close_find_window(); }
  void answer_question(std::uint64_t request, ssh::PromptAnswer answer) override;
  QWidget* build_tab_title(QWidget* parent) override;
  // The header's buttons, rebuilt with the header: "open-sftp" for a Files tool of a
  // remote terminal (an SFTP tab is one already) and "reconnect-sftp" for every remote
  // explorer; none for local files.
  QWidget* build_header_buttons(QWidget* parent);
  void shut_down() override;
  bool ask_before_close(const std::optional<std::string>& detail, std::function<void()> after_stop) override;
  bool has_unfinished_transfers() const override;

 private:
  void fill_menu(shared::Menu& menu) const;
  // Beside the title while connected, once a round trip has been measured.
  shared::LatencyLabel* build_latency(QWidget* parent) const;

  explorer::qt::ExplorerPanel* view_;
  std::shared_ptr<ssh::TypedSecretCache> typed_;
  const host::HostStore* store_;
};

}  // namespace korvane::workspace
