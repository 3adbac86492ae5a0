// The services panel and the details view against a loopback sshd whose host looks like
// it runs systemd (ShimmedSystemd), driven by objectName.
#include <gtest/gtest.h>

#include "terminal/qt/terminal_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <string>

#include "i18n/i18n.h"
#include "services/service_details.h"
#include "services/service_panel.h"
#include "services/service_rows.h"
#include "services/testing/shimmed_systemd.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/qt_theme.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "shared/theme_kit.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/testing/session_threads.h"
#include "tool_panel/testing/fake_host.h"
#include "services/testing/service_details_watch.h"
#include "services/testing/service_panel_watch.h"

namespace korvane::services {
namespace {

using namespace std::chrono_literals;

// The member order carries the set-up and the tear-down. The server takes its options from
// systemd, so systemd has to be built first, and the view is declared last so that it is destroyed
// first, while the server and the world it connects through still exist.
struct Host {
  Host() : server(systemd.options()) {
    // The tests compare whole English labels, so the locale is fixed before any text is made.
    i18n::set_locale("en");
    world.trust(server);
    view =
        std::make_unique<terminal::TerminalView>(std::make_shared<ssh_terminal::SshTransportFactory>(
                                                     world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)),
                                                 terminal::TerminalViewOptions{}, nullptr);
  }
  // A destructor's body runs before the members are destroyed. The session is therefore told to
  // close and its threads get up to 10 s to end while the server is still there to talk to.
  ~Host() {
    view->engine().begin_closing();
    terminal::testing::wait_session_threads(view->engine(), 10s);
  }
  // Runs the event loop while it waits, which lets the connection make progress, and returns as
  // soon as the state is Running. After 30 s without it the result is false, and callers add the
  // server's log to their failure.
  bool running() {
    return QTest::qWaitFor([&] { return view->engine().lifecycle().state == terminal::LifecycleState::Running; },
                           30000);
  }
  testing::ShimmedSystemd systemd;
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalView> view;
};

// Group headers are rows too, so comparing this list checks the grouping and the order as well as
// which services are shown.
QStringList ids_of(QAbstractItemView* rows) {
  QStringList ids;
  for (int i = 0; i < rows->model()->rowCount(); ++i) ids << rows->model()->index(i, 0).data(ElementIdRole).toString();
  return ids;
}

// The panel follows the host's terminal until it lists the host's services.
::testing::AssertionResult follow_host(ServicePanel& panel, Host& host) {
  // A terminal that never came up fails here with the server's log, apart from the later failure
  // of a list that never arrived.
  if (!host.running()) return ::testing::AssertionFailure() << host.server.log();
  panel.follow(
      {PanelTarget{tool_panel::terminal_port(*host.view), app::TabRef{app::TabKind::RemoteTerminal, 1}}, true});
  if (!QTest::qWaitFor([&] { return panel.find_service_unit("nginx.service").has_value(); }, 20000))
    return ::testing::AssertionFailure() << testing::read_file(host.systemd.log());
  return ::testing::AssertionSuccess();
}

// The host has three services: nginx (custom, active), crashed (system, failed) and getty@tty1
// (system, active). The counts expected below all follow from these.
TEST(ServicePanelUi, ListsFiltersAndSearchesTheHostsServices) {
  Host host;
  shared::ThemeKit theme;
  // The kit is applied before the panel is built, because later checks look for the kit's colours
  // among the drawn pixels.
  theme.switch_mode(false);
  shared::apply_kit_to_qt(theme);
  ServicePanel panel;
  panel.resize(420, 800);
  panel.show();
  // Not followed yet: the loading row, no message.
  EXPECT_TRUE(panel.findChild<QWidget*>("services-loading")->isVisible());
  EXPECT_FALSE(panel.findChild<QLabel*>("services-message")->isVisible());
  ASSERT_TRUE(follow_host(panel, host));

  auto* rows = panel.findChild<QAbstractItemView*>("services-rows");
  auto* tabs = panel.findChild<QTabBar*>("services-filters");
  auto* search = panel.findChild<QLineEdit*>("services-search");
  ASSERT_TRUE(rows && tabs && search);
  // U+2068 and U+2069 isolate text that came from the host, so its writing direction can't disturb
  // the words around it. The translated state stands outside them.
  EXPECT_EQ(panel.findChild<QLabel*>("services-summary")->text(), "\u2068systemd 252\u2069 · Degraded");
  EXPECT_EQ(ids_of(rows), (QStringList{"services-group:custom", "service:nginx.service", "services-group:system",
                                       "service:crashed.service", "service:getty@tty1.service"}));
  // Each group's header says how many services it shows: the label in the text colour, the count muted.
  EXPECT_EQ(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Custom services 1");
  EXPECT_EQ(rows->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), "System services 2");
  // The search is limited to one row's rectangle, so ink from a neighbouring card can't satisfy
  // the check.
  const auto header_ink = [&](int row, const QColor& colour) {
    return shared::testing::pixels_within(rows->viewport(), colour, 30, rows->visualRect(rows->model()->index(row, 0)));
  };
  EXPECT_GT(header_ink(0, shared::kit_style().color("foreground")), 0);
  EXPECT_GT(header_ink(2, shared::kit_style().color("muted.foreground")), 0);
  // The counts are read from the accessible names, because the visible tab text holds the name
  // alone and the number is a separate label.
  QStringList tab_texts;
  for (int i = 0; i < tabs->count(); ++i) tab_texts << tabs->accessibleTabName(i);
  EXPECT_EQ(tab_texts, (QStringList{"All 3", "Active 2", "Inactive 0", "Failed 1"}));

  // The cards' buttons follow the state.
  const auto buttons = [&](int row) { return rows->model()->index(row, 0).data(ButtonIdsRole).toStringList(); };
  // An active unit offers Stop and Restart, a failed one only Start. The details button closes the
  // list in both cases.
  EXPECT_EQ(buttons(1),
            (QStringList{"service-stop:nginx.service", "service-restart:nginx.service", "service-more:nginx.service"}));
  EXPECT_EQ(buttons(3), (QStringList{"service-start:crashed.service", "service-more:crashed.service"}));
  EXPECT_EQ(rows->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
            "\u2068nginx.service\u2069 · \u2068A high performance web server\u2069 · Active · Enabled");

  // The tabs run All, Active, Inactive, Failed, so index 3 is Failed. The custom group has no
  // failed unit, and its header goes away with its last row.
  tabs->setCurrentIndex(3);
  EXPECT_EQ(testing::filter(panel), ServiceFilter::Failed);
  EXPECT_EQ(ids_of(rows), (QStringList{"services-group:system", "service:crashed.service"}));
  tabs->setCurrentIndex(0);
  search->setText("  GETTY ");
  EXPECT_EQ(ids_of(rows), (QStringList{"services-group:system", "service:getty@tty1.service"}));
  for (int i = 0; i < tabs->count(); ++i) tab_texts[i] = tabs->accessibleTabName(i);
  // The counts follow the search even on the All tab. Only getty matches, so Failed drops from 1
  // to 0 although the crashed service is still on the host.
  EXPECT_EQ(tab_texts, (QStringList{"All 1", "Active 1", "Inactive 0", "Failed 0"}));
  search->setText("nothing like it");
  EXPECT_EQ(panel.findChild<QLabel*>("services-empty")->text(), "No matching services");
  // An empty tab without a search has nothing to find, whatever the filter.
  search->clear();
  // Inactive is the tab with no services here, which gives an empty list without any search text.
  tabs->setCurrentIndex(2);
  EXPECT_EQ(panel.findChild<QLabel*>("services-empty")->text(), "No services");
  // The host is degraded: the summary says so in the warning colour; the counts are muted.
  auto* summary = panel.findChild<QLabel*>("services-summary");
  EXPECT_GT(shared::testing::pixels_within(summary, shared::tone_color("warning")), 0);
  EXPECT_EQ(shared::testing::pixels_within(summary, shared::tone_color("muted"), 10), 0);
  EXPECT_EQ(tabs->tabText(2), "Inactive");
  // The label's object name ends with the index of its tab.
  auto* count = panel.findChild<QLabel*>("services-filter-count:2");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), "0");
  EXPECT_EQ(count->property("kitTone").toString(), "muted");
}

// The filters' counts beside their names stay whole when the interface font size changes
// while the panel shows, as a panel made at that size draws them.
TEST(ServicePanelUi, TheFilterCountsStayWholeWhenTheFontSizeChanges) {
  Host host;
  shared::testing::ThemeForATest theme;
  theme.use(false);
  ServicePanel panel;
  panel.resize(420, 800);
  panel.show();
  ASSERT_TRUE(follow_host(panel, host));
  auto* tabs = panel.findChild<QTabBar*>("services-filters");
  ASSERT_NE(tabs, nullptr);
  // The size first grows and then shrinks, so a label that kept its larger size would be caught as
  // well as one that got cut off.
  for (const float size : {20.0f, 12.0f}) {
    SCOPED_TRACE(std::to_string(int(size)) + " px");
    theme.use(false, size);
    // Changes of font and layout are partly delivered as posted events, so they have to run before
    // any geometry is read.
    QApplication::processEvents();
    for (int i = 0; i < tabs->count(); ++i) {
      auto* count = panel.findChild<QLabel*>("services-filter-count:" + QString::number(i));
      ASSERT_NE(count, nullptr) << i;
      EXPECT_TRUE(testsupport::label_text_fits(*count)) << i;
      // The exact size hint is asked for, not just enough room: a label left too wide from the 20
      // px round fails at 12 px.
      EXPECT_EQ(count->size(), count->sizeHint()) << i;
      EXPECT_TRUE(tabs->tabRect(i).contains(count->geometry())) << i;
    }
  }
}

TEST(ServicePanelUi, DetailsReadTheStatusOnceAndTheJournalOnFirstVisit) {
  Host host;
  ASSERT_TRUE(host.running()) << host.server.log();
  // The unit is built by hand, so no panel is needed. Its active and enabled states decide which
  // command buttons are expected below.
  ServiceUnit unit{.id = "nginx.service",
                   .description = "web",
                   .unit_file_state = "enabled",
                   .custom = true,
                   .active = UnitActiveState::Active};
  ServiceDetailsView view(unit, tool_panel::terminal_port(*host.view), nullptr);
  view.show();
  // The status is read from the host, so the fields can be checked only once the state has become
  // Loaded.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::holds_alternative<details_state::Loaded>(testing::status(view)); }, 20000));
  EXPECT_EQ(view.findChild<QWidget*>("service-field:main_pid")->accessibleName(), "Main PID: \u2068812\u2069");
  // Memory is expected as an em dash, inside the same isolates as a real value.
  EXPECT_EQ(view.findChild<QWidget*>("service-field:memory")->accessibleName(), "Memory: \u2068\u2014\u2069");
  // A running, enabled unit offers Stop and Disable. Start must not exist at all, which is why the
  // lookup is expected to return null.
  EXPECT_NE(view.findChild<shared::Button*>("service-dialog-stop"), nullptr);
  EXPECT_NE(view.findChild<shared::Button*>("service-dialog-disable"), nullptr);
  EXPECT_EQ(view.findChild<shared::Button*>("service-dialog-start"), nullptr);
  // The copy button exists from the beginning, but is visible only while the journal tab is the
  // current one.
  auto* copy = view.findChild<QWidget*>("service-copy-journal");
  EXPECT_FALSE(copy->isVisible());

  auto* tabs = view.findChild<QTabBar*>("service-tab-bar");
  tabs->setCurrentIndex(1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::holds_alternative<details_state::Journal>(testing::journal(view)); }, 20000));
  EXPECT_TRUE(copy->isVisible());
  // Leaving the journal tab and coming back is the second visit, which has to show the journal
  // already held without asking the host again.
  tabs->setCurrentIndex(0);
  EXPECT_FALSE(copy->isVisible());
  tabs->setCurrentIndex(1);
  // A while in which a second journal read, had it been asked, would reach the host.
  QTest::qWait(200);
  const std::string log = testing::read_file(host.systemd.log());
  std::size_t journals = 0;
  // Each search resumes one character after the last match, so every occurrence in the log is
  // counted. The trailing space in the pattern limits it to the command followed by arguments.
  for (auto at = log.find("journalctl "); at != std::string::npos; at = log.find("journalctl ", at + 1)) ++journals;
  EXPECT_EQ(journals, 1U) << log;
}

// The details' state badge wears the state's colour as the list row does: Inactive in the muted
// colour, the others in theirs, each with its border, in both themes.
TEST(ServicePanelUi, TheDetailsStateBadgeWearsTheStatesColour) {
  i18n::set_locale("en");
  shared::testing::ThemeForATest theme;
  struct Case {
    UnitActiveState state;
    const char* tone;
  };
  for (const bool dark : {false, true}) {
    theme.use(dark);
    // These pairs agree with active_state_tone, which colours the list's rows: Deactivating is one
    // of its warning states, and Inactive falls to its muted default.
    for (const Case c : {Case{UnitActiveState::Active, "success"}, Case{UnitActiveState::Deactivating, "warning"},
                         Case{UnitActiveState::Failed, "danger"}, Case{UnitActiveState::Inactive, "muted"}}) {
      // No connection is needed, as the badge depends only on the unit passed in. The host is
      // declared before the view and so outlives it in each round.
      tool_panel::FakeHost host;
      ServiceUnit unit{.id = "nginx.service", .description = "web", .unit_file_state = "enabled", .active = c.state};
      ServiceDetailsView view(unit, host.port(), nullptr);
      view.resize(600, 400);
      view.show();
      // The badge's colours are judged as drawn, so the window has to be on screen first.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
      auto* badge = view.findChild<QWidget*>("service-state-badge");
      ASSERT_NE(badge, nullptr);
      // The helper returns a description of what is wrong, and an empty string means the tint is
      // as expected. Comparing with "" puts that description into the failure message.
      EXPECT_EQ(shared::testing::tint_fault(badge, shared::tone_color(c.tone)), "")
          << c.tone << (dark ? " dark" : " light");
    }
  }
}

// The dialog's first line is the name with its state's badge after it; the description stands
// under them, as an empty line when the unit has none.
TEST(ServicePanelUi, TheDetailsTitleCarriesTheBadgeBesideTheName) {
  i18n::set_locale("en");
  shared::testing::ThemeForATest theme;
  theme.use(false);
  for (const std::string description : {"web", ""}) {
    tool_panel::FakeHost host;
    ServiceUnit unit{.id = "nginx.service",
                     .description = description,
                     .unit_file_state = "enabled",
                     .active = UnitActiveState::Active};
    // A QPointer becomes null by itself if the dialog is deleted, so it never dangles.
    QPointer<shared::Dialog> dialog = open_service_details(unit, host.port(), nullptr, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* badge = dialog->findChild<QWidget*>("service-state-badge");
    // The name is looked for in the form remote_text gives it, because that is how text from the
    // host is shown.
    EXPECT_EQ(shared::testing::beside_fault(dialog, shared::remote_text("nginx.service"), badge), "") << description;
    auto* line = dialog->findChild<QLabel*>("service-state");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible()) << "the description's line stays, empty or not: " << description;
    // Visibility alone would also hold for a label squeezed to nothing, so its height is compared
    // with one line of its own font.
    EXPECT_GE(line->height(), line->fontMetrics().height()) << "a line tall, empty or not: " << description;
    // Both positions are mapped to the dialog, since widgets with different parents can't be
    // compared in their own coordinates. One pixel of overlap is allowed.
    EXPECT_GE(line->mapTo(dialog, QPoint(0, 0)).y(), badge->mapTo(dialog, QPoint(0, badge->height())).y() - 1)
        << "under the first line";
    dialog->close();
  }
}

// The text of the tooltip a help event at `at` of the list's viewport brings up; empty for none.
QString visible_tip() {
  // Qt shows a tooltip in a top-level label of its private class QTipLabel, so it can be
  // recognised only by its class name.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w)->text();
  return {};
}
// sendEvent delivers at once: the view hands the event to the delegate's helpEvent, which shows or
// hides the tip before this function reads it. A tip being hidden may still be visible for a
// moment.
QString tooltip_at(QListView& list, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
  QApplication::sendEvent(list.viewport(), &help);
  return visible_tip();
}

// Uses the model and the delegate in a plain QListView, with no host and no panel, so only the
// rows' own code is under test.
TEST(ServicePanelUi, PaintedButtonsHaveTooltipsAndNames) {
  i18n::set_locale("en");
  auto snapshot = std::make_shared<ServiceSnapshot>();
  // One active and one failed unit cover both sets of buttons. The second also has an empty
  // description.
  snapshot->units = {{"nginx.service", "web", "enabled", true, UnitActiveState::Active},
                     {"cron.service", "", "enabled", false, UnitActiveState::Failed}};
  QListView list;
  auto* model = new ServiceListModel(&list);
  list.setModel(model);
  list.setItemDelegate(new ServiceRowDelegate(&list));
  // An entry names its unit by index into the snapshot, so 0 is nginx and 1 is cron.
  model->set_rows(snapshot, {{ListEntry::Kind::Unit, 0}, {ListEntry::Kind::Unit, 1}});
  list.resize(420, 400);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  struct Case {
    int row;
    QStringList names;
  };
  for (const Case& c : {Case{0, {"Stop", "Restart", "Details and logs"}}, Case{1, {"Start", "Details and logs"}}}) {
    SCOPED_TRACE(c.row);
    const QModelIndex index = model->index(c.row, 0);
    EXPECT_EQ(index.data(ButtonNamesRole).toStringList(), c.names);
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), c.names.join(", "));
    // This is the calculation that painting and tooltips use too, given the row's rectangle, so
    // the centres tried below are where the buttons are drawn.
    const auto buttons = ServiceRowDelegate::buttons(*model->unit_at(c.row), list.visualRect(index));
    // The sizes must agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(int(buttons.size()), c.names.size());
    for (std::size_t i = 0; i < buttons.size(); ++i)
      EXPECT_EQ(tooltip_at(list, buttons[i].rect.center()), c.names[int(i)]);
  }
  // Beside the buttons the card shows none.
  const QRect card = list.visualRect(model->index(0, 0));
  // This point is near the card's left edge, far from the buttons. Qt hides a tooltip after a
  // short delay, so the result is waited for instead of read at once.
  tooltip_at(list, QPoint(card.left() + 20, card.center().y()));
  EXPECT_TRUE(QTest::qWaitFor([] { return visible_tip().isEmpty(); }, 5000)) << visible_tip().toStdString();
}

}  // namespace
}  // namespace korvane::services
