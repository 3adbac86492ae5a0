/*
 * Builds the host editor and quick connect windows from one shared frame: a dialog, a scroll area
 * and a footer, into which the form and an optional test button are then put. The frame comes
 * first because the form is parented to the scroll area's viewport and the test button goes into
 * the existing footer. Confirming hands the form to the save or connect function, whose result
 * goes back to the dialog.
 */
#include "host/host_dialog.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "host/connection_check.h"
#include "host/host_save.h"
#include "host/quick_connect.h"
#include "i18n/i18n.h"
#include "shared/busy_focus.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/form_scroll.h"
#include "shared/kit_style.h"

namespace korvane::host {

namespace {

// The form scrolls inside the dialog once it is taller than the screen allows, and keeps the
// scroll bar's room beside it, so that Advanced moves no field sideways. The
// window exists before the form, so the form's widgets are styled once, in place.
QScrollArea* new_dialog(const char* title_key, const char* confirm_id, const char* confirm_key, QWidget* window,
                        shared::Dialog*& dialog) {
  dialog = new shared::Dialog("host-dialog", i18n::localize(title_key), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* area = new shared::FormScroll(dialog);
  area->setObjectName(QStringLiteral("host-form-scroll"));
  area->setMinimumHeight(shared::kit_style().px(24));
  dialog->set_content(area);
  dialog->set_footer(shared::build_dialog_footer(confirm_id, i18n::localize(confirm_key)));
  dialog->resize(shared::kit_style().px(38), shared::kit_style().px(44));
  return area;
}

void add_test_button(shared::Dialog* dialog, HostForm* form, std::shared_ptr<ssh_terminal::ConnectionTester> tester) {
  if (!tester) return;
  auto* test = new shared::Button("host-test-connection", i18n::localize("host.dialog.test_connection"),
                                  shared::ButtonVariant::Outline);
  // An auto-default button can become the one that Return presses in a dialog; without this,
  // Return in a field could start a test.
  test->setAutoDefault(false);
  static_cast<QHBoxLayout*>(dialog->footer()->layout())->insertWidget(0, test);
  auto focus = std::make_shared<shared::BusyFocus>();
  // The button is enabled before the focus is given back, as a disabled widget cannot take it.
  const auto ended = [test, focus] {
    test->setEnabled(true);
    focus->give_back();
  };
  test->on_click([form, test, tester, focus, ended] {
    focus->hold(test->window(), [test] { test->setEnabled(false); });
    // A test that does not start is ended here, or the button would stay disabled.
    if (!start_connection_test(*form, tester, ended)) ended();
  });
}

}  // namespace

shared::Dialog* open_host_dialog(const HostDialogContext& context, HostFormStart start, QWidget* window) {
  // Worked out before the start is moved into the form; an id the store does not hold gets the
  // new-host title and button.
  const bool edit = start.host && context.store->data().find_host(*start.host);
  shared::Dialog* dialog = nullptr;
  QScrollArea* area = edit ? new_dialog("host.dialog.title_edit", "commit", "common.save", window, dialog)
                           : new_dialog("host.dialog.title_new", "commit", "host.dialog.create", window, dialog);
  auto* form = new HostForm(context.store, std::move(start), area->viewport());
  area->setWidget(form);
  add_test_button(dialog, form, context.tester);
  dialog->on_confirm([form] { return save_host_form(*form); });
  dialog->open();
  if (!edit) form->name->setFocus(Qt::OtherFocusReason);
  return dialog;
}

shared::Dialog* open_temporary_connection_dialog(const HostDialogContext& context, HostFormStart start,
                                                 QWidget* window) {
  shared::Dialog* dialog = nullptr;
  QScrollArea* area = new_dialog("host.dialog.title_temporary", "commit", "host.dialog.connect", window, dialog);
  auto* form = new_quick_connect_form(context.store, std::move(start), area->viewport());
  area->setWidget(form);
  add_test_button(dialog, form, context.tester);
  // The callback is copied out of the context, which is only a reference here and may be gone by
  // the time the user confirms.
  dialog->on_confirm([form, open = context.open_terminal] { return connect_quick_connect_form(*form, open); });
  dialog->open();
  form->name->setFocus(Qt::OtherFocusReason);
  return dialog;
}

}  // namespace korvane::host
