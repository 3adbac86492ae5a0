/*
 * Opens a dialog that filters the store's hosts as the user types and hands the chosen host's id
 * to a callback. A single refill step serves text changes, store changes and the first fill. It
 * writes the matching ids into a shared vector, which the row texts and the choosing step then
 * index by row number. Focus is put in the search field, whose event filter turns arrow keys into
 * moves of the list's current row.
 */
#include "host/quick_connect_list.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "host/host_rows.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/empty_state.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::host {
namespace {

QString row_text(const hosts::Host& host) {
  const std::string name = host.name.empty() ? host.address : host.name;
  std::string detail = host.username.empty() ? host.address : host.username + "@" + host.address;
  return QString::fromStdString(name + "  ·  " + detail);
}

// Up and Down in the field move the list's choice, so the keys never leave the search.
class SearchKeys : public QObject {
 public:
  SearchKeys(shared::ListView* list, QObject* parent) : QObject(parent), list_(list) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Down && key != Qt::Key_Up) return QObject::eventFilter(watched, event);
    const int rows = list_->model()->rowCount();
    // With no rows the key is still swallowed, and the clamp below is not reached with an upper
    // bound of -1.
    if (rows == 0) return true;
    // No current row counts as -1, so Down goes to row 0 and Up, at -2, is clamped to row 0 too.
    // The ends do not wrap: with 3 rows, Down on row 2 stays on 2.
    const int now = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    const int next = std::clamp(now + (key == Qt::Key_Down ? 1 : -1), 0, rows - 1);
    list_->setCurrentIndex(list_->model()->index(next, 0));
    return true;
  }

 private:
  shared::ListView* list_;
};

}  // namespace

std::vector<hosts::Id> quick_connect_matches(const hosts::HostData& data, std::string_view search) {
  std::vector<hosts::Id> out;
  for (const auto& host : data.hosts)
    if (host_matches_search(host, search)) out.push_back(host.id);
  return out;
}

shared::Dialog* open_quick_connect_list(std::shared_ptr<HostStore> store, QWidget* parent,
                                        std::function<void(hosts::Id)> connect) {
  auto* dialog = new shared::Dialog("quick-connect-list", i18n::localize("host.quick_connect.title"), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  auto* search = new shared::TextInput("quick-connect-search", i18n::localize("host.quick_connect.search"), content);
  search->setClearButtonEnabled(true);
  column->addWidget(search);
  auto* pages = new QStackedWidget(content);
  auto* list = new shared::ListView("quick-connect-hosts", pages);
  list->set_bare(true);
  list->setUniformItemSizes(true);
  list->setFocusPolicy(Qt::NoFocus);
  auto* model = new shared::RowsModel({QString()}, 0, nullptr, list);
  list->setModel(model);
  pages->addWidget(list);
  auto* no_hosts = new shared::EmptyState("quick-connect-no-hosts", "icons/server.svg",
                                          i18n::localize("host.quick_connect.no_hosts"), {}, pages);
  auto* no_matches = new shared::EmptyState("quick-connect-no-matches", "icons/search.svg",
                                            i18n::localize("host.quick_connect.no_matches"), {}, pages);
  pages->addWidget(no_hosts);
  pages->addWidget(no_matches);
  column->addWidget(pages, 1);
  content->setMinimumSize(shared::kit_style().px(28), shared::kit_style().px(20));
  dialog->set_content(content);

  auto shown = std::make_shared<std::vector<hosts::Id>>();
  auto refill = [store, guard = QPointer<QWidget>(content), search, list, model, pages, no_hosts, no_matches, shown] {
    // The other captures are raw pointers into the content, so a store change that arrives once
    // the content is gone must stop here.
    if (!guard) return;
    const auto& data = store->data();
    *shown = quick_connect_matches(data, search->text().toStdString());
    model->set_rows(static_cast<int>(shown->size()), [store, shown](int row, int) {
      // The host is looked up by id when the text is asked for, so a host no longer in the store
      // gives an empty text instead of a stale pointer.
      const hosts::Host* host = store->data().find_host((*shown)[static_cast<std::size_t>(row)]);
      return host ? row_text(*host) : QString();
    });
    if (!shown->empty()) {
      pages->setCurrentWidget(list);
      // The top match becomes current after a refill, so Enter connects it without an arrow key
      // first.
      list->setCurrentIndex(model->index(0, 0));
    } else {
      pages->setCurrentWidget(data.hosts.empty() ? static_cast<QWidget*>(no_hosts) : no_matches);
    }
  };
  auto choose = [dialog, shown, connect](int row) {
    if (row < 0 || row >= static_cast<int>(shown->size())) return;
    // The id is copied out before the dialog is cancelled, so the callback needs nothing from the
    // list afterwards.
    const hosts::Id id = (*shown)[static_cast<std::size_t>(row)];
    dialog->cancel();
    connect(id);
  };
  search->on_change([refill](const QString&) { refill(); });
  search->on_submit([list, choose] { choose(list->currentIndex().isValid() ? list->currentIndex().row() : -1); });
  search->installEventFilter(new SearchKeys(list, search));
  list->on_activate(choose);
  // The list follows the store while it is open (a host deleted meanwhile leaves it).
  const auto subscription = store->observe(refill);
  // The captured shared pointer keeps the store alive until the dialog's end removes the observer.
  QObject::connect(dialog, &QObject::destroyed, [store, subscription] { store->unobserve(subscription); });
  refill();
  dialog->show();
  search->setFocus();
  return dialog;
}

}  // namespace korvane::host
