#pragma once

// Test support: a small explorer of the test's own that records what reaches it.

#include <QWidget>
#include <utility>
#include <vector>

#include "workspace/tabs/explorer_panel.h"

namespace korvane::workspace {

class TestExplorer final : public ExplorerPanel {
 public:
  explicit TestExplorer(hosts::Id host, bool files_tool = false) : host_(host), files_tool_(files_tool) {
    list_ = new QWidget(this);
    list_->setFocusPolicy(Qt::StrongFocus);
  }
  hosts::Id host_id() const override { return host_; }
  QString tab_title() const override { return "files"; }
  QWidget* focus_target() override { return list_; }
  std::uint64_t connection_number() const override { return connection; }
  ExplorerConnection connection_state() const override { return state; }
  bool files_tool() const override { return files_tool_; }
  bool sync_browsing() const override { return syncing; }
  std::optional<FileTarget> action_target(app::PaneSide side, const std::optional<std::string>& path) const override {
    if (path) return FileTarget{side == app::PaneSide::Remote, *path};
    return current;
  }
  std::optional<PreviewTarget> preview_target(app::PaneSide side,
                                              const std::optional<std::string>& path) const override {
    auto file = action_target(side, path);
    if (!file) return std::nullopt;
    return PreviewTarget{*file, file->path.ends_with(".md") ? PreviewKind::Markdown : PreviewKind::Image};
  }
  void run_explorer_action(const app::ExplorerCommand& command) override { seen.push_back(command); }
  void close_find_window() override { find_window = false; }
  void answer_question(std::uint64_t request, ssh::PromptAnswer answer) override {
    answers.emplace_back(request, answer.kind);
  }
  void ask(std::uint64_t request) {
    on_tab_event(explorer_event::Question{connection, request,
                                          ssh::UnknownHostKey{"h.example", "ssh-ed25519", "SHA256:x", {}, 22}});
  }

  std::uint64_t connection = 7;
  ExplorerConnection state = ExplorerConnection::Connected;
  bool syncing = false;
  bool find_window = true;
  std::optional<FileTarget> current;
  std::vector<app::ExplorerCommand> seen;
  std::vector<std::pair<std::uint64_t, ssh::PromptAnswer::Kind>> answers;

 private:
  hosts::Id host_;
  bool files_tool_;
  QWidget* list_;
};

inline app::ExplorerCommand command(app::ExplorerCommandKind kind, std::optional<std::string> path = std::nullopt) {
  app::ExplorerCommand c;
  c.kind = kind;
  c.path = std::move(path);
  return c;
}

}  // namespace korvane::workspace
