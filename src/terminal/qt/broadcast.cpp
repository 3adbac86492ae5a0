#include "terminal/qt/broadcast.h"

#include <QSizePolicy>
#include <QTextDocument>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/check.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::terminal {
namespace {

// Tab names can come from the remote side (a title the program set): never read as markup.
QString plain_tooltip(const QString& text) {
  return Qt::mightBeRichText(text) ? "<qt>" + text.toHtmlEscaped() + "</qt>" : text;
}

}  // namespace

shared::Checkbox* broadcast_checkbox(const BroadcastMark& mark, app::TabRef tab, const QString& name, QWidget* parent) {
  const std::string id =
      std::string(tab.kind == app::TabKind::LocalTerminal ? "broadcast-local-" : "broadcast-remote-") +
      std::to_string(tab.id);
  auto* box = new shared::Checkbox(id, {}, parent);
  // The box stands in the height the title's row has without it (it draws itself centred):
  // turning broadcast on must not make a tab strip taller and move the terminals under it.
  box->setSizePolicy(box->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  // Reached by Tab, not taken by a click: a click leaves the keys in the terminal.
  box->setFocusPolicy(Qt::TabFocus);
  box->setChecked(mark.included);
  box->setEnabled(mark.available);
  const std::string tab_name = name.toStdString();
  box->setToolTip(plain_tooltip(mark.available ? i18n::localize("workspace.broadcast.target", {{"name", tab_name}})
                                               : i18n::localize("workspace.broadcast.unavailable")));
  QPointer<QWidget> focus = mark.workspace_focus;
  box->on_toggle([focus, tab](bool checked) {
    ui::ActionValue action(app::make_action(app::ActionId::SetBroadcastTarget, app::BroadcastTarget{tab, checked}));
    if (focus)
      ui::dispatch_action(focus, action);
    else
      ui::dispatch_to_focus(action);
  });
  return box;
}

}  // namespace korvane::terminal
