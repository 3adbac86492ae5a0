// The Docker panel and its details views against a real engine behind a loopback sshd,
// driven by element ids. With KORVANE_SHOTS_DIR set, the views are also saved as pictures
// there, in both themes and in Japanese (never into the build folder, where the program's
// own test checks that nothing lands beside it).
#include <gtest/gtest.h>

#include "terminal/qt/terminal_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "docker/details_view.h"
#include "docker/testing/docker_login.h"
#include "docker/docker_panel.h"
#include "docker/docker_rows.h"
#include "docker/testing/apply_listing.h"
#include "docker/testing/panel_watch.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "testsupport/dockerd.h"
#include "tool_panel/testing/fake_host.h"
#include "terminal/testing/session_threads.h"

namespace korvane::docker {
namespace {

using namespace std::chrono_literals;

// A terminal on a real SSH session that ends at the test engine. The login is made from the
// engine's address, the sshd from the login's options, and the view connects to that sshd. Nothing
// here starts the connection by hand, so a test calls running() before it reads over the terminal.
struct Host {
  explicit Host(testsupport::DockerEngine& engine) : login({}, engine.host()), server(login.options()) {
    i18n::set_locale("en");
    // The server is trusted before the view exists, because the view's transport is built from
    // world.request.
    world.trust(server);
    view =
        std::make_unique<terminal::TerminalView>(std::make_shared<ssh_terminal::SshTransportFactory>(
                                                     world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)),
                                                 terminal::TerminalViewOptions{}, nullptr);
  }
  ~Host() {
    // The session threads are told to close and waited for, up to 10 s, while the view, the world
    // and the server still stand. Members are destroyed after this body, so a thread still at work
    // then could reach into them.
    view->engine().begin_closing();
    terminal::testing::wait_session_threads(view->engine(), 10s);
  }
  bool running() {
    // qWaitFor keeps the event loop turning while it polls, which a plain sleep would not. After
    // 30 s without a running session it gives false, and the callers then print the sshd's log.
    return QTest::qWaitFor([&] { return view->engine().lifecycle().state == terminal::LifecycleState::Running; },
                           30000);
  }
  // The order of the fields matters: the server is initialised from login, so login comes first.
  // Destruction runs the other way, so the view goes before the world and the server it was built
  // on.
  testing::DockerLogin login;
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalView> view;
};

// The element ids of the model's top-level rows, in the order shown. Comparing the whole list
// catches a missing, extra or misplaced row at once.
QStringList ids_of(QAbstractItemView* rows) {
  QStringList ids;
  for (int i = 0; i < rows->model()->rowCount(); ++i) ids << rows->model()->index(i, 0).data(ElementIdRole).toString();
  return ids;
}

void grab(QWidget& widget, const QString& name) {
  // Without the variable this does nothing. The result of save() is dropped, so a picture that
  // can't be written, for instance into a folder that doesn't exist, doesn't fail the test.
  if (const char* dir = std::getenv("KORVANE_SHOTS_DIR")) widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

void apply_theme(bool dark) {
  static shared::ThemeKit kit;
  kit.switch_mode(dark);
  shared::apply_kit_to_qt(kit);
}

// The engine and its objects are made once and shared by the tests of this fixture. The expected
// counts and names describe exactly what SetUpTestSuite makes, so a test that started, stopped or
// deleted something here would upset the others.
class DockerPanelUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = new testsupport::DockerEngine;
    // The engine object is kept even when it can't be used, because SetUp reads from it the reason
    // for skipping.
    if (engine_->unavailable()) return;
    // The image, network and volumes come before the containers that name them. One image serves
    // three containers, which is why the Images tab counts 1.
    engine_->import_busybox("tbox:1");
    engine_->must({"network", "create", "shopnet"});
    engine_->must({"volume", "create", "shopdata"});
    engine_->must({"volume", "create", "spare"});
    // The echo is the log line the details test looks for. The sleep runs in the background under
    // wait so that the shell handles TERM at once; with a foreground sleep the trap would run only
    // after the sleep had ended.
    engine_->must({"run", "-d", "--name", "shop-web-1", "--network", "shopnet", "-v", "shopdata:/data", "--label",
                   "com.docker.compose.project=shop", "--label", "com.docker.compose.project.working_dir=/srv/shop",
                   "tbox:1", "sh", "-c", "echo listening; trap \"exit 0\" TERM; sleep 1000 & wait"});
    // Created but never started, so the project has two containers with one running, which the
    // panel shows as "1/2 running".
    engine_->must(
        {"create", "--name", "shop-db-1", "--label", "com.docker.compose.project=shop", "tbox:1", "sleep", "1"});
    // No -d, so the command comes back once echo has ended and the container has exited by then.
    // It has no compose label, which puts it under the standalone heading instead of a project.
    engine_->must({"run", "--name", "lonely", "--network", "none", "tbox:1", "echo", "bye"});
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without a usable engine
    // reports skipped tests and no failures.
    if (const auto& why = engine_->unavailable()) GTEST_SKIP() << *why;
  }
  inline static testsupport::DockerEngine* engine_ = nullptr;
};

// A refresh asks for the versions on a session's first listing and after a failure; else
// it runs the lists alone and keeps the versions it read.
QString visible_tip() {
  // Qt shows a tooltip in a top-level window of its private class QTipLabel, so it is found by
  // class name among the application's windows. The result is empty when no tip is on show.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w)->text();
  return {};
}

// The painted buttons answer a help event with their own tooltip; a disabled delete says why.
TEST(DockerRows, PaintedButtonsHaveTooltipsAndNames) {
  i18n::set_locale("en");
  auto inventory = std::make_shared<DockerInventory>();
  // One volume in use, one free and one network of Docker's own: the three rows give the two
  // reasons for a disabled delete and the enabled case between them.
  inventory->volumes = {{"data", "local", "/var/lib/docker/volumes/data/_data", {"db"}},
                        {"spare", "local", "/var/lib/docker/volumes/spare/_data", {}}};
  inventory->networks = {{"n1", "bridge", "bridge", "local", {}}};
  QListView list;
  auto* model = new DockerListModel(&list);
  list.setModel(model);
  list.setItemDelegate(new DockerRowDelegate(&list));
  using Kind = DockerListItem::Kind;
  // The last number of an item is its place within its own kind, so the network starts at 0 again
  // after volumes 0 and 1. The three items become rows 0 to 2, which the cases below refer to.
  model->set_rows(
      inventory,
      list_rows(*inventory, {{Kind::VolumeRow, false, 0}, {Kind::VolumeRow, false, 1}, {Kind::NetworkRow, false, 0}}));
  list.resize(420, 400);
  list.show();
  // The row must be laid out before visualRect gives a usable place for its button.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  struct Case {
    int row;
    QString tooltip;
    bool enabled;
  };
  const Case cases[] = {{0, "A container uses it, so it can\u2019t be deleted", false},
                        {1, "Delete", true},
                        {2, "Docker\u2019s own network can\u2019t be deleted", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const QModelIndex index = model->index(c.row, 0);
    EXPECT_EQ(index.data(ButtonNamesRole).toStringList(), QStringList{"Delete"});
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), "Delete");
    // The buttons are painted and aren't widgets, so their places are worked out from the row's
    // rectangle. That rectangle is in viewport coordinates, as is the point of the help event
    // below.
    const auto buttons = model->buttons(c.row, list.visualRect(index));
    ASSERT_EQ(buttons.size(), 1U);
    EXPECT_EQ(buttons[0].enabled, c.enabled);
    const QPoint at = buttons[0].rect.center();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    // An item view takes help events through its viewport and hands them to the delegate.
    // sendEvent is synchronous, so the tip can be checked straight after. The expected texts
    // differ from row to row, so a tip left over from the row before can't pass.
    QApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(visible_tip(), shared::plain_tooltip(c.tooltip));
  }
}

// The volume's "Unused" badge and the container dialog's state tag wear their colours: the
// muted one for what is unused or stopped, the state's own otherwise, in both themes.
TEST(DockerDialogs, TheBadgesWearTheirStatesColour) {
  i18n::set_locale("en");
  shared::testing::ThemeForATest theme;
  // This host is never given an answer here, so the badges' colours come from the volume and
  // container handed to the dialogs, not from a reading.
  tool_panel::FakeHost host;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    // The empty last field is the list of containers using the volume, which makes it unused.
    DockerVolume unused{"cache", "local", "/var/lib/docker/volumes/cache", {}};
    auto* volume = open_object_details(volume_row(unused), host.port(), nullptr, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(volume));
    // tint_fault gives a text that is empty when the colour is right, so a failure prints what was
    // wrong.
    EXPECT_EQ(
        shared::testing::tint_fault(volume->findChild<QWidget*>("docker-dialog-badge"), shared::tone_color("muted")),
        "")
        << dark;
    volume->close();
    struct Case {
      ContainerState state;
      const char* tone;
    };
    // Four states with four different tones. Exited takes "muted", the tone the unused volume's
    // badge has above.
    for (const Case c : {Case{ContainerState::Running, "success"}, Case{ContainerState::Paused, "warning"},
                         Case{ContainerState::Exited, "muted"}, Case{ContainerState::Dead, "danger"}}) {
      DockerContainer container;
      container.id = "abc";
      container.name = "web";
      container.image = "tbox:1";
      container.state = c.state;
      auto* dialog = open_container_details(container, host.port(), nullptr, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      EXPECT_EQ(shared::testing::tint_fault(dialog->findChild<QWidget*>("container-dialog-state"),
                                            shared::tone_color(c.tone)),
                "")
          << c.tone << (dark ? " dark" : " light");
      dialog->close();
    }
  }
}

// The volume's badge and the container's state tag stand on the title's first line, after the
// name; the kind or image line stays under them.
TEST(DockerDialogs, TheBadgeStandsBesideTheTitle) {
  i18n::set_locale("en");
  shared::testing::ThemeForATest theme;
  theme.use(false);
  tool_panel::FakeHost host;
  DockerVolume unused{"cache", "local", "/var/lib/docker/volumes/cache", {}};
  DockerContainer container;
  container.id = "abc";
  container.name = "web";
  container.image = "tbox:1";
  container.state = ContainerState::Running;
  struct Case {
    // A function and not a ready dialog, so that each dialog is opened in its own turn of the loop
    // and closed before the next.
    std::function<shared::Dialog*()> open;
    const char* name;
    const char* badge;
    QString second;
  };
  for (const Case& c :
       {Case{[&] { return open_object_details(volume_row(unused), host.port(), nullptr, nullptr); }, "cache",
             "docker-dialog-badge", QString::fromUtf8(object_kind_label(DockerObjectKind::Volume))},
        Case{[&] { return open_container_details(container, host.port(), nullptr, nullptr); }, "web",
             "container-dialog-state", "tbox:1"}}) {
    // The event loop runs while the window is awaited. A QPointer turns null if the dialog is
    // destroyed meanwhile, where a plain pointer would dangle.
    QPointer<shared::Dialog> dialog = c.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* badge = dialog->findChild<QWidget*>(c.badge);
    EXPECT_EQ(shared::testing::beside_fault(dialog, shared::remote_text(c.name), badge), "") << c.name;

    QLabel* second = nullptr;
    // Hidden labels are passed over, and a label counts by its text or its accessible name. The
    // loop doesn't stop at a match, so the last one found is the one measured.
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->isVisible() && (l->text().contains(c.second) || l->accessibleName().contains(c.second))) second = l;
    ASSERT_NE(second, nullptr) << c.name;
    // Both heights are mapped into the dialog, since the two widgets may have different parents.
    // One pixel of overlap is allowed: with the badge ending at y 40, the second line may start at
    // 39 or lower down, not at 38.
    EXPECT_GE(second->mapTo(dialog, QPoint(0, 0)).y(), badge->mapTo(dialog, QPoint(0, badge->height())).y() - 1)
        << c.name << ": the second line is under the first";
    dialog->close();
  }
}

TEST(DockerPanelReads, VersionsOncePerSessionAndAgainAfterAFailure) {
  i18n::set_locale("en");
  tool_panel::FakeHost host;
  const auto port = host.port();
  DockerPanel panel;
  panel.follow({PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 3}}, true});
  // The two good replies are told apart by what they hold: this one has versions and no container,
  // the next has one container and no versions. After the second, a version in the inventory can
  // only have been carried over.
  const std::string full = "@@version\n24.0.7\n@@compose\n2.24.0\n@@containers\n@@volumes\n@@images\n@@networks\n";
  const std::string lists =
      "@@containers\n{\"ID\":\"abc\",\"Names\":\"web\",\"Image\":\"nginx\",\"State\":\"running\"}\n"
      "@@volumes\n@@images\n@@networks\n";
  const std::string down =
      "@@containers\n@@version\nCannot connect to the Docker daemon at unix:///var/run/docker.sock.\n"
      "@@volumes\n@@images\n@@networks\n";
  struct Step {
    std::uint64_t session;
    const std::string& answer;
    bool asks_versions;
    std::size_t containers;  // none when the reading failed
    bool failed;
  };
  // The lists reply leaves one container, and the failure after it keeps that one while making the
  // next refresh ask for the versions again. Session 2 then asks although nothing has failed,
  // because the known versions belong to session 1.
  const Step steps[] = {
      {1, full, true, 0, false},   {1, lists, false, 1, false}, {1, down, false, 1, true},   {1, full, true, 0, false},
      {1, lists, false, 1, false}, {2, full, true, 0, false},   {2, lists, false, 1, false},
  };
  bool first = true;
  for (const auto& step : steps) {
    SCOPED_TRACE(host.sent.size());
    host.session = step.session;
    // follow() has already sent the first command, so a refresh in the first round would send
    // another one before the first was answered.
    if (!first) panel.refresh();
    first = false;
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.back(), step.asks_versions ? listing_command() : lists_command());
    // Nothing is waited for after this: once answer() returns, the reading has been filed and can
    // be checked.
    ASSERT_TRUE(host.answer(step.answer));
    const auto* reading = panel.current_reading();
    ASSERT_TRUE(reading && reading->inventory);
    EXPECT_EQ(reading->message.has_value(), step.failed);
    // The versions are checked after every step, the failed one and the lists-only ones included,
    // since none of them may lose what was read before.
    EXPECT_EQ(reading->inventory->version, "24.0.7");
    EXPECT_EQ(reading->inventory->compose, "2.24.0");
    EXPECT_EQ(reading->inventory->containers.size(), step.containers);
  }
}

// What the panel shows for each reading: a failed re-read keeps the listing with the
// failure line under its header; a notice of Docker's own stands in place of the listing.
TEST(DockerPanelReads, EachReadingShowsItsFace) {
  i18n::set_locale("en");
  tool_panel::FakeHost host;
  DockerPanel panel;
  panel.follow({PanelTarget{host.port(), app::TabRef{app::TabKind::RemoteTerminal, 3}}, true});
  // The panel is never shown in this test, so isVisible() would be false for everything in it.
  // isVisibleTo asks whether the widget would show if the panel did.
  const auto shown = [&](const char* id) { return panel.findChild<QWidget*>(id)->isVisibleTo(&panel); };
  const auto label = [&](const char* id) { return panel.findChild<QLabel*>(id); };
  const std::string lists = "@@version\n24.0.7\n@@compose\n2.24.0\n@@containers\n@@volumes\n@@images\n@@networks\n";
  const std::string down =
      "@@containers\n@@version\nCannot connect to the Docker daemon.\n@@volumes\n@@images\n@@networks\n";
  // Three ways a read can end: a reply with output, an error from the transport, and a queue that
  // closes with nothing in it.
  enum class Reply { Output, Error, None };
  struct Step {
    Reply reply;
    const std::string* output;
    bool listing;
    QString failure;  // empty: the failure line is hidden
    QString notice;   // empty: the notice is hidden
    QString tone;
  };
  // Each outcome follows another kind, so what the last one showed must also go away: the third
  // step clears the failure line of the second, and the fourth takes down a listing that was on
  // show. The null outputs are not dereferenced, as those steps don't take the Output branch.
  const Step steps[] = {
      {Reply::Output, &lists, true, {}, {}, {}},
      {Reply::Error, nullptr, true, "Couldn\u2019t load: channel refused", {}, {}},
      {Reply::Output, &lists, true, {}, {}, {}},
      {Reply::Output, &down, false, {}, "Couldn\u2019t read Docker: Docker isn\u2019t running", "danger"},
      {Reply::None,
       nullptr,
       false,
       {},
       "The terminal isn\u2019t connected. Once it is, the host\u2019s containers show here.",
       "muted"},
  };
  bool first = true;
  for (const auto& step : steps) {
    SCOPED_TRACE(host.sent.size());
    if (!first) panel.refresh();
    first = false;
    ASSERT_FALSE(host.replies.empty());
    if (step.reply == Reply::Output) {
      ASSERT_TRUE(host.answer(*step.output));
    } else {
      // For Error a value is queued before the queue is dropped; for None it is dropped empty,
      // which the panel takes as a terminal that isn't connected. deliver() then lets the panel
      // see the outcome.
      if (step.reply == Reply::Error) (void)host.replies.back().send(std::unexpected(std::string("channel refused")));
      host.replies.pop_back();  // a reply queue closed without an answer
      host.deliver();
    }
    EXPECT_FALSE(shown("docker-loading"));
    EXPECT_EQ(shown("docker-tabs"), step.listing);
    EXPECT_EQ(shown("docker-failure"), !step.failure.isEmpty());
    if (!step.failure.isEmpty()) {
      EXPECT_EQ(label("docker-failure")->accessibleName(), step.failure);
    }
    EXPECT_EQ(shown("docker-message"), !step.notice.isEmpty());
    if (!step.notice.isEmpty()) {
      EXPECT_EQ(label("docker-message")->text().toStdString(), step.notice.toStdString());
      EXPECT_EQ(label("docker-message")->property("kitTone").toString(), step.tone);
    }
    if (step.listing) {
      const QLabel* summary = label("docker-summary");
      // U+2068 opens a Unicode isolate, which keeps text from the host from changing the direction
      // of the words around it. It comes first in the label, so the expected prefix must include
      // it.
      EXPECT_TRUE(summary->text().startsWith("\u2068Docker 24.0.7")) << summary->text().toStdString();
      EXPECT_EQ(summary->toolTip(), summary->text());
      EXPECT_EQ(summary->accessibleName(), summary->text());
    }
  }
}

// Every tab of the listing is drawn whole, its count included, in every language, however
// narrow the panel is asked to be: the panel keeps the width its tabs need.
TEST(DockerPanelReads, EveryTabIsDrawnWholeInEveryLanguage) {
  tool_panel::FakeHost host;
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    SCOPED_TRACE(locale);
    // Set before the panel is built, so its tabs are made in this language. Each round has a new
    // window, which deletes its panel with it.
    i18n::set_locale(locale);
    QWidget window;
    auto* panel = new DockerPanel(&window);
    auto* column = new QVBoxLayout(&window);
    // Without margins, the width asked of the window falls on the panel alone.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel);
    panel->follow({PanelTarget{host.port(), app::TabRef{app::TabKind::RemoteTerminal, 3}}, true});
    ASSERT_TRUE(host.answer("@@version\n24.0.7\n@@compose\n2.24.0\n@@containers\n@@volumes\n@@images\n@@networks\n"));
    // 160 pixels is meant to be too narrow. The layout's minimum size can push the window wider,
    // and the checks below hold only if the panel asks for enough.
    window.resize(160, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* tabs = panel->findChild<QTabBar*>("docker-tab-bar");
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->isVisible());
    // The bar is mapped into the window to compare the two, while tabRect is already in the bar's
    // own coordinates and is compared with its rect. A tab scrolled out of the bar would lie
    // outside that rect.
    const QRect bar(tabs->mapTo(&window, QPoint()), tabs->size());
    EXPECT_TRUE(window.rect().contains(bar)) << "the bar within the window";
    for (int i = 0; i < tabs->count(); ++i) {
      const QRect tab = tabs->tabRect(i);
      SCOPED_TRACE(tabs->tabText(i).toStdString());
      EXPECT_TRUE(tabs->rect().contains(tab)) << "the tab within its bar";
      // A tab narrower than its text would have to cut or shorten it.
      EXPECT_GE(tab.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i))) << "the text whole";
    }
  }
  // The locale outlives this test, so it is put back for the tests that follow.
  i18n::set_locale("en");
}

TEST_F(DockerPanelUi, ListsFoldsAndOffersTheCommands) {
  // Declared before the panel, so the panel is destroyed first, while the terminal it follows
  // still exists.
  Host host(*engine_);
  DockerPanel panel;
  panel.resize(420, 700);
  panel.show();
  // Before it has anything to follow, the panel shows its loading state.
  EXPECT_TRUE(panel.findChild<QWidget*>("docker-loading")->isVisible());
  ASSERT_TRUE(host.running()) << host.server.log();
  panel.follow(
      {PanelTarget{tool_panel::terminal_port(*host.view), app::TabRef{app::TabKind::RemoteTerminal, 1}}, true});
  // A reading may hold a message and no inventory, so the wait is for the inventory itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.current_reading() && panel.current_reading()->inventory; }, 30000));

  auto* rows = panel.findChild<QAbstractItemView*>("docker-rows");
  auto* tabs = panel.findChild<QTabBar*>("docker-tab-bar");
  ASSERT_TRUE(rows && tabs);
  EXPECT_TRUE(panel.findChild<QLabel*>("docker-summary")->text().startsWith("\u2068Docker 20.10"));
  QStringList tab_texts;
  for (int i = 0; i < tabs->count(); ++i) tab_texts << tabs->accessibleTabName(i);
  // Stopped containers count too: the three are shop-web-1, shop-db-1 and lonely. The four
  // networks are shopnet and the three that Docker brings itself.
  EXPECT_EQ(tab_texts, (QStringList{"Containers 3", "Volumes 2", "Images 1", "Networks 4"}));
  // Two containers, one running: folded.
  EXPECT_EQ(ids_of(rows), (QStringList{"docker-project-line:shop", "docker-standalone", "docker-container:lonely"}));
  EXPECT_EQ(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "\u2068shop\u2069 · 1/2 running");
  EXPECT_EQ(rows->model()->index(0, 0).data(ButtonIdsRole).toStringList(),
            (QStringList{"docker-stop:project:shop", "docker-restart:project:shop"}));
  // An exited container offers Start where the partly running project above offers Stop.
  EXPECT_EQ(rows->model()->index(2, 0).data(ButtonIdsRole).toStringList(),
            (QStringList{"docker-start:lonely", "docker-restart:lonely", "docker-more:lonely"}));
  grab(panel, "docker-panel-light.png");

  // Unfolding puts two rows under the project line, db before web although web was created first.
  // lonely moves from row 2 to row 4.
  panel.toggle_project("shop");
  EXPECT_EQ(ids_of(rows), (QStringList{"docker-project-line:shop", "docker-container:shop-db-1",
                                       "docker-container:shop-web-1", "docker-standalone", "docker-container:lonely"}));
  EXPECT_EQ(rows->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
            "\u2068shop-web-1\u2069 · Running · \u2068tbox:1\u2069");
  apply_theme(true);
  grab(panel, "docker-panel-dark.png");
  // Back to light, so the later pictures and tests don't inherit the dark theme.
  apply_theme(false);

  // By keyboard: the menu key (as the window sends it) on a row offers every button of it.
  rows->setFocus();
  // The keyboard event below carries the position (0, 0), which says nothing about the row meant,
  // so the current row has to decide. Row 4 is lonely, and the entries checked are those of a
  // stopped container.
  rows->setCurrentIndex(rows->model()->index(4, 0));
  QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(), rows->mapToGlobal(QPoint()));
  QApplication::sendEvent(rows, &menu_key);
  QMenu* menu = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (menu = panel.findChild<QMenu*>("docker-menu")) && menu->isVisible(); }, 5000));
  QStringList entries;
  for (auto* action : menu->actions())
    if (!action->isSeparator()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{"Start", "Restart", "Details and logs"}));
  menu->close();

  tabs->setCurrentIndex(1);
  EXPECT_EQ(ids_of(rows), (QStringList{"docker-volume:shopdata", "docker-volume:spare"}));
  // The accessible text joins its parts with " · ", and section -1 takes the last of them, the
  // volume's use. shopdata is mounted in shop-web-1.
  EXPECT_EQ(rows->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().section(" · ", -1), "In use");
  tabs->setCurrentIndex(3);
  EXPECT_EQ(ids_of(rows), (QStringList{"docker-network:bridge", "docker-network:host", "docker-network:none",
                                       "docker-network:shopnet"}));
  // The picture needs texts in Japanese; English comes back right after it because the message
  // checked below is in English.
  i18n::set_locale("ja");
  panel.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(panel); }, 30000));
  grab(panel, "docker-panel-networks-ja.png");
  i18n::set_locale("en");

  // The engine refusing to list reads as a message, the last listing kept beneath it.
  const auto* kept = panel.current_reading()->inventory.get();
  DockerReading reading;
  // The true marks a reply cut at the transport's limit. It goes into a new reading and not the
  // panel's: the version it did carry is not filed, so the inventory stays null beside the
  // message.
  apply_docker_listing(reading, terminal::ExecOutput{"@@version\n24.0.7\n", true});
  ASSERT_TRUE(reading.message);
  EXPECT_EQ(message_text(*reading.message).toStdString(),
            "The host’s Docker listing is over 1 MiB, more than a reading can carry.");
  EXPECT_EQ(reading.inventory, nullptr);
  EXPECT_NE(kept, nullptr);
}

TEST_F(DockerPanelUi, ContainerDetailsReadInspectOnceAndLogsOnFirstVisit) {
  Host host(*engine_);
  ASSERT_TRUE(host.running()) << host.server.log();
  DockerContainer web;
  // The dialog gets the container's real id from the engine, since it reads the details from the
  // host.
  web.id = engine_->must({"inspect", "-f", "{{.Id}}", "shop-web-1"});
  web.name = "shop-web-1";
  web.image = "tbox:1";
  web.state = ContainerState::Running;
  auto* dialog = open_container_details(web, tool_panel::terminal_port(*host.view), nullptr, nullptr);
  // This widget appears once the inspect reply has been read, so its presence marks the end of the
  // first read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QWidget*>("container-details") != nullptr; }, 20000));
  EXPECT_NE(dialog->findChild<QWidget*>("container-basics:name"), nullptr);
  // The row is named after the volume and reads out the path inside the container, from the "-v
  // shopdata:/data" of the setup.
  EXPECT_EQ(dialog->findChild<QWidget*>("container-mounts:shopdata")->accessibleName(), "\u2068/data\u2069");
  // Running: Stop and Restart, no Delete.
  EXPECT_NE(dialog->findChild<shared::Button*>("container-dialog-stop"), nullptr);
  EXPECT_EQ(dialog->findChild<shared::Button*>("container-dialog-start"), nullptr);
  EXPECT_EQ(dialog->findChild<shared::Button*>("container-dialog-remove"), nullptr);
  // The copy button exists from the start but stays hidden until the logs are on show.
  auto* copy = dialog->findChild<QWidget*>("container-copy-logs");
  EXPECT_FALSE(copy->isVisible());
  grab(*dialog, "docker-container-details.png");

  auto* view = dynamic_cast<ContainerDetailsView*>(dialog->findChild<QWidget*>("container-tabs"));
  ASSERT_NE(view, nullptr);
  auto* tabs = dialog->findChild<QTabBar*>("container-tab-bar");
  tabs->setCurrentIndex(1);
  auto* text = dialog->findChild<QPlainTextEdit*>("container-output");
  // Visiting the tab is what asks for the logs, so the text comes only after a round trip to the
  // host.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->isVisible(); }, 20000));
  // The space before the word means that something stands before it on the line, and the match at
  // the end allows no line break after it.
  EXPECT_TRUE(text->toPlainText().endsWith(" listening")) << text->toPlainText().toStdString();
  EXPECT_TRUE(copy->isVisible());
  // Leaving the logs hides the copy button again, and coming back finds them still marked as asked
  // for.
  tabs->setCurrentIndex(0);
  EXPECT_FALSE(copy->isVisible());
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(testing::logs_asked(*view));
  grab(*dialog, "docker-container-logs.png");
  dialog->close();
}

TEST_F(DockerPanelUi, ObjectDetailsAndTheGoneObject) {
  Host host(*engine_);
  ASSERT_TRUE(host.running()) << host.server.log();
  DockerNetwork bridge{"bridge", "bridge", "bridge", "local", {}};
  // The first field above is a stand-by id, replaced here by the engine's own.
  bridge.id = engine_->must({"network", "inspect", "-f", "{{.Id}}", "bridge"});
  auto* dialog = open_object_details(network_row(bridge), tool_panel::terminal_port(*host.view), nullptr, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QWidget*>("network-basics:name") != nullptr; }, 20000));
  auto* remove = dialog->findChild<shared::Button*>("docker-dialog-remove");
  ASSERT_NE(remove, nullptr);
  // Docker's own network can't be deleted, so the button is there but disabled, and reading the
  // details doesn't enable it.
  EXPECT_FALSE(remove->isEnabled());
  grab(*dialog, "docker-network-details.png");
  dialog->close();

  // The engine has no volume of this name, so the read reaches the host and finds nothing.
  DockerVolume gone{"no-such-volume", "local", "/nowhere", {}};
  auto* second = open_object_details(volume_row(gone), tool_panel::terminal_port(*host.view), nullptr, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->findChild<QLabel*>("docker-details-unknown") != nullptr; }, 20000));
  EXPECT_EQ(second->findChild<QLabel*>("docker-details-unknown")->text().toStdString(),
            "Couldn’t read this volume. It may have been deleted.");
  // The row given says that no container uses the volume, and the failed read doesn't take the
  // Delete button away.
  EXPECT_TRUE(second->findChild<shared::Button*>("docker-dialog-remove")->isEnabled());
  second->close();
}

}  // namespace
}  // namespace korvane::docker
