#include "host/host_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "host/connection_check.h"
#include "host/host_save.h"
#include "host/quick_connect.h"
#include "i18n/i18n.h"
#include "shared/busy_focus.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"

namespace korvane::host {

namespace {

// Asks for the whole form at the width it is given: the toolkit's own hint stops at 24 lines
// of text, and the dialog then scrolled a form the screen had room for, the longer texts of
// some languages cut at its end. The scroll bar's room is kept beside the form while the bar
// is hidden, so that the fields keep their width when a longer form brings the bar in.
class FormScroll : public QScrollArea {
 public:
  explicit FormScroll(QWidget* parent) : QScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keep_bar_room(); });
    keep_bar_room();
  }
  bool hasHeightForWidth() const override { return widget() != nullptr; }
  int heightForWidth(int width) const override {
    const QWidget* form = widget();
    if (!form) return QScrollArea::heightForWidth(width);
    const int inner = width - 2 * frameWidth() - bar_room();
    const int tall = form->hasHeightForWidth() ? form->heightForWidth(inner) : form->sizeHint().height();
    return std::max({tall, form->minimumSizeHint().height(), minimumHeight()}) + 2 * frameWidth();
  }
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (widget()) hint.setHeight(heightForWidth(hint.width()));
    return hint;
  }

 protected:
  void changeEvent(QEvent* event) override {
    QScrollArea::changeEvent(event);
    // The bar's width follows the kit's style and size.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) keep_bar_room();
  }

 private:
  // The width the shown bar takes from the view, as the toolkit lays it out.
  int bar_room() const {
    int room = verticalScrollBar()->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
      room += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);
    return room;
  }
  void keep_bar_room() {
    const QScrollBar* bar = verticalScrollBar();
    const int right = bar->maximum() > bar->minimum() ? 0 : bar_room();
    if (viewportMargins().right() != right) setViewportMargins(0, 0, right, 0);
  }
};

// The form scrolls inside the dialog once it is taller than the screen allows. The
// window exists before the form, so the form's widgets are styled once, in place.
QScrollArea* new_dialog(const char* title_key, const char* confirm_id, const char* confirm_key, QWidget* window,
                        shared::Dialog*& dialog) {
  dialog = new shared::Dialog("host-dialog", i18n::localize(title_key), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Made inside the dialog, because a scroll area styles its scroll bars as it is made, and
  // moving it to another parent styles them again.
  auto* area = new FormScroll(dialog);
  area->setObjectName(QStringLiteral("host-form-scroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own for Tab: it scrolls to whichever field takes the focus. It does
  // so itself only for moves between its fields, not for Tab from the footer back to the
  // first field or Shift+Tab to the last.
  area->setFocusPolicy(Qt::NoFocus);
  QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now);
  });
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
  test->setAutoDefault(false);
  static_cast<QHBoxLayout*>(dialog->footer()->layout())->insertWidget(0, test);
  auto focus = std::make_shared<shared::BusyFocus>();
  const auto ended = [test, focus] {
    test->setEnabled(true);
    focus->give_back();
  };
  test->on_click([form, test, tester, focus, ended] {
    focus->hold(test->window(), [test] { test->setEnabled(false); });
    if (!start_connection_test(*form, tester, ended)) ended();
  });
}

}  // namespace

shared::Dialog* open_host_dialog(const HostDialogContext& context, HostFormStart start, QWidget* window) {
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
  dialog->on_confirm([form, open = context.open_terminal] { return connect_quick_connect_form(*form, open); });
  dialog->open();
  form->name->setFocus(Qt::OtherFocusReason);
  return dialog;
}

}  // namespace korvane::host
