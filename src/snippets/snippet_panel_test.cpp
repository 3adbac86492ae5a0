/*
 * Tests the snippets panel and its two dialogs through synthetic clicks, keys, hovers and drags.
 * The tests build on one fixture, whose store changes reach the panel's rows before the next line
 * reads them. What the panel asks for ends in the fixture's list of sent actions and goes no
 * further, so a click or drop is checked by its action while the store and the folds stay as they
 * were. The dialogs do write to the store, so their tests read the saved records back, and find
 * refusals in the window's notifications. Texts are compared in English, which the fixture sets
 * before it builds anything.
 */
#include "snippets/snippet_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QListView>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QStackedLayout>
#include <QTest>
#include <QTextDocumentFragment>
#include <string>
#include <string_view>

#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/drag.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/select.h"
#include "snippets/snippet_dialog.h"
#include "snippets/snippet_moves.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "snippets/testing/snippet_panel_watch.h"

namespace korvane::snippets {
namespace {

using app::ActionId;
// Short names so that a node reads as a pair in the tables and calls below: {C, docker} is the
// category with that id, {S, ps} the snippet.
constexpr NodeKind C = NodeKind::Category;
constexpr NodeKind S = NodeKind::Snippet;

// A window with the panel over a store on a real hosts database, and the actions it sent.
struct Fixture {
  // The order matters: the locale comes before the panel, which takes its texts while it is built,
  // and the store before the panel that shows it. The window is shown and its events run at the
  // end, because the tests ask the list for row rectangles and need a finished layout.
  Fixture() {
    i18n::set_locale("en");
    auto started = hosts::start_host_data(dir.path());
    EXPECT_FALSE(started.problem);
    store = std::make_shared<host::HostStore>(std::move(started.data));
    window.resize(360, 600);
    // Given a dispatcher, the panel hands its actions to this lambda instead of sending them up
    // the widget tree, so no workspace is needed. The window is its parent and deletes it.
    panel = new SnippetPanel(
        store, [this](const app::Action& a) { sent.push_back(a); }, &window);
    panel->resize(360, 600);
    window.show();
    QApplication::processEvents();
  }
  // Gives the new category's id, passed through from the lambda by update. Without a parent the
  // category stands at the top level.
  Id category(const char* name, std::optional<Id> parent = std::nullopt) {
    return store->update([&](hosts::HostData& d) { return hosts::add_snippet_category(d, name, parent); });
  }
  Id snippet(std::optional<Id> category, const char* name, const char* command, bool run_on_click = false) {
    return store->update([&](hosts::HostData& d) {
      // The scope is every host, so which terminal is followed plays no part in these tests.
      return hosts::add_snippet(d, {category, hosts::ScopeEveryHost{}, name, command, run_on_click});
    });
  }
  // In the coordinates of the list's viewport, the same that the mouse and drag events below are
  // sent in. The node needs a row at this moment: one inside a folded category or filtered out by
  // the search has no rectangle to aim at.
  QRect rect_of(SnippetNode node) const {
    auto* model = static_cast<SnippetRowsModel*>(testing::list(*panel)->model());
    return testing::list(*panel)->visualRect(model->index(model->row_of(node), 0));
  }
  // The panel switches between the list, the empty state and the no-match state in one stacked
  // layout; the current widget tells which is up.
  QWidget* shown_state() const { return panel->findChild<QStackedLayout*>()->currentWidget(); }
  // A drag of `node` over the list at `at`, then dropped there; gives what it sent.
  std::vector<app::Action> drop(SnippetNode node, QPoint at) {
    // Whatever earlier steps sent is dropped first, so the result holds this drop's actions alone
    // and an empty result means the drop was refused.
    sent.clear();
    QWidget* viewport = testing::list(*panel)->viewport();
    // The events only borrow the data, so it is kept here until the last of them has been handled.
    std::unique_ptr<QMimeData> data(shared::private_mime_data(kSnippetDragName, encode_dragged(node)));
    // Enter, move and drop go out in the order a real drag has, since the panel works out its drop
    // target while the drag moves and acts on it at the drop.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
    return std::exchange(sent, {});
  }

  // Declared first, so destroyed last: the store and the window with its panel are gone before the
  // directory that holds the database.
  testsupport::TempDir dir{"korvane-snippet-panel"};
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  SnippetPanel* panel = nullptr;
  // The rows the list draws, as its model holds them.
  const std::vector<SnippetTreeRow>& rows() const {
    // A reference into the model, whose rows are replaced at each change of the store, a fold or
    // the search; call it again after such a step instead of keeping the result.
    return static_cast<const SnippetRowsModel*>(testing::list(*panel)->model())->rows();
  }
  std::vector<app::Action> sent;
};

TEST(SnippetPanel, ShowsTheEmptyStateThenRowsSummaryAndTheNoMatchState) {
  Fixture f;
  EXPECT_EQ(f.shown_state()->objectName(), "snippets-empty");
  f.panel->findChild<shared::Button*>("snippets-empty-new")->click();
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].id, ActionId::NewSnippet);

  const Id docker = f.category("Docker");
  EXPECT_TRUE(same_node(f.rows().at(0).kind == C ? SnippetNode{C, f.rows()[0].id} : SnippetNode{}, {C, docker}));
  f.snippet(docker, "ps", "docker ps -a");
  // One of each takes the singular texts; the same line with two of each, below, takes the plural
  // ones.
  EXPECT_EQ(f.panel->summary(), "1 snippet · 1 category");
  f.snippet(std::nullopt, "list", "ls -la");
  f.category("Kube");
  EXPECT_EQ(f.panel->summary(), "2 snippets · 2 categories");
  EXPECT_EQ(f.shown_state(), testing::list(*f.panel));

  // No name or command here holds "zzz", so the list gives way to the no-match state.
  QTest::keyClicks(testing::search(*f.panel), "zzz");
  EXPECT_EQ(f.shown_state()->objectName(), "snippets-no-match");
  EXPECT_EQ(f.panel->summary(), "2 snippets · 2 categories") << "the summary counts the whole store";
  QTest::keyClick(testing::search(*f.panel), Qt::Key_Escape);
  EXPECT_TRUE(testing::search(*f.panel)->text().isEmpty());
  // Two categories and two snippets with nothing folded make four rows, so Escape has brought the
  // whole tree back.
  EXPECT_EQ(f.rows().size(), 4u);

  i18n::set_locale("ja");
  // The texts were set in English when the panel was built; this event is what makes it set them
  // again. The expected words come from localize, so the test does not depend on how the
  // translation reads.
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(f.panel, &change);
  EXPECT_EQ(testing::search(*f.panel)->placeholderText(), i18n::localize("snippets.panel.search"));
  EXPECT_EQ(f.panel->summary(), i18n::localize("snippets.panel.count.other", {{"count", "2"}}) + " · " +
                                    i18n::localize("snippets.panel.categories.other", {{"count", "2"}}));
  // The locale belongs to the process and not to the fixture, so it is put back for whatever runs
  // next.
  i18n::set_locale("en");
}

TEST(SnippetPanel, ClicksKeysAndTheRunSlotSendTheirActions) {
  Fixture f;
  const Id docker = f.category("Docker");
  const Id ps = f.snippet(docker, "ps", "docker ps -a");
  const Id quick = f.snippet(docker, "quick", "uptime", true);
  QWidget* viewport = testing::list(*f.panel)->viewport();
  struct Case {
    SnippetNode row;
    bool on_slot;
    ActionId want;
    app::Payload payload;
  };
  // The flag in CommandToEnter says whether the command runs. ps does not run on click, so its row
  // gives false and its run slot true; quick does, so a click on its row already gives true.
  for (const Case& c : std::vector<Case>{
           {{C, docker}, false, ActionId::ToggleSnippetCategory, app::RecordId{std::uint64_t(docker)}},
           {{S, ps}, false, ActionId::EnterCommand, app::CommandToEnter{"docker ps -a", false}},
           {{S, ps}, true, ActionId::EnterCommand, app::CommandToEnter{"docker ps -a", true}},
           {{S, quick}, false, ActionId::EnterCommand, app::CommandToEnter{"uptime", true}},
       }) {
    // The toggle from the first case is only recorded, never carried out, so Docker stays open and
    // the rows of its snippets can still be clicked in the next cases.
    f.sent.clear();
    const QRect row = f.rect_of(c.row);
    // Twenty pixels in from the right edge lies in the run slot; forty from the left lies on the
    // row's own part.
    const QPoint at =
        c.on_slot ? QPoint(row.right() - 20, row.center().y()) : QPoint(row.left() + 40, row.center().y());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    ASSERT_EQ(f.sent.size(), 1u) << c.row.id << " ";
    EXPECT_EQ(f.sent[0], app::make_action(c.want, c.payload));
  }
  // The keyboard: Enter on the current row does what its click does.
  f.sent.clear();
  testing::list(*f.panel)->setFocus();
  // Row 0 is Docker and row 1 its first snippet, ps, so Enter must send what the plain click on ps
  // sent.
  testing::list(*f.panel)->setCurrentIndex(testing::list(*f.panel)->model()->index(1, 0));
  QTest::keyClick(testing::list(*f.panel), Qt::Key_Return);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0], app::make_action(ActionId::EnterCommand, app::CommandToEnter{"docker ps -a", false}));
}

// The pointer over a snippet row brings its run button: named "Run", its tooltip by the
// snippet's flag, and a click runs the command, a CR after it.
TEST(SnippetPanel, TheRunButtonIsNamedRunAndItsTooltipFollowsRunOnClick) {
  Fixture f;
  const Id ps = f.snippet(std::nullopt, "ps", "docker ps -a");
  const Id quick = f.snippet(std::nullopt, "quick", "uptime", true);
  QWidget* viewport = testing::list(*f.panel)->viewport();
  // The kit writes tooltips as rich text that does not break: read as plain words.
  const auto tip = [] {
    // Qt shows a tooltip in a top-level widget of its private class QTipLabel, which can only be
    // recognised by its class name. No visible one gives an empty string, which matches neither
    // expected text.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible())
        return QTextDocumentFragment::fromHtml(qobject_cast<QLabel*>(w)->text())
            .toPlainText()
            .replace(QChar(0xA0), u' ');
    return QString();
  };
  const struct {
    Id id;
    QString tooltip;
    const char* command;
  } cases[] = {{ps, "Run", "docker ps -a"}, {quick, "Runs on click", "uptime"}};
  for (const auto& c : cases) {
    const QRect row = f.rect_of({S, c.id});
    // A quarter of the way along the row, well away from the slot: the button has to appear for a
    // pointer elsewhere in the row too.
    QTest::mouseMove(viewport, QPoint(row.center().x() / 2, row.center().y()));
    // The panel has one run button that moves from row to row, and its element id carries the id
    // of the snippet it stands for. Waiting for this id proves that the button has changed rows,
    // not merely that it is visible.
    const std::string id = "snippet-run:" + std::to_string(c.id);
    shared::IconButton* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (button = ui::find_element<shared::IconButton>(f.panel, id)) && button->isVisible(); }, 5000))
        << id;
    EXPECT_TRUE(row.contains(button->geometry().center())) << "in its own row";
    EXPECT_EQ(button->accessibleName(), "Run");
    const QPoint at = button->rect().center();
    // Sent straight to the button, so the tooltip comes up without the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(tip(), c.tooltip);
    f.sent.clear();
    button->click();
    ASSERT_EQ(f.sent.size(), 1u);
    // The flag is true for both snippets: the button runs ps as well, although a click on its row
    // would only insert it.
    EXPECT_EQ(f.sent[0], app::make_action(ActionId::EnterCommand, app::CommandToEnter{c.command, true}));
  }
  // Off the rows the button goes.
  QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // quick was hovered last, so the button would still carry its id. Hidden, or no longer
        // found under that id, both count as gone.
        auto* button = ui::find_element<shared::IconButton>(f.panel, "snippet-run:" + std::to_string(quick));
        return !button || !button->isVisible();
      },
      5000));
}

TEST(SnippetPanel, FoldingRevealAndSearchShapeTheRows) {
  Fixture f;
  const Id docker = f.category("Docker");
  const Id compose = f.category("Compose", docker);
  f.snippet(compose, "up", "docker compose up");
  f.panel->toggle_snippet_category_folded(docker);
  // Docker, Compose and up make three rows; folding Docker leaves its own. The count is still 1,
  // so it takes in snippets of subcategories, as up sits in Compose and not directly in Docker.
  ASSERT_EQ(f.rows().size(), 1u);
  EXPECT_TRUE(f.rows()[0].collapsed);
  EXPECT_EQ(f.rows()[0].count, 1u);
  // A new snippet two levels into a folded category opens the way to it.
  const Id down = f.snippet(compose, "down", "docker compose down");
  // Docker, Compose, up and down: the fold made above is undone, and the new snippet becomes the
  // current row.
  EXPECT_EQ(f.rows().size(), 4u);
  auto* model = static_cast<SnippetRowsModel*>(testing::list(*f.panel)->model());
  EXPECT_EQ(testing::list(*f.panel)->currentIndex().row(), model->row_of({S, down}));
  f.panel->toggle_snippet_category_folded(docker);
  // Matching ignores case: "UP" finds up, and Docker and Compose stay as the way to it. down holds
  // no "up" in its name or command, which leaves three rows.
  testing::search(*f.panel)->setText("UP");
  ASSERT_EQ(f.rows().size(), 3u) << "a search opens folded categories";
  EXPECT_FALSE(f.rows()[0].collapsed);
  // The search opens categories for display only; the remembered fold of Docker is kept while the
  // row reports itself open.
  EXPECT_EQ(testing::collapsed(*f.panel), (std::unordered_set<Id>{docker}));
}

TEST(SnippetPanel, ContextMenusOfferWhatTheirRowCanDo) {
  Fixture f;
  const Id docker = f.category("Docker");
  const Id ps = f.snippet(docker, "ps", "docker ps\n-a");
  // Each call fills a fresh menu and lists the entries by object name, with "-" for a separator,
  // so neither the locale nor the labels matter.
  auto entries = [&](std::optional<SnippetNode> node) {
    shared::Menu menu("m");
    f.panel->fill_context_menu(menu, node);
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    return out;
  };
  EXPECT_EQ(entries(SnippetNode{C, docker}),
            (std::vector<std::string>{"snippets-menu-new-snippet-in", "snippets-menu-new-subcategory", "-",
                                      "snippets-menu-rename-category", "-", "snippets-menu-delete-category"}));
  EXPECT_EQ(entries(SnippetNode{S, ps}),
            (std::vector<std::string>{"snippets-menu-insert", "snippets-menu-run", "snippets-menu-copy", "-",
                                      "snippets-menu-edit", "snippets-menu-delete"}));
  EXPECT_EQ(entries(std::nullopt),
            (std::vector<std::string>{"snippets-menu-new-snippet", "snippets-menu-new-category"}));
  EXPECT_TRUE(entries(SnippetNode{S, 999}).empty()) << "a snippet gone since the rows were made";

  shared::Menu menu("m");
  f.panel->fill_context_menu(menu, SnippetNode{S, ps});
  // Insert sends the command with its line break intact and the flag false; Copy also goes out as
  // an action, so the test need not look at the clipboard.
  menu.findChild<QAction*>("snippets-menu-insert")->trigger();
  menu.findChild<QAction*>("snippets-menu-copy")->trigger();
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0], app::make_action(ActionId::EnterCommand, app::CommandToEnter{"docker ps\n-a", false}));
  EXPECT_EQ(f.sent[1], app::make_action(ActionId::CopyCommand, app::Text{"docker ps\n-a"}));
}

TEST(SnippetPanel, DropsMoveByTheRulesAndOnlyWithoutASearch) {
  Fixture f;
  const Id docker = f.category("Docker");
  const Id compose = f.category("Compose", docker);
  const Id kube = f.category("Kube");
  const Id ps = f.snippet(docker, "ps", "docker ps");
  const Id up = f.snippet(compose, "up", "docker compose up");
  // Two places to aim at in a row: its centre, and a point two pixels below its top edge. Near the
  // top of a snippet row a drop means before that snippet, while a category row takes a snippet in
  // even there.
  auto middle = [&](SnippetNode n) { return f.rect_of(n).center(); };
  auto top = [&](SnippetNode n) { return f.rect_of(n).topLeft() + QPoint(30, 2); };
  // The one action a permitted drop sends. The moves are recorded and not carried out, so up is
  // still in Compose for each drop below.
  auto moved = [](hosts::SnippetNode node, hosts::SnippetPlacement place) {
    return std::vector<app::Action>{app::make_action(ActionId::MoveSnippetNode, move_action_of(node, place))};
  };
  EXPECT_EQ(f.drop({S, up}, top({C, kube})), moved({S, up}, hosts::PlaceInto{kube}));
  EXPECT_EQ(f.drop({S, up}, top({S, ps})), moved({S, up}, hosts::PlaceBefore{{S, ps}}));
  EXPECT_EQ(f.drop({C, compose}, middle({C, kube})), moved({C, compose}, hosts::PlaceInto{kube}));
  EXPECT_TRUE(f.drop({C, docker}, middle({C, compose})).empty()) << "into its own subcategory";
  EXPECT_TRUE(f.drop({C, kube}, middle({S, ps})).empty()) << "a snippet row swallows a category";
  EXPECT_TRUE(f.drop({S, ps}, middle({S, ps})).empty()) << "on itself";
  // The empty part under the last row, which stands for the top level.
  const QPoint below(20, testing::list(*f.panel)->viewport()->height() - 5);
  EXPECT_EQ(f.drop({S, up}, below), moved({S, up}, hosts::PlaceTopLevel{}));
  // The target marked during the last drag must not outlive its drop.
  EXPECT_FALSE(testing::drop_target(*f.panel));

  // Another program's drag is not ours to take.
  QMimeData text;
  text.setText("ls");
  // The middle of Kube took a category a few lines up, so the place is a good one and only the
  // plain text in the data can be the reason to refuse.
  QDragEnterEvent foreign(middle({C, kube}), Qt::CopyAction, &text, Qt::LeftButton, {});
  QApplication::sendEvent(testing::list(*f.panel)->viewport(), &foreign);
  EXPECT_FALSE(foreign.isAccepted());

  // "docker" is in up's command, so the snippet is still listed, and the place is the one that
  // moved it to the top level before. The search is the only difference.
  testing::search(*f.panel)->setText("docker");
  EXPECT_TRUE(f.drop({S, up}, below).empty()) << "no drops while a search filters the rows";
}

// Dialogs are top-level widgets, found by object name. The check for visible passes over one that
// is closed but not yet deleted, which matters where a test opens the same dialog again. Gives
// null when none is open.
shared::Dialog* open_dialog(const char* id) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == id) return d;
  return nullptr;
}

// The message of the last toast in the window's notification area, or an empty string when there
// is none.
QString last_notice(QWidget* window) {
  auto toasts = shared::testing::toasts(shared::notification_area(window));
  return toasts.empty() ? QString() : toasts.back()->notification().message;
}

// In the command, Enter types a line and Ctrl+Enter saves, as the keys reach the dialog.
TEST(SnippetDialogs, CtrlEnterInTheCommandSaves) {
  Fixture f;
  open_snippet_dialog(NewSnippet{std::nullopt}, f.store, &f.window);
  shared::Dialog* dialog = open_dialog("snippet-dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<shared::TextInput*>("snippet-name")->setText("Two");
  auto* command = dialog->findChild<shared::TextArea*>("snippet-command");
  command->setFocus();
  QTest::keyClicks(command, "cd /tmp");
  QTest::keyClick(command, Qt::Key_Return);
  QTest::keyClicks(command, "ls");
  // The plain Enter went into the text, so the dialog must still be open.
  EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Open);
  QTest::keyClick(command, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Confirmed);
  ASSERT_EQ(f.store->data().snippets.size(), 1u);
  // The two typed lines with one break between them: Ctrl+Enter saves without adding a line of its
  // own.
  EXPECT_EQ(f.store->data().snippets[0].command, "cd /tmp\nls");
}

// The colour of a field's left border as drawn.
QColor left_border(QWidget* field) {
  // Pending events run first so that the grab shows the field's present state. The pixel is at the
  // very edge, halfway down, where the corners cannot affect it.
  QApplication::processEvents();
  return field->grab().toImage().pixelColor(0, field->height() / 2);
}

// A refused name or command marks its field with the danger border, in both dialogs, and
// typing there clears it.
TEST(SnippetDialogs, ARefusedNameOrCommandIsMarkedInItsField) {
  Fixture f;
  // Needed by the last case, whose name must clash with a category already at the top level.
  f.category("Docker");
  struct Case {
    const char* dialog;
    const char* name;
    const char* command;  // none: the category dialog, which has no command
    const char* refused;  // the field marked
  };
  // A name of spaces, a command of nothing but white space, an empty category name and one already
  // taken. In the second case the name is good, so the refusal must fall on the command.
  const Case cases[] = {
      {"snippet-dialog", "   ", "ls", "snippet-name"},
      {"snippet-dialog", "Up", " \n\t ", "snippet-command"},
      {"snippet-category-dialog", "", nullptr, "snippet-category-name"},
      {"snippet-category-dialog", "Docker", nullptr, "snippet-category-name"},
  };
  shared::testing::ThemeForATest theme;
  // Four cases in two themes make eight dialogs, one after the other.
  for (const bool dark : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.refused) + " '" + c.name + "' dark " + std::to_string(dark));
      theme.use(dark);
      // Read after the theme is set, since the colour is the current theme's.
      const QColor danger = shared::kit_style().color("danger.background");
      const bool snippet = std::string_view(c.dialog) == "snippet-dialog";
      if (snippet)
        open_snippet_dialog(NewSnippet{std::nullopt}, f.store, &f.window);
      else
        open_category_dialog(NewTopLevel{}, f.store, &f.window);
      shared::Dialog* dialog = open_dialog(c.dialog);
      ASSERT_NE(dialog, nullptr);
      auto* name = dialog->findChild<shared::TextInput*>(snippet ? "snippet-name" : "snippet-category-name");
      ASSERT_NE(name, nullptr);
      name->setText(c.name);
      if (c.command) dialog->findChild<shared::TextArea*>("snippet-command")->setPlainText(c.command);
      auto* refused = dialog->findChild<QWidget*>(c.refused);
      ASSERT_NE(refused, nullptr);
      // Without this check, a field drawn with that border from the start would pass the one after
      // the refusal.
      EXPECT_NE(left_border(refused), danger) << "not marked before the refusal";
      dialog->confirm();
      ASSERT_EQ(dialog->outcome(), shared::Dialog::Outcome::Open);
      EXPECT_EQ(left_border(refused), danger) << left_border(refused).name().toStdString();
      // The category dialog has no command field, so the lookup gives null there and the loop
      // passes over it.
      for (QWidget* other : {static_cast<QWidget*>(name), dialog->findChild<QWidget*>("snippet-command")})
        if (other && other != refused) {
          EXPECT_NE(left_border(other), danger) << "only the refused field";
        }
      QTest::keyClicks(refused, "x");
      EXPECT_NE(left_border(refused), danger) << "typing clears the mark";
      // Closed and its events run before the next turn, which opens a dialog and looks it up by
      // the same name.
      dialog->cancel();
      QApplication::processEvents();
    }
  EXPECT_EQ(f.store->data().snippet_categories.size(), 1u) << "nothing refused was saved";
}

TEST(SnippetDialogs, RefusalsAreTheWindowsNotificationAndSavesReachTheStore) {
  Fixture f;
  const Id docker = f.category("Docker");
  const Id compose = f.category("Compose", docker);
  open_snippet_dialog(NewSnippet{compose}, f.store, &f.window);
  shared::Dialog* dialog = open_dialog("snippet-dialog");
  ASSERT_NE(dialog, nullptr);
  // A nested category is shown by its whole path, and the one the dialog was opened for is already
  // chosen.
  EXPECT_EQ(dialog->findChild<shared::Select*>("snippet-category")->currentText(), "Docker / Compose");
  EXPECT_TRUE(dialog->findChild<shared::Switch*>("snippet-run-on-click")->isChecked());
  auto* name = dialog->findChild<shared::TextInput*>("snippet-name");
  auto* command = dialog->findChild<shared::TextArea*>("snippet-command");
  name->setText("   ");
  dialog->confirm();
  EXPECT_EQ(last_notice(&f.window), "Enter a name");
  // The name is good now, so the next refusal is about the command.
  name->setText("  Up  ");
  command->setPlainText(" \n\t ");
  dialog->confirm();
  EXPECT_EQ(last_notice(&f.window), "Enter a command");
  EXPECT_EQ(shared::testing::toasts(shared::notification_area(&f.window)).size(), 1u) << "one replaces the other";
  ASSERT_EQ(dialog->outcome(), shared::Dialog::Outcome::Open);
  const int short_height = command->height();
  // Thirty and forty lines are both past the limit, so the second text must leave the height as
  // the first made it.
  command->setPlainText(QString("echo\n").repeated(30));
  EXPECT_GT(command->height(), short_height);
  const int tall = command->height();
  command->setPlainText(QString("echo\n").repeated(40));
  EXPECT_EQ(command->height(), tall) << "the area stops growing at 12 rows";
  // Blank lines at the start and white space at the end are dropped, but the two spaces before
  // docker stay, as indentation can matter in a command. The name, in contrast, is trimmed on both
  // sides.
  command->setPlainText("\n\n  docker compose up  \n");
  dialog->confirm();
  EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Confirmed);
  ASSERT_EQ(f.store->data().snippets.size(), 1u);
  const auto saved = f.store->data().snippets[0];
  EXPECT_EQ(saved.name, "Up");
  EXPECT_EQ(saved.command, "  docker compose up");
  EXPECT_EQ(saved.category_id, std::optional<Id>(compose));
  QApplication::processEvents();
  EXPECT_TRUE(shared::testing::toasts(shared::notification_area(&f.window)).empty())
      << "the close dismissed the refusal";

  // The category dialog: a sibling's name is taken, case counts, and a rename never offers
  // the category itself or anything below it.
  open_category_dialog(NewIn{docker}, f.store, &f.window);
  dialog = open_dialog("snippet-category-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<shared::Select*>("snippet-category-parent")->currentText(), "Docker");
  // Trimmed before it is compared, so this is the same name as the Compose already in Docker.
  dialog->findChild<shared::TextInput*>("snippet-category-name")->setText(" Compose ");
  dialog->confirm();
  EXPECT_EQ(last_notice(&f.window), "A category with this name is already at this level");
  // Differs from its sibling only in case, which is enough to be accepted.
  dialog->findChild<shared::TextInput*>("snippet-category-name")->setText("compose");
  dialog->confirm();
  EXPECT_EQ(dialog->outcome(), shared::Dialog::Outcome::Confirmed);
  QApplication::processEvents();

  open_category_dialog(Rename{docker}, f.store, &f.window);
  dialog = open_dialog("snippet-category-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* parent = dialog->findChild<shared::Select*>("snippet-category-parent");
  // The store holds Docker and the two categories in it. Docker cannot go into itself or into
  // either of them, which leaves the top level as the one choice.
  ASSERT_EQ(parent->count(), 1) << "only the top level";
  dialog->findChild<shared::TextInput*>("snippet-category-name")->setText("");
  dialog->confirm();
  EXPECT_EQ(last_notice(&f.window), "Enter a category name");
  dialog->cancel();
}

}  // namespace
}  // namespace korvane::snippets
