// Links in the grid: the one under the pointer, and a click that opens it, after a question
// for a scheme that does not open without one.
#include "terminal/qt/terminal_view.h"

#include <QPointer>

#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "terminal/links.h"

namespace korvane::terminal {

std::optional<std::uint32_t> TerminalView::link_at(QPointF position) const {
  GridPoint gp = grid_point_at(position);
  if (!gp.inside) return std::nullopt;
  const RenderCell& cell = content_.at(gp.shown_row, std::uint32_t(gp.point.column));
  if (cell.link && *cell.link < content_.links.size()) return cell.link;
  return std::nullopt;
}

void TerminalView::handle_link_click(const std::string& url) {
  if (link_opens_without_asking(url)) {
    if (open_link) open_link(url);
    return;
  }
  QPointer<TerminalView> weak(this);
  if (confirm_link)
    confirm_link(url, [weak, url] {
      if (TerminalView* const view = weak.data(); view && view->open_link) view->open_link(url);
    });
}

void TerminalView::ask_before_link(const std::string& url, std::function<void()> open) {
  auto* dialog = new shared::Dialog("terminal-link-confirm", i18n::localize("terminal.link.confirm_title"), this);
  dialog->set_description(i18n::localize("terminal.link.confirm", {{"url", url}}));
  dialog->set_footer(shared::build_dialog_footer("terminal-link-open", i18n::localize("terminal.link.open")));
  dialog->on_confirm([open] {
    open();
    return true;
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace korvane::terminal
