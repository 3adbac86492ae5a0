/*
 * Gives a button and a menu entry one shared way to copy: both end in dispatch_copy, which queues
 * the request on `focus`. Each holds that widget through a QPointer, because the button or menu
 * may outlive it.
 */
#include "kubernetes/copy_menu.h"

#include <QPointer>
#include <QTimer>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::kubernetes {
namespace {

// Later: a copy never changes the view inside the event that asked for it.
void dispatch_copy(QWidget* focus, std::string text) {
  QPointer<QWidget> from(focus);
  // With `focus` as its context, the timer is dropped if the widget is destroyed before it fires.
  QTimer::singleShot(0, focus, [from, text = std::move(text)] {
    if (!from) return;
    ui::dispatch_action(
        from, app::action_value(app::ActionId::KubernetesAction,
                                app::KubernetesCommand{app::KubernetesCommandKind::CopyText, {text}, std::nullopt}));
  });
}

}  // namespace

CopyTextButton::CopyTextButton(std::string_view element_id, std::string text, QWidget* focus, QWidget* parent)
    : shared::Button(element_id, QString(), shared::ButtonVariant::Ghost, parent), text_(std::move(text)) {
  set_size(shared::ButtonSize::Small);
  set_icon("icons/copy.svg");
  setToolTip(i18n::localize("history.menu.copy"));
  setAccessibleName(i18n::localize("history.menu.copy"));
  QPointer<QWidget> from(focus);
  on_click([this, from] {
    // Reads text_ at the click, so a later set_text takes effect; the menu entry keeps the text it
    // was given.
    if (from) dispatch_copy(from, text_);
  });
}

void CopyTextButton::set_caption(const QString& caption) {
  set_label(caption);
  setAccessibleName(caption);
}

CopyTextButton* copy_text_menu(std::string_view element_id, std::string text, QWidget* focus) {
  // The button has no parent yet, so the caller must give it one or delete it.
  return new CopyTextButton(element_id, std::move(text), focus);
}

void copy_text_context_menu(shared::Menu& menu, std::string text, QWidget* focus) {
  QPointer<QWidget> from(focus);
  menu.add_item("copy-text", i18n::localize("history.menu.copy"), [from, text = std::move(text)] {
    if (from) dispatch_copy(from, text);
  });
}

}  // namespace korvane::kubernetes
