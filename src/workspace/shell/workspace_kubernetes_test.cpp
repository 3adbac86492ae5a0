// The Kubernetes tool in the real window of a remote terminal, clicked as the user does:
// its list, its row menus, the copies, the changes made from the details and their
// relationships, each control's action travelling the program's own way to the workspace.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/kubernetes_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include "app/actions/action.h"
#include "i18n/catalog_data.h"
#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/object.h"
#include "kubernetes/panel.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/resource_rows.h"
#include "kubernetes/testing/details_state.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/select.h"
#include "shared/testing/widget_testing.h"
#include "ui/element_id.h"
#include "shared/testing/notices.h"
#include "kubernetes/testing/panel_watch.h"
#include "kubernetes/testing/mutation_flow_watch.h"
#include "kubernetes/testing/relation_view_watch.h"

namespace korvane::workspace {
namespace {
using namespace tool_testing;
using kubernetes::DetailsTab;
using kubernetes::KubernetesDetails;
using kubernetes::KubernetesPanel;
using kubernetes::ResourceKind;
using kubernetes::testing::state_of;
using Json = testsupport::KubeApiServer::Json;
using Kind = app::KubernetesCommandKind;

QStringList names_of(KubernetesPanel& panel) {
  QStringList out;
  for (const auto& row : *kubernetes::testing::resources(panel))
    out << QString::fromStdString(row.namespace_ + "/" + row.name);
  return out;
}

bool settled(KubernetesPanel& panel) {
  return wait_for([&] { return !kubernetes::testing::loading(panel); });
}

// The English catalog's texts that Japanese words otherwise, as shown (no placeholders).
QSet<QString> english_only_texts() {
  QSet<QString> out;
  for (const auto& entry : i18n::builtin_entries(i18n::Locale::En)) {
    if (entry.text.find("%{") != std::string_view::npos) continue;
    const auto ja = i18n::translate("ja", entry.key);
    if (ja && *ja != entry.text) out.insert(QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size())));
  }
  return out;
}

// Every text a user reads or hears on the widgets shown under `root` that is still one of
// `english`: "element-id: text" (the nearest id up the tree).
QStringList english_left(QWidget* root, const QSet<QString>& english) {
  QStringList left;
  const auto id_of = [](QWidget* w) {
    for (; w; w = w->parentWidget())
      if (!w->objectName().isEmpty()) return w->objectName();
    return QString();
  };
  const auto check = [&](QWidget* w, QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (english.contains(text.trimmed())) left << id_of(w) + ": " + text;
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    check(w, w->toolTip());
    check(w, w->accessibleName());
    if (auto* label = qobject_cast<QLabel*>(w)) check(w, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) check(w, button->text());
    if (auto* line = qobject_cast<QLineEdit*>(w)) check(w, line->placeholderText());
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) check(w, tabs->tabText(i));
  }
  left.removeDuplicates();
  return left;
}

TEST_F(KubernetesTool, ListsContextsNamespacesAndKindsAndSearches) {
  api_.add_copies(api_.dry_run({"run", "web", "--image=nginx", "--labels=app=web"}), "default", 3);
  api_.add_copies(api_.dry_run({"run", "db", "--image=postgres"}), "data", 2);
  api_.add(api_.dry_run({"create", "namespace", "data"}));
  api_.add(api_.dry_run({"create", "namespace", "default"}));
  api_.add(api_.dry_run({"create", "deployment", "api", "--image=nginx", "-n", "data"}));
  KubernetesPanel* found = open_panel();
  ASSERT_NE(found, nullptr);
  KubernetesPanel& panel = *found;
  ASSERT_TRUE(settled(panel));
  ASSERT_FALSE(kubernetes::testing::error(panel)) << *kubernetes::testing::error(panel);
  EXPECT_EQ(kubernetes::testing::context(panel), "it's");
  EXPECT_EQ(kubernetes::testing::contexts(panel), (std::vector<std::string>{"it's", "本番"}));
  EXPECT_EQ(kubernetes::testing::namespaces(panel), (std::vector<std::string>{"data", "default"}));
  EXPECT_EQ(names_of(panel),
            (QStringList{"data/db-0", "data/db-1", "default/web-0", "default/web-1", "default/web-2"}));
  EXPECT_EQ(ui::find_element<QLabel>(&panel, "k8s-count")->text(), "Resources: 5 · Namespaces: 2");

  auto* search = ui::find_element<QLineEdit>(&panel, "k8s-search");
  search->setText("  APP=W");
  auto* list = ui::find_element<QAbstractItemView>(&panel, "k8s-resources");
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(ui::find_element<QLabel>(&panel, "k8s-count")->text(), "Resources: 3 · Namespaces: 2");
  search->clear();

  // Each part of a painted row answers the pointer with its own tooltip.
  const QRect cell = list->visualRect(list->model()->index(0, 0));
  const auto tip_at = [&](QPoint at) {
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w)->text();
    return QString();
  };
  const kubernetes::ResourceRow& first = kubernetes::testing::resources(panel)->front();
  const QRect more = kubernetes::more_button_rect(cell);
  struct Tip {
    QPoint at;
    QString text;
  };
  for (const Tip& t :
       {Tip{more.center(), "Resource actions"},
        Tip{QPoint(cell.left() + 40, cell.top() + cell.height() / 3), QString::fromStdString(first.name)},
        Tip{QPoint(more.left() - 40, cell.top() + cell.height() / 3),
            QString::fromStdString(first.status ? first.status->text : "\u2014")},
        Tip{QPoint(cell.left() + 40, cell.bottom() - cell.height() / 4),
            QString::fromStdString(first.namespace_ + " · " + first.summary)},
        Tip{QPoint(cell.left() + 10, cell.center().y()), "View details…"}})
    EXPECT_EQ(tip_at(t.at), t.text) << t.at.x() << "," << t.at.y();

  // The kind select, as the user confirms a choice: one update later the list is Deployments.
  auto* kinds = ui::find_element<shared::Select>(&panel, "k8s-kind");
  ASSERT_EQ(kinds->count(), 19);
  kinds->setFocus();
  QTest::keyClick(kinds, Qt::Key_Down);
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::kind(panel) == ResourceKind::Deployment; }, 5000));
  ASSERT_TRUE(settled(panel));
  EXPECT_EQ(names_of(panel), (QStringList{"data/api"}));

  // Nodes hides the type and namespace rows; back to Resources restores the kind.
  api_.clear_requests();
  ui::find_element<QTabBar>(&panel, "k8s-sections")->setCurrentIndex(1);
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::kind(panel) == ResourceKind::Node; }, 5000));
  ASSERT_TRUE(settled(panel));
  EXPECT_FALSE(ui::find_element(&panel, "k8s-kind")->isVisible());
  EXPECT_EQ(api_.requests_to("GET /api/v1/nodes?").size(), 1U);
  ui::find_element<QTabBar>(&panel, "k8s-sections")->setCurrentIndex(0);
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::kind(panel) == ResourceKind::Deployment; }, 5000));
  ASSERT_TRUE(settled(panel));

  // A namespace: no contexts read again, the deployments of that namespace only.
  api_.clear_requests();
  panel.handle_kubernetes_action({Kind::SelectNamespace, {"data"}});
  ASSERT_TRUE(settled(panel));
  EXPECT_EQ(kubernetes::testing::chosen_namespace(panel), "data");
  EXPECT_EQ(api_.requests_to("GET /apis/apps/v1/namespaces/data/deployments?").size(), 1U);
  EXPECT_TRUE(api_.requests_to("GET /api/v1/namespaces?").empty());

  // Enter on a row opens its details.
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return panel.details() != nullptr; }, 5000));
  EXPECT_EQ(state_of(shared::testing::alive(panel.details())).resource().name, "api");
  ASSERT_TRUE(wait_for([&] { return !state_of(shared::testing::alive(panel.details())).loading(); }));
  EXPECT_EQ(state_of(shared::testing::alive(panel.details())).status()->text, "0/1");
  panel.handle_kubernetes_action({Kind::SelectDetailsTab, {}, int(DetailsTab::Yaml)});
  EXPECT_EQ(state_of(shared::testing::alive(panel.details())).active_tab(), DetailsTab::Yaml);
  panel.handle_kubernetes_action({Kind::CloseDetails});
  EXPECT_EQ(panel.details(), nullptr);
}

QMenu* shown_menu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == "k8s-resource-menu" && m->isVisible()) return m;
  return nullptr;
}

QStringList entries_of(QMenu& menu) {
  QStringList out;
  for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
  return out;
}

// A switch to Japanese in the settings reaches every view on show at its next render, the
// tool strip and the panel's labels among them; the host's name, the user's own, stays.
TEST_F(KubernetesTool, ALiveSwitchOfLanguageReachesEveryViewOnShow) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "default"}));
  KubernetesPanel* panel = open_panel(ResourceKind::Pod, true);
  ASSERT_NE(panel, nullptr);
  Workspace* w = built_->workspace;
  const QSet<QString> english = english_only_texts();
  ASSERT_TRUE(english.contains("Snippets"));
  EXPECT_TRUE(english_left(&built_->window, english).contains("tool-snippets: Snippets"))
      << english_left(&built_->window, english).join("\n").toStdString();
  const auto text = [](const QString& shown) { return shown.toStdString(); };
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.language = settings::UiLanguage::Ja; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  QApplication::processEvents();
  ASSERT_EQ(i18n::current_locale(), "ja");
  const QStringList left = english_left(&built_->window, english);
  EXPECT_TRUE(left.isEmpty()) << "left in English:\n" << text(left.join("\n"));
  EXPECT_EQ(text(ui::find_element<QAbstractButton>(&built_->window, "tool-snippets")->text()),
            text(i18n::localize("tools.kind.snippets")));
  QStringList labels;
  for (auto* label : panel->findChildren<QLabel*>())
    if (label->isVisible() && label->buddy()) labels << label->text();
  EXPECT_EQ(text(labels.join("|")), text(i18n::localize("k8s.context") + "|" + i18n::localize("k8s.namespace") + "|" +
                                         i18n::localize("k8s.kind")));
  EXPECT_EQ(text(w->terminal_panel(1)->tab_name()), "cluster");
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.language = settings::UiLanguage::En; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(text(ui::find_element<QAbstractButton>(&built_->window, "tool-snippets")->text()), "Snippets");
}

TEST_F(KubernetesTool, EachRowHasAMenuButtonBesideItsMainButton) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "shop"}));
  api_.add(api_.dry_run({"create", "secret", "generic", "db", "--from-literal=a=b", "-n", "shop"}));
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  auto* list = ui::find_element<QAbstractItemView>(panel, "k8s-resources");
  struct Case {
    ResourceKind kind;
    const char* id;
    QStringList entries;
  };
  const Case cases[] = {
      {ResourceKind::Pod, "k8s-resource:pods:shop/web", {"Edit YAML", "Restart", "—", "Delete", "—", "Copy name"}},
      {ResourceKind::Secret, "k8s-resource:secrets:shop/db", {"Delete", "—", "Copy name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    select_kind(*panel, c.kind);
    ASSERT_TRUE(settled(*panel));
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(row.data(kubernetes::ButtonIdsRole).toStringList(),
              (QStringList{QString(c.id) + ":open", QString(c.id) + ":more"}));
    const QRect more = kubernetes::more_button_rect(list->visualRect(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, more.center());
    ASSERT_TRUE(wait_for([] { return shown_menu() != nullptr; }, 5000));
    EXPECT_EQ(entries_of(*shown_menu()), c.entries);
    EXPECT_EQ(panel->details(), nullptr) << "the menu button opens no details";
    shown_menu()->close();
  }
  // The main button, left of the menu button, opens the details.
  KubernetesDetails* details = open_row(*panel, "db");
  ASSERT_NE(details, nullptr);
  panel->handle_kubernetes_action({Kind::CloseDetails});
  EXPECT_EQ(panel->details(), nullptr);
}

// The window's newest notice as the user reads it: empty while no other window of the program
// leaves it to be seen whole (drawn under the details' dialog, say).
QString last_toast(QWidget* window) {
  const auto toasts = shared::notification_area(window)->toasts();
  return toasts.empty() || !shared::testing::readable(toasts.back()) ? QString()
                                                                     : toasts.back()->notification().message;
}

// The window the newest notice of `window` is drawn in.
QWidget* drawn_in(QWidget* window) {
  const auto toasts = shared::notification_area(window)->toasts();
  return toasts.empty() ? nullptr : toasts.back()->window();
}

// The details' dialog keeps its tabs, fields and buttons where they are and as large as they
// are while a notice of its window comes and goes, again and again, also once the window is
// short and stands on the screen's bottom edge: a click on a tab lands on it also while
// "Copied" shows.
TEST_F(KubernetesTool, NoticesMoveSqueezeAndCoverNothingInTheDetails) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx:1.25", "-n", "prod"}));
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  QPointer<KubernetesDetails> details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  ASSERT_TRUE(wait_for([&] { return !state_of(shared::testing::alive(details)).loading(); }));
  EXPECT_EQ(shared::testing::notice_faults(panel->window(), details->window()), std::vector<std::string>{});
  shared::testing::make_short(panel->window());
  EXPECT_EQ(shared::testing::notice_faults(panel->window(), details->window()), std::vector<std::string>{})
      << "over a short window at the screen's bottom edge";
}

// The Details tab's boxes, and every copy of the details reaching the clipboard the
// workspace's way, with its word: a text as "Copied", a kubectl line as "Command copied".
TEST_F(KubernetesTool, OverviewRowsAreDividedAndEveryCopyReachesTheClipboard) {
  auto pod = api_.dry_run({"run", "web", "--image=nginx:1.25", "-n", "prod"});
  pod["spec"]["containers"].push_back({{"name", "side"}, {"image", "busybox:1.36"}});
  api_.add(pod);
  api_.set_pod_log("prod", "web", "2024-05-01T10:00:00Z GET /health 200\n2024-05-01T10:00:01Z POST /login 500\n");
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  QPointer<KubernetesDetails> details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  QWidget* window = panel->window();
  QClipboard* clipboard = QApplication::clipboard();
  const auto copied = [&](const QString& text, const char* word) {
    return wait_for(
        [&] {
          return clipboard->text() == text && last_toast(window) == word && drawn_in(window) == details->window();
        },
        5000);
  };

  const auto boxes = shared::testing::alive(details).findChildren<QFrame*>("k8s-overview-box");
  ASSERT_EQ(boxes.size(), 2);
  for (QFrame* box : boxes) {
    // Row, line, row, line, ..., row: no line above the first nor below the last.
    QLayout* column = box->layout();
    ASSERT_GE(column->count(), 1);
    for (int i = 0; i < column->count(); ++i) {
      QWidget* item = column->itemAt(i)->widget();
      const bool line = item->property("kitBlock").toString() == "separator";
      EXPECT_EQ(line, i % 2 == 1) << i;
      if (line) {
        EXPECT_EQ(item->height(), 1);
      }
    }
    EXPECT_EQ(column->count() % 2, 1);
  }

  // A row's context menu.
  clipboard->clear();
  auto* images = ui::find_element(details, "k8s-overview:k8s.images");
  ASSERT_NE(images, nullptr);
  Q_EMIT images->customContextMenuRequested(QPoint(4, 4));
  shared::Menu* menu = nullptr;
  ASSERT_TRUE(wait_for(
      [&] { return (menu = images->findChild<shared::Menu*>("context-menu-k8s-overview:k8s.images")) != nullptr; },
      2000));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Copy");
  menu->actions()[0]->trigger();
  EXPECT_TRUE(copied("web: nginx:1.25\nside: busybox:1.36", "Copied")) << clipboard->text().toStdString();
  menu->close();

  // The summary.
  shared::testing::dismiss_all_notifications(window);
  click(shown(details, "k8s-copy-overview"));
  EXPECT_TRUE(wait_for([&] { return last_toast(window) == "Copied"; }, 5000));
  EXPECT_EQ(drawn_in(window), details->window());
  EXPECT_TRUE(clipboard->text().contains("Containers and images: web: nginx:1.25\nside: busybox:1.36"))
      << clipboard->text().toStdString();

  // A kubectl line of the Commands tab.
  click_tab(*details, "Commands");
  ASSERT_TRUE(
      wait_for([&] { return state_of(shared::testing::alive(details)).active_tab() == DetailsTab::Commands; }, 5000));
  click(shown(details, "k8s-copy:k8s.command.describe"));
  EXPECT_TRUE(copied(R"(kubectl --context='it'\''s' describe pods 'web' --namespace='prod')", "Command copied"))
      << clipboard->text().toStdString();

  // The logs' copy takes the lines the search leaves, once the click is done.
  click_tab(*details, "Logs");
  ASSERT_TRUE(wait_for([&] {
    return state_of(shared::testing::alive(details)).log_total_lines() == 2 &&
           !state_of(shared::testing::alive(details)).log_reading();
  }));
  auto* search = ui::find_element<QLineEdit>(details, "k8s-log-search");
  search->setFocus();
  QTest::keyClicks(search, "login");
  QWidget* copy_logs = shown(details, "k8s-copy-logs");
  ASSERT_NE(copy_logs, nullptr);
  EXPECT_EQ(copy_logs->accessibleName(), "Copy search results");
  ASSERT_TRUE(
      wait_for([&] { return state_of(shared::testing::alive(details)).log_matches().lines.size() == 1; }, 5000));
  clipboard->clear();
  click(copy_logs);
  EXPECT_TRUE(clipboard->text().isEmpty()) << "not inside the click";
  ASSERT_TRUE(wait_for([&] { return !clipboard->text().isEmpty(); }, 5000));
  EXPECT_TRUE(clipboard->text().contains("POST /login 500")) << clipboard->text().toStdString();
  EXPECT_FALSE(clipboard->text().contains("/health")) << clipboard->text().toStdString();
}

// At the window's default size the log search shows its whole placeholder, in both languages.
TEST_F(KubernetesTool, TheLogSearchShowsItsWholePlaceholder) {
  api_.add(api_.dry_run({"run", "web", "--image=nginx", "-n", "prod"}));
  KubernetesPanel* panel = open_panel();
  ASSERT_NE(panel, nullptr);
  QPointer<KubernetesDetails> details = open_row(*panel, "web");
  ASSERT_NE(details, nullptr);
  click_tab(*details, "Logs");
  auto* search = ui::find_element<QLineEdit>(details, "k8s-log-search");
  ASSERT_NE(search, nullptr);
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(details, &change);
    QApplication::processEvents();
    ASSERT_TRUE(wait_for(
        [&] { return search->isVisible() && search->placeholderText() == i18n::localize("k8s.log_search"); }, 5000));
    // The text's room: the frame, the line's own margin of 2 px each side and the text margins off.
    const QMargins margins = search->textMargins();
    const int room = search->contentsRect().width() - 4 - margins.left() - margins.right();
    EXPECT_LE(search->fontMetrics().horizontalAdvance(search->placeholderText()), room)
        << "field " << search->width() << " px in a dialog of " << search->window()->width();
    shoot((std::string("k8s-log-search-") + locale).c_str());
    // Every control of its row stays inside the dialog.
    QWidget* const dialog = details.data();
    ASSERT_NE(dialog, nullptr);
    for (const char* id : {"k8s-log-regex", "k8s-log-live", "k8s-follow", "k8s-copy-logs"}) {
      QWidget* control = ui::find_element(dialog, id);
      ASSERT_NE(control, nullptr) << id;
      const QRect box(control->mapTo(dialog, QPoint(0, 0)), control->size());
      EXPECT_TRUE(dialog->rect().contains(box)) << id;
      EXPECT_GE(control->width(), control->minimumSizeHint().width()) << id;
    }
  }
  i18n::set_locale("en");
}

// What `kubectl apply` left: the base of its next three-way merge.
constexpr const char* kApplied = R"({"kind":"Deployment","spec":{"replicas":2}})";

// The details' changes: a Deployment with what `kubectl apply` left, and a pod of it.
class KubernetesChanges : public KubernetesTool {
 protected:
  void SetUp() override {
    KubernetesTool::SetUp();
    Json web = api_.dry_run({"create", "deployment", "web", "--image=nginx", "--replicas=2", "-n", "shop"});
    web["metadata"]["annotations"] = {{std::string(kubernetes::kLastAppliedAnnotation), kApplied}};
    api_.add(web);
    Json pod = api_.dry_run({"run", "web-0", "--image=nginx", "-n", "shop"});
    pod["metadata"]["ownerReferences"] = Json::parse(R"([{"apiVersion": "apps/v1", "kind": "ReplicaSet",
        "name": "web-5d9", "uid": "r-1", "controller": true}])");
    api_.add(pod);
  }
  // The details of `name`, of `kind`, opened from the panel's list.
  KubernetesDetails* open(ResourceKind kind, const std::string& name) {
    if (!panel_) panel_ = open_panel(kind);
    if (!panel_) return nullptr;
    if (kubernetes::testing::kind(*panel_) != kind) select_kind(*panel_, kind);
    EXPECT_TRUE(wait_for([&] { return !kubernetes::testing::resources(*panel_)->empty(); }));
    return open_row(*panel_, name);
  }
  static shared::Dialog* confirmation() { return visible_dialog("k8s-confirm-operation"); }
  static QString dialog_text(shared::Dialog* dialog, const char* id) {
    auto* label = ui::find_element<QLabel>(dialog, id);
    return label ? label->text() : QString();
  }
  // Ctrl+S where the keyboard's focus is, through the application's key map.
  static void press_save(KubernetesDetails& d) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : d.window()->focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  }
  static bool idle(KubernetesDetails& d) {
    return wait_for([&] { return !d.edits().busy() && !state_of(d).loading(); });
  }

  // The tabs' enabled states, in strip order.
  static std::vector<bool> tabs_enabled(KubernetesDetails& d) {
    auto* tabs = ui::find_element<QTabBar>(&d, "k8s-detail-tabs");
    std::vector<bool> out;
    for (int i = 0; i < tabs->count(); ++i) out.push_back(tabs->isTabEnabled(i));
    return out;
  }

  KubernetesPanel* panel_ = nullptr;
};

TEST_F(KubernetesChanges, AnEditedYamlSavesAfterItsConfirmationAndAStaleOneShowsTheConflict) {
  KubernetesDetails* d = open(ResourceKind::Deployment, "web");
  ASSERT_NE(d, nullptr);
  click(ui::find_element(d, "k8s-edit"));
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  EXPECT_EQ(state_of(*d).active_tab(), DetailsTab::Yaml);
  auto* editor = ui::find_element<shared::CodeEditor>(d, "k8s-yaml-editor");
  EXPECT_EQ(d->unsaved_yaml_name(), std::nullopt);
  QString text = editor->text();
  ASSERT_TRUE(text.contains("replicas: 2"));
  EXPECT_TRUE(text.contains("last-applied")) << text.toStdString();
  editor->set_text(text.replace("replicas: 2", "replicas: 5"));
  EXPECT_EQ(d->unsaved_yaml_name(), "Deployment shop/web");
  // The YAML shown before the editor opened holds the copy too.
  EXPECT_NE(state_of(*d).yaml_text().find("last-applied"), std::string::npos) << state_of(*d).yaml_text();

  // While the draft is open the actions stand disabled, Refresh too, and only the YAML tab switches.
  for (const char* id : {"k8s-edit", "k8s-restart", "k8s-delete", "k8s-detail-refresh"}) {
    QWidget* control = ui::find_element(d, id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(control->isVisible()) << id;
    EXPECT_FALSE(control->isEnabled()) << id;
  }
  EXPECT_EQ(tabs_enabled(*d), (std::vector<bool>{false, false, false, false, true}));
  // Refresh and Back do nothing while the draft is open.
  const auto version = state_of(*d).load_generation();
  d->apply_kubernetes_action({Kind::RefreshDetails, {}, std::nullopt});
  EXPECT_EQ(state_of(*d).load_generation(), version);

  click(ui::find_element(d, "k8s-save-yaml"));
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  shared::Dialog* dialog = confirmation();
  EXPECT_EQ(dialog->windowTitle(), "Save changes to Deployment shop/web?");
  EXPECT_TRUE(dialog_text(dialog, "dialog-description").startsWith("Cluster: it's\nResource: Deployment shop/web\n\n"))
      << dialog_text(dialog, "dialog-description").toStdString();
  const std::string token = kubernetes::testing::pending(d->edits())->token;
  EXPECT_EQ(token.size(), 36U);
  EXPECT_EQ(QString::fromStdString(token), QString::fromStdString(token).toLower());
  // A cancel of another dialog leaves this one's confirmation standing.
  d->apply_kubernetes_action({Kind::DismissOperation, {"0e0f0a0b-0000-4000-8000-000000000000"}, std::nullopt});
  ASSERT_TRUE(kubernetes::testing::pending(d->edits()));
  click(ui::find_element(dialog, "confirm"));
  ASSERT_TRUE(wait_for([&] { return !d->edits().editing() && idle(*d); }));
  EXPECT_FALSE(kubernetes::testing::message(d->edits())) << *kubernetes::testing::message(d->edits());
  // Told over the details, which stand over the window's corner.
  EXPECT_TRUE(wait_for([&] { return last_toast(panel_->window()) == "Resource changes saved"; }, 5000));
  EXPECT_EQ(drawn_in(panel_->window()), d->window());
  const Json saved = api_.object("apps/v1", "deployments", "shop", "web");
  EXPECT_EQ(saved["spec"]["replicas"], 5);
  EXPECT_EQ(saved["metadata"]["annotations"], Json({{std::string(kubernetes::kLastAppliedAnnotation), kApplied}}))
      << saved.dump();
  EXPECT_NE(state_of(*d).yaml_text().find("replicas: 5"), std::string::npos);

  // Someone else changes it while the next draft is open: the server's conflict is shown, the draft stays.
  click(ui::find_element(d, "k8s-edit"));
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  editor->set_text(editor->text().replace("replicas: 5", "replicas: 7"));
  api_.touch("apps/v1", "deployments", "shop", "web");
  editor->setFocus();
  press_save(*d);
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::message(d->edits()).has_value() && idle(*d); }));
  EXPECT_NE(kubernetes::testing::message(d->edits())->find("the object has been modified"), std::string::npos)
      << *kubernetes::testing::message(d->edits());
  EXPECT_TRUE(d->edits().editing());
  EXPECT_TRUE(editor->text().contains("replicas: 7"));
  EXPECT_EQ(api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 5);
  click(ui::find_element(d, "k8s-cancel-edit"));
  ASSERT_TRUE(wait_for([&] { return !d->edits().editing(); }, 5000));
  EXPECT_EQ(editor->text().toStdString(), state_of(*d).yaml_text());
  // Read-only, the key saves nothing.
  editor->setFocus();
  press_save(*d);
  QCoreApplication::processEvents();
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_FALSE(d->edits().busy());
}

TEST_F(KubernetesChanges, AConfirmationIsRefusedOnceItsDraftOrItsViewMovedOn) {
  KubernetesDetails* d = open(ResourceKind::Deployment, "web");
  ASSERT_NE(d, nullptr);
  auto* editor = ui::find_element<shared::CodeEditor>(d, "k8s-yaml-editor");
  d->apply_kubernetes_action({Kind::StartOperation, {}, 0});
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  editor->set_text(editor->text().replace("replicas: 2", "replicas: 3"));
  d->apply_kubernetes_action({Kind::SaveYaml, {}, std::nullopt});
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::pending(d->edits()).has_value(); }, 10000));
  // Typed into after the dialog opened: nothing runs, though its Confirm is clicked.
  editor->set_text(editor->text().replace("replicas: 3", "replicas: 4"));
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return !kubernetes::testing::pending(d->edits()); }, 5000));
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::message(d->edits()).has_value(); }, 5000));
  EXPECT_EQ(kubernetes::testing::message(d->edits()), "The draft has changed. Save and confirm it again.");
  EXPECT_FALSE(d->edits().busy());

  // Prepared, then the view reads its resource again: the old token matches nothing.
  d->apply_kubernetes_action({Kind::CancelEdit, {}, std::nullopt});
  d->apply_kubernetes_action({Kind::StartOperation, {}, 1});
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::pending(d->edits()).has_value(); }, 10000));
  const std::string token = kubernetes::testing::pending(d->edits())->token;
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  click(ui::find_element(confirmation(), "close"));
  EXPECT_TRUE(wait_for([&] { return !kubernetes::testing::pending(d->edits()); }, 5000))
      << "the dialog's cancel drops its confirmation";
  d->apply_kubernetes_action({Kind::StartOperation, {}, 1});
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::pending(d->edits()).has_value(); }, 10000));
  const std::string second = kubernetes::testing::pending(d->edits())->token;
  EXPECT_NE(second, token);
  d->apply_kubernetes_action({Kind::ConfirmOperation, {token}, std::nullopt});
  EXPECT_FALSE(d->edits().busy());
  d->apply_kubernetes_action({Kind::RefreshDetails, {}, std::nullopt});
  ASSERT_TRUE(idle(*d));
  d->apply_kubernetes_action({Kind::ConfirmOperation, {second}, std::nullopt});
  EXPECT_FALSE(d->edits().busy());
  if (auto* dialog = confirmation()) dialog->cancel();
  EXPECT_TRUE(api_.requests_to("PATCH").empty());
}

TEST_F(KubernetesChanges, ADeploymentRestartsAndAPodIsDeleted) {
  QPointer<KubernetesDetails> web = open(ResourceKind::Deployment, "web");
  ASSERT_NE(web, nullptr);
  click(ui::find_element(web, "k8s-restart"));
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  EXPECT_EQ(confirmation()->windowTitle(), "Restart Deployment shop/web?");
  EXPECT_TRUE(dialog_text(confirmation(), "dialog-description").endsWith("service may be interrupted."));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] {
    return idle(*web) && !kubernetes::testing::pending(shared::testing::alive(web).edits()) &&
           state_of(shared::testing::alive(web)).resource_json();
  }));
  EXPECT_FALSE(kubernetes::testing::message(shared::testing::alive(web).edits()))
      << *kubernetes::testing::message(shared::testing::alive(web).edits());
  const Json stored = api_.object("apps/v1", "deployments", "shop", "web");
  EXPECT_TRUE(stored["spec"]["template"]["metadata"]["annotations"].contains("kubectl.kubernetes.io/restartedAt"));
  EXPECT_TRUE(wait_for([&] {
    return state_of(shared::testing::alive(web)).yaml_text().find("restartedAt") != std::string::npos;
  })) << "read again after the restart";
  EXPECT_EQ(last_toast(panel_->window()), "Restart requested");
  EXPECT_EQ(drawn_in(panel_->window()), shared::testing::alive(web).window());

  QPointer<KubernetesDetails> pod = open(ResourceKind::Pod, "web-0");
  ASSERT_NE(pod, nullptr);
  ASSERT_TRUE(idle(*pod));
  click_tab(*pod, "Logs");
  ASSERT_TRUE(wait_for([&] { return !state_of(shared::testing::alive(pod)).log_reading(); }));
  click(ui::find_element(pod, "k8s-delete"));
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  EXPECT_EQ(confirmation()->windowTitle(), "Delete Pod shop/web-0?");
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return pod && shared::testing::alive(pod).edits().removed().has_value(); }));
  EXPECT_TRUE(api_.object("v1", "pods", "shop", "web-0").is_null());
  EXPECT_FALSE(state_of(shared::testing::alive(pod)).resource_json());
  EXPECT_FALSE(ui::find_element(pod, "k8s-detail-actions")->isVisible());
  // The scope line stays; the badge, the tabs, Refresh and what the Logs tab showed do not.
  EXPECT_TRUE(ui::find_element(pod, "k8s-detail-scope")->isVisible());
  EXPECT_FALSE(ui::find_element(pod, "k8s-detail-status")->isVisible());
  EXPECT_FALSE(ui::find_element(pod, "k8s-detail-refresh")->isEnabled());
  EXPECT_EQ(tabs_enabled(*pod), std::vector<bool>(6, false));
  for (const char* id : {"k8s-read-logs", "k8s-log-lines", "k8s-logs-empty", "k8s-operation-error"})
    if (QWidget* gone = ui::find_element(pod, id)) {
      EXPECT_FALSE(gone->isVisible()) << id;
    }
  // The notice alone fills the body, in the muted colour.
  auto* notice = ui::find_element<QLabel>(pod, "k8s-operation-submitted");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), "Deletion requested");
  EXPECT_EQ(notice->accessibleName(), "Deletion requested");
  EXPECT_GT(shared::testing::pixels_within(notice, shared::tone_color("muted")), 0);
  EXPECT_EQ(shared::testing::pixels_within(notice, shared::tone_color("danger")), 0);
  // Only Back leads anywhere now.
  const auto tab = state_of(shared::testing::alive(pod)).active_tab();
  shared::testing::alive(pod).apply_kubernetes_action(
      {Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(DetailsTab::Yaml)});
  EXPECT_EQ(state_of(shared::testing::alive(pod)).active_tab(), tab);
  // The list is read again after the change.
  EXPECT_TRUE(wait_for([&] { return !kubernetes::testing::loading(*panel_) && names_of(*panel_) == QStringList{}; }));
}

// The tooltip the pointer raises over a control.
QString tooltip_of(QWidget* control) {
  const QPoint at = control->rect().center();
  QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
  QApplication::sendEvent(control, &help);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w)->text();
  return QString();
}

// Each action's tooltip is its label, Restart's the reason it cannot restart; the YAML tab
// reads note, editor, buttons, and its editor takes no typing while a save runs.
TEST_F(KubernetesChanges, TheActionsTellTheirNamesAndTheDraftHoldsWhileItsSaveRuns) {
  Json frozen = api_.dry_run({"create", "deployment", "idle", "--image=nginx", "-n", "shop"});
  frozen["spec"]["paused"] = true;
  api_.add(frozen);
  KubernetesDetails* paused = open(ResourceKind::Deployment, "idle");
  ASSERT_NE(paused, nullptr);
  EXPECT_EQ(tooltip_of(ui::find_element(paused, "k8s-restart")), i18n::localize("k8s.rollout_restart_unavailable"));
  // Read without its uid: nothing can be changed, and nothing says why.
  api_.touch("apps/v1", "deployments", "shop", "idle", [](Json& o) { o["metadata"].erase("uid"); });
  paused->apply_kubernetes_action({Kind::RefreshDetails, {}, std::nullopt});
  ASSERT_TRUE(wait_for([&] { return !state_of(*paused).loading() && state_of(*paused).resource_json(); }));
  EXPECT_FALSE(state_of(*paused).load_error()) << *state_of(*paused).load_error();
  for (const char* id : {"k8s-edit", "k8s-restart", "k8s-delete"}) {
    EXPECT_FALSE(ui::find_element(paused, id)->isEnabled()) << id;
  }
  paused->apply_kubernetes_action({Kind::StartOperation, {}, 2});
  QCoreApplication::processEvents();
  EXPECT_FALSE(paused->edits().busy());
  EXPECT_FALSE(kubernetes::testing::message(paused->edits()));
  KubernetesDetails* d = open(ResourceKind::Deployment, "web");
  ASSERT_NE(d, nullptr);
  for (const auto& [id, tip] :
       {std::pair{"k8s-edit", "Edit YAML"}, std::pair{"k8s-restart", "Restart"}, std::pair{"k8s-delete", "Delete"}})
    EXPECT_EQ(tooltip_of(ui::find_element(d, id)), tip) << id;

  auto* editor = ui::find_element<shared::CodeEditor>(d, "k8s-yaml-editor");
  click_tab(*d, "YAML");
  ASSERT_TRUE(wait_for([&] { return state_of(*d).active_tab() == DetailsTab::Yaml; }, 5000));
  EXPECT_EQ(editor->accessibleName(), "Resource YAML (read-only)");
  click(ui::find_element(d, "k8s-edit"));
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  EXPECT_EQ(editor->accessibleName(), "Edit YAML");
  // The buttons stand under the editor.
  QWidget* bar = ui::find_element(d, "k8s-yaml-edit-bar");
  ASSERT_TRUE(bar->isVisible());
  EXPECT_GE(bar->mapTo(d, QPoint(0, 0)).y(), editor->mapTo(d, QPoint(0, editor->height())).y());

  // Saved slowly: what is typed meanwhile would be lost to the text read back.
  editor->set_text(editor->text().replace("replicas: 2", "replicas: 6"));
  click(ui::find_element(d, "k8s-save-yaml"));
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  api_.set_delay(std::chrono::milliseconds(1500));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return d->edits().busy(); }, 5000));
  EXPECT_FALSE(editor->isEnabled());
  const QString sent = editor->text();
  QTest::keyClicks(editor, "typed");
  EXPECT_EQ(editor->text(), sent);
  ASSERT_TRUE(wait_for([&] { return !d->edits().editing() && idle(*d); }));
  api_.set_delay(std::chrono::milliseconds(0));
  EXPECT_EQ(api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 6);
  EXPECT_TRUE(editor->isEnabled());

  // Refused: the draft is open again, typing where it was.
  click(ui::find_element(d, "k8s-edit"));
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  editor->set_text(editor->text().replace("replicas: 6", "replicas: 8"));
  api_.touch("apps/v1", "deployments", "shop", "web");
  editor->setFocus();
  press_save(*d);
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::message(d->edits()).has_value() && idle(*d); }));
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_EQ(d->window()->focusWidget(), editor);
  EXPECT_TRUE(editor->text().contains("replicas: 8"));
}

// While the draft is open Ctrl+S saves it wherever the keyboard is in the details: here on
// Save, whose press was dragged off it. Once the draft is closed the key saves nothing.
TEST_F(KubernetesChanges, CtrlSSavesTheDraftWhereverTheFocusIsInTheDetails) {
  KubernetesDetails* d = open(ResourceKind::Deployment, "web");
  ASSERT_NE(d, nullptr);
  click(ui::find_element(d, "k8s-edit"));
  ASSERT_TRUE(wait_for([&] { return d->edits().editing(); }, 10000));
  auto* editor = ui::find_element<shared::CodeEditor>(d, "k8s-yaml-editor");
  editor->set_text(editor->text().replace("replicas: 2", "replicas: 4"));
  QWidget* save = ui::find_element(d, "k8s-save-yaml");
  ASSERT_TRUE(save && save->isVisible() && save->isEnabled());
  const QPoint off(save->width() / 2, save->height() + 40);
  QTest::mousePress(save, Qt::LeftButton, {}, save->rect().center());
  QTest::mouseMove(save, off);
  QTest::mouseRelease(save, Qt::LeftButton, {}, off);
  QCoreApplication::processEvents();
  ASSERT_EQ(confirmation(), nullptr) << "a press released off the button is no click";
  const auto focused = [&] {
    return QApplication::focusWidget() ? QApplication::focusWidget() : d->window()->focusWidget();
  };
  ASSERT_EQ(focused(), save);
  press_save(*d);
  ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
  click(ui::find_element(confirmation(), "confirm"));
  ASSERT_TRUE(wait_for([&] { return !d->edits().editing() && idle(*d); }));
  EXPECT_FALSE(kubernetes::testing::message(d->edits())) << *kubernetes::testing::message(d->edits());
  EXPECT_EQ(api_.object("apps/v1", "deployments", "shop", "web")["spec"]["replicas"], 4);

  // Read-only again: the key saves nothing from a control of the details either.
  QWidget* edit = ui::find_element(d, "k8s-edit");
  ASSERT_TRUE(edit && edit->isEnabled());
  edit->setFocus();
  ASSERT_EQ(focused(), edit);
  api_.clear_requests();
  press_save(*d);
  QCoreApplication::processEvents();
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_FALSE(d->edits().busy());
  EXPECT_TRUE(api_.requests_to("PATCH").empty());
}

// A run whose details closed meanwhile still tells its outcome in the window; a success
// still reads the panel's list again.
TEST_F(KubernetesChanges, ARunWhoseDetailsClosedStillTellsItsOutcome) {
  struct Case {
    bool refused;
    const char* toast;
  };
  for (const Case& c : {Case{true, "Operation failed: "}, Case{false, "Deletion requested"}}) {
    SCOPED_TRACE(c.toast);
    QPointer<KubernetesDetails> pod = open(ResourceKind::Pod, "web-0");
    ASSERT_NE(pod, nullptr);
    ASSERT_TRUE(idle(*pod));
    QWidget* window = panel_->window();
    click(ui::find_element(pod, "k8s-delete"));
    ASSERT_TRUE(wait_for([] { return confirmation() != nullptr; }, 10000));
    // Changed since it was read: the deletion's precondition fails.
    if (c.refused) api_.touch("v1", "pods", "shop", "web-0");
    api_.clear_requests();
    api_.set_delay(std::chrono::milliseconds(1500));
    shared::testing::dismiss_all_notifications(window);
    click(ui::find_element(confirmation(), "confirm"));
    ASSERT_TRUE(wait_for([&] { return !api_.requests_to("DELETE").empty(); }));
    QPointer<shared::Dialog> details = visible_dialog("k8s-detail-dialog");
    ASSERT_NE(details, nullptr);
    click(ui::find_element(details, "dialog-close"));
    ASSERT_TRUE(wait_for([&] { return !details && !pod; }, 5000));
    EXPECT_TRUE(wait_for([&] { return last_toast(window).startsWith(c.toast); })) << last_toast(window).toStdString();
    api_.set_delay(std::chrono::milliseconds(0));
    if (c.refused) {
      EXPECT_TRUE(last_toast(window).contains("Precondition failed")) << last_toast(window).toStdString();
      EXPECT_FALSE(api_.object("v1", "pods", "shop", "web-0").is_null());
    } else {
      EXPECT_TRUE(
          wait_for([&] { return !kubernetes::testing::loading(*panel_) && names_of(*panel_) == QStringList{}; }));
    }
  }
}

// The Relationships tab: a Deployment's ReplicaSets page by three, a card opens and Back returns.
TEST_F(KubernetesTool, ADeploymentsReplicaSetsPageOpenAndGoBack) {
  Json web = api_.dry_run({"create", "deployment", "web", "--image=nginx", "-n", "shop"});
  api_.add(web);
  const Json stored = api_.object("apps/v1", "deployments", "shop", "web");
  for (int i = 0; i < 4; ++i) {
    Json rs = Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet", "metadata": {"namespace": "shop"}})");
    rs["metadata"]["name"] = "web-" + std::to_string(i);
    rs["metadata"]["ownerReferences"] = Json::array({Json{{"apiVersion", "apps/v1"},
                                                          {"kind", "Deployment"},
                                                          {"name", "web"},
                                                          {"uid", stored["metadata"]["uid"]},
                                                          {"controller", true}}});
    api_.add(rs);
  }
  // Another deployment's set of the same namespace is listed but not related.
  api_.add(Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet", "metadata": {"name": "api-1",
      "namespace": "shop", "ownerReferences": [{"kind": "Deployment", "name": "api"}]}})"));
  // The graph's listings of every set; the Details tab's related pods list them by the selector too.
  const auto set_listings = [&] {
    return static_cast<std::size_t>(
        std::ranges::count_if(api_.requests_to("GET /apis/apps/v1/namespaces/shop/replicasets?"),
                              [](const std::string& r) { return r.find("labelSelector=") == std::string::npos; }));
  };
  KubernetesPanel* panel = open_panel(ResourceKind::Deployment);
  ASSERT_NE(panel, nullptr);
  KubernetesDetails* found = open_row(*panel, "web");
  ASSERT_NE(found, nullptr);
  KubernetesDetails& d = *found;
  click_tab(d, "Relationships");
  ASSERT_TRUE(wait_for([&] {
    return state_of(d).active_tab() == DetailsTab::Relationships && kubernetes::testing::loaded(d.relations());
  }));
  EXPECT_TRUE(kubernetes::testing::notices(d.relations()).empty());
  EXPECT_EQ(set_listings(), 1U);

  const auto card = [&](std::string_view name) {
    return d.findChild<shared::Button*>(
        QString::fromStdString("k8s-graph-node:k8s-resource:replicasets:shop/" + std::string(name)));
  };
  ASSERT_NE(card("web-0"), nullptr);
  EXPECT_NE(card("web-2"), nullptr);
  EXPECT_EQ(card("web-3"), nullptr) << "three cards a page";
  EXPECT_EQ(card("api-1"), nullptr);
  EXPECT_EQ(card("web-0")->accessibleName(), "ReplicaSet · web-0 · shop");
  // Each card's dot has its group's colour; the resource in view is highlighted, not a call to action.
  EXPECT_EQ(card("web-0")->property("kitAccent").toString(), "muted.foreground");
  auto* self = ui::find_element<shared::Button>(&d, "k8s-graph-node:k8s-resource:deployments:shop/web");
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->property("kitCurrent").toBool());
  EXPECT_EQ(self->variant(), shared::ButtonVariant::Outline);
  EXPECT_FALSE(card("web-0")->property("kitCurrent").toBool());
  if (auto* account =
          ui::find_element<shared::Button>(&d, "k8s-graph-node:k8s-resource:serviceaccounts:shop/default")) {
    EXPECT_EQ(account->property("kitAccent").toString(), "base.cyan");
  }
  // The graph's summary names each link and then what it is.
  const QString summary = ui::find_element(&d, "k8s-relation-graph")->accessibleName();
  EXPECT_TRUE(summary.startsWith("web \u2192 ")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("\nOwns\n")) << summary.toStdString();
  click(ui::find_element(&d, "k8s-graph-downstream-next"));
  ASSERT_TRUE(wait_for([&] { return card("web-3") != nullptr; }, 5000));
  EXPECT_TRUE(wait_for([&] { return card("web-0") == nullptr; }, 5000));

  // Back within 30 s finds the relationships in the cache: no second listing.
  click(card("web-3"));
  ASSERT_TRUE(wait_for([&] { return state_of(d).resource().name == "web-3" && !state_of(d).loading(); }));
  EXPECT_EQ(state_of(d).active_tab(), DetailsTab::Relationships);
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::loaded(d.relations()); }));
  EXPECT_TRUE(wait_for([&] {
    return ui::find_element(&d, "k8s-graph-node:k8s-resource:deployments:shop/web") != nullptr;
  })) << "its owner above";
  click(ui::find_element(&d, "k8s-detail-back"));
  ASSERT_TRUE(
      wait_for([&] { return state_of(d).resource().name == "web" && kubernetes::testing::loaded(d.relations()); }));
  EXPECT_EQ(set_listings(), 1U);
  EXPECT_EQ(state_of(d).back_depth(), 0U);

  // Refresh reads them again and starts the columns on their first page.
  d.apply_kubernetes_action({Kind::SetRelationPage, {}, 1, 1});
  d.apply_kubernetes_action({Kind::RefreshRelations, {}, std::nullopt});
  ASSERT_TRUE(wait_for([&] { return kubernetes::testing::loaded(d.relations()); }));
  EXPECT_EQ(set_listings(), 2U);
  EXPECT_EQ(kubernetes::testing::pages(d.relations())[1], 0U);
}

}  // namespace
}  // namespace korvane::workspace
