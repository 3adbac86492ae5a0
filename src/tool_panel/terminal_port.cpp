#include "tool_panel/terminal_port.h"

#include "terminal/qt/terminal_view.h"

#include <QPointer>

namespace korvane::tool_panel {
namespace {

class ViewPort final : public TerminalPort {
 public:
  explicit ViewPort(terminal::TerminalView& view) : view_(&view) {}
  PendingReply run(std::string command) override {
    terminal::TerminalView* const view = view_.data();
    if (!view) return std::nullopt;
    return terminal::request_remote_exec(view->engine(), std::move(command));
  }
  std::uint64_t session() const override {
    terminal::TerminalView* const view = view_.data();
    return view ? view->engine().generation() : 0;
  }

 private:
  QPointer<terminal::TerminalView> view_;
};

}  // namespace

std::shared_ptr<TerminalPort> terminal_port(terminal::TerminalView& view) {
  return std::make_shared<ViewPort>(view);
}

}  // namespace korvane::tool_panel
