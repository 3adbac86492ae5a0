// The Projects panel and its name dialog over a store on a real hosts database: what each
// button, click, key, menu and drop sends, and what the dialog stores.
#include "project/project_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QStackedLayout>
#include <QTest>
#include <QScrollBar>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "host_store/store.h"
#include "hosts/data/moves.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "project/name_dialog.h"
#include "project/project_moves.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/drag.h"
#include "shared/input.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "testsupport/temp_dir.h"
#include "shared/testing/notices.h"
#include "project/testing/project_panel_watch.h"

namespace korvane::project {
namespace {

using app::ActionId;
// The flag of a row means two things: folded for G, inside a group for T. The expected rows below
// are written with that in mind.
constexpr ProjectKind G = ProjectKind::Group;
constexpr ProjectKind T = ProjectKind::Terminal;

// Without a payload the action carries nothing, as NewTerminalGroup does.
app::Action act(ActionId id, app::Payload payload = std::monostate{}) {
  return app::make_action(id, std::move(payload));
}
// Actions carry ids as unsigned 64-bit numbers, so a store id is converted before it is compared
// with a sent one.
app::RecordId rec(Id id) {
  return app::RecordId{static_cast<std::uint64_t>(id)};
}

// A shown panel over a store on a fresh folder. Its dispatcher only collects the actions in `sent`
// and carries none out, so a click or drop leaves the store as it was; a test that needs the
// effect updates the store itself. The dispatcher holds `this`, so a fixture must stay where it
// was built.
struct Fixture {
  Fixture() {
    // The tests compare English labels and notices, and an earlier test may have left another
    // locale.
    i18n::set_locale("en");
    auto started = hosts::start_host_data(dir.path());
    // A constructor cannot hold an ASSERT, so a failed start is reported here and the code goes
    // on.
    EXPECT_FALSE(started.problem);
    store = std::make_shared<host::HostStore>(std::move(started.data));
    window.resize(360, 600);
    // The window is the panel's parent and deletes it, hence the plain pointer.
    panel = new ProjectPanel(
        store, [this](const app::Action& a) { sent.push_back(a); }, &window);
    panel->resize(360, 600);
    // Rows have usable rectangles only once the window is shown and its layout events have run.
    window.show();
    QApplication::processEvents();
  }
  Id group(const char* name) {
    return store->update([&](hosts::HostData& d) { return hosts::add_terminal_group(d, name); });
  }
  // Equal orders fall back to the id, so terminals added with the default order are listed by id.
  Id terminal(std::optional<Id> in, const char* name, std::int64_t order = 0) {
    hosts::SavedTerminal t;
    t.group_id = in;
    t.name = name;
    t.sort_order = order;
    return store->update([&](hosts::HostData& d) { return hosts::add_saved_terminal(d, t); });
  }
  // The saved terminal with that id; a test whose terminal has gone fails by the exception.
  const hosts::SavedTerminal& saved(Id id) const {
    // The result refers into the store's own data, so it is read at once and not kept across an
    // update.
    for (const auto& t : store->data().saved_terminals)
      if (t.id == id) return t;
    throw std::logic_error("no saved terminal " + std::to_string(id));
  }
  // Looked up afresh on each call, because an update of the store can change the rows and leave an
  // older index on the wrong one.
  QModelIndex index_of(ProjectNode node) const {
    auto* model = static_cast<ProjectRowsModel*>(testing::list(*panel)->model());
    return model->index(model->row_of(node), 0);
  }
  // In viewport coordinates, the same that click and drop take their points in.
  QRect rect_of(ProjectNode node) const { return testing::list(*panel)->visualRect(index_of(node)); }
  QWidget* shown_state() const { return panel->findChild<QStackedLayout*>()->currentWidget(); }
  // Gives only what this click sent: `sent` is cleared before it and left empty after it.
  std::vector<app::Action> click(QPoint at) {
    sent.clear();
    QWidget* viewport = testing::list(*panel)->viewport();
    // A terminal's trash slot belongs to the hovered row, so the pointer goes there before the
    // press.
    QTest::mouseMove(viewport, at);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    return std::exchange(sent, {});
  }
  // A drag of `node` over the list at `at`, then dropped there; gives what it sent.
  std::vector<app::Action> drop(ProjectNode node, QPoint at) {
    sent.clear();
    QWidget* viewport = testing::list(*panel)->viewport();
    // The events only point to the data, so it has to outlive all three of them.
    std::unique_ptr<QMimeData> data(shared::private_mime_data(kProjectDragName, encode_dragged(node)));
    // Enter, move and drop go straight to the viewport in the order of a real drag. This avoids
    // QDrag, whose exec would block in an event loop of its own.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
    return std::exchange(sent, {});
  }
  // The labels in menu order, a separator as "-". The menu is filled but never shown, so nothing
  // blocks.
  std::vector<std::string> menu_of(std::optional<ProjectNode> node) {
    shared::Menu menu("m");
    panel->fill_context_menu(menu, node);
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  }

  // Declared first and so destroyed last: the folder with the database outlives the window and the
  // store that use it.
  testsupport::TempDir dir{"korvane-project-panel"};
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  ProjectPanel* panel = nullptr;
  // The rows the list draws, as its model holds them.
  const std::vector<ProjectRow>& rows() const {
    return static_cast<const ProjectRowsModel*>(testing::list(*panel)->model())->rows();
  }
  std::vector<app::Action> sent;
};

TEST(ProjectPanel, HeaderAndEmptyStateButtonsSendTheSameActions) {
  Fixture f;
  EXPECT_EQ(f.shown_state()->objectName(), "projects-empty");
  QWidget* header = f.panel->make_header_buttons(&f.window);
  // An empty record id asks for a terminal outside any group; the plus slot of a group sends that
  // group's id instead.
  const std::vector<app::Action> new_terminal{act(ActionId::NewSavedTerminal, app::OptionalRecordId{})};
  const std::vector<app::Action> new_group{act(ActionId::NewTerminalGroup)};
  // Holds a reference to the wanted actions, so the two vectors above must outlive the cases.
  struct Case {
    QAbstractButton* button;
    const std::vector<app::Action>& want;
  } cases[] = {
      {f.panel->findChild<shared::Button*>("projects-empty-new-terminal"), new_terminal},
      {header->findChild<shared::IconButton*>("new-project-terminal"), new_terminal},
      {f.panel->findChild<shared::Button*>("projects-empty-new-group"), new_group},
      {header->findChild<shared::IconButton*>("new-terminal-group"), new_group},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.button, nullptr);
    f.sent.clear();
    // click() needs neither a position nor a visible button, so the header is tested without being
    // laid out.
    c.button->click();
    c.button->click();
    // Every click sends the same again.
    EXPECT_EQ(f.sent, (std::vector<app::Action>{c.want[0], c.want[0]})) << c.button->objectName().toStdString();
  }
  EXPECT_EQ(header->findChild<shared::IconButton*>("new-project-terminal")->accessibleName(), "New local terminal");
  // An empty group alone is a row.
  f.group("work");
  // Nothing tells the panel to refresh: it has to notice the store's change and switch from the
  // empty state by itself.
  EXPECT_EQ(f.shown_state(), testing::list(*f.panel));
}

// The empty state shows its heading, its description and its buttons' labels whole in
// every language at the tool sidebar's widths: words wrap onto more lines, buttons sit
// side by side where both fit, else one above the other.
TEST(ProjectPanel, TheEmptyStateShowsItsWordsAndButtonsWhole) {
  Fixture f;
  auto* terminal = f.panel->findChild<shared::Button*>("projects-empty-new-terminal");
  auto* group = f.panel->findChild<shared::Button*>("projects-empty-new-group");
  ASSERT_TRUE(terminal && group);
  auto* title = f.panel->findChild<QLabel*>("projects-empty-title");
  auto* description = f.panel->findChild<QLabel*>("projects-empty-description");
  ASSERT_TRUE(title && description);
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    // The panel is already built when the locale changes, so it has to replace its texts itself.
    i18n::set_locale(locale);
    for (const int width : {220, 320, 640}) {
      const std::string where = std::string(locale) + " at " + std::to_string(width) + " px";
      f.window.resize(width, 600);
      f.panel->resize(width, 600);
      // The first pass may post further layout work, such as after the buttons change direction;
      // the second lets it settle before anything is measured.
      QApplication::processEvents();
      QApplication::processEvents();
      for (shared::Button* button : {terminal, group}) {
        // Mapped to the panel, since a button's own position is relative to its direct parent.
        const QRect at(button->mapTo(f.panel, QPoint()), button->size());
        EXPECT_TRUE(f.panel->rect().contains(at)) << where;
        // Narrower than its size hint, a button would cut its label.
        EXPECT_GE(button->width(), button->sizeHint().width()) << where << ": " << button->text().toStdString();
      }
      // Each line of the words fits across its label, and the label takes all its lines.
      for (QLabel* label : {title, description}) {
        const QString text = label->text();
        SCOPED_TRACE(where + ": " + text.toStdString());
        const QRect at(label->mapTo(f.panel, QPoint()), label->size());
        EXPECT_TRUE(f.panel->rect().contains(at));
        // Wraps the text at the label's real width in a box 10000 high, so only the width limits
        // it. A single word too wide for the label shows up as a larger width, too many lines as a
        // larger height.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                               Qt::AlignCenter | Qt::TextWordWrap, text);
        // A closing mark (、。) may hang past a line's end by its blank half, and no more.
        EXPECT_LE(needed.width(), label->contentsRect().width() + label->fontMetrics().height() / 2);
        EXPECT_LE(needed.height(), label->contentsRect().height());
      }
    }
  }
  // The locale belongs to the process and not to the fixture, so English is put back for whatever
  // runs next.
  i18n::set_locale("en");
}

TEST(ProjectPanel, RowClicksAndRowButtonsSendTheirActions) {
  Fixture f;
  const Id work = f.group("work");
  const Id build = f.terminal(work, "build");
  // Taken once for all clicks: the actions are only collected, so no row moves or folds in
  // between.
  const QRect group_row = f.rect_of({G, work});
  const QRect terminal_row = f.rect_of({T, build});
  // 18 px in from the right edge lies in the row's button slot; 60 px from the left lies well
  // clear of it.
  auto slot = [](const QRect& r) { return QPoint(r.right() - 18, r.center().y()); };
  auto body = [](const QRect& r) { return QPoint(r.left() + 60, r.center().y()); };
  struct Case {
    QPoint at;
    app::Action want;
  } cases[] = {
      {body(group_row), act(ActionId::ToggleTerminalGroup, rec(work))},
      {slot(group_row), act(ActionId::NewSavedTerminal, app::OptionalRecordId{std::uint64_t(work)})},
      {body(terminal_row), act(ActionId::OpenSavedTerminal, rec(build))},
      {slot(terminal_row), act(ActionId::DeleteSavedTerminal, rec(build))},  // the button alone, not the row
  };
  // The list must hold exactly one action: a press on a slot must not fold or open the row as
  // well.
  for (const auto& c : cases) EXPECT_EQ(f.click(c.at), std::vector<app::Action>{c.want});
}

TEST(ProjectPanel, KeysMoveOpenFoldAndOpenTheRowsMenu) {
  Fixture f;
  const Id work = f.group("work");
  const Id build = f.terminal(work, "build");
  QListView* list = testing::list(*f.panel);
  list->setFocus();
  list->setCurrentIndex(f.index_of({G, work}));
  // The cases run in order and share the current row. Left and Return both find the group open,
  // because the toggle they send is not carried out; Down then moves to the terminal, which Enter
  // opens.
  struct Case {
    Qt::Key key;
    std::vector<app::Action> want;
  } cases[] = {
      {Qt::Key_Right, {}},  // open already
      {Qt::Key_Left, {act(ActionId::ToggleTerminalGroup, rec(work))}},
      {Qt::Key_Return, {act(ActionId::ToggleTerminalGroup, rec(work))}},
      {Qt::Key_Down, {}},
      {Qt::Key_Enter, {act(ActionId::OpenSavedTerminal, rec(build))}},
      {Qt::Key_Left, {}},  // a terminal does not fold
  };
  for (const auto& c : cases) {
    f.sent.clear();
    QTest::keyClick(list, c.key);
    EXPECT_EQ(f.sent, c.want) << c.key;
  }
  // Folds the group in the store, as the collected toggles did not, so that Right now has
  // something to unfold.
  f.store->update([&](hosts::HostData& d) {
    hosts::TerminalGroup g = d.terminal_groups.at(0);
    g.expanded = false;
    hosts::update_terminal_group(d, g);
  });
  // Folding removed the terminal's row, which was the current one, so the group is made current
  // again.
  list->setCurrentIndex(f.index_of({G, work}));
  f.sent.clear();
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_EQ(f.sent, std::vector<app::Action>{act(ActionId::ToggleTerminalGroup, rec(work))});

  // The menu key opens the current row's menu.
  std::vector<std::string> shown;
  // Set before the key event, because the open menu holds up the call below. The timer fires while
  // the menu is up, notes its entries and closes it. If no menu came up, `shown` stays empty and
  // the check fails.
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) shown.push_back(a->isSeparator() ? "-" : a->text().toStdString());
      menu->close();
    }
  });
  // Carries no useful position, so the row must come from the list's current index.
  QContextMenuEvent key_menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), {});
  QApplication::sendEvent(list, &key_menu);
  EXPECT_EQ(shown, (std::vector<std::string>{"New local terminal", "Rename…", "-", "Delete"}));
}

TEST(ProjectPanel, MenusOfferWhatTheirTargetCanDo) {
  Fixture f;
  const Id work = f.group("work");
  const Id open = f.terminal(work, "open");
  const Id closed = f.terminal(std::nullopt, "closed");
  // This report alone decides between "Close" and "Open" in a terminal's menu; the store does not
  // know which tabs are open.
  f.panel->set_open_terminals({open}, open);
  using List = std::vector<std::string>;
  EXPECT_EQ(f.menu_of(std::nullopt), (List{"New local terminal", "New group"}));
  EXPECT_EQ(f.menu_of(ProjectNode{G, work}), (List{"New local terminal", "Rename…", "-", "Delete"}));
  EXPECT_EQ(f.menu_of(ProjectNode{T, open}), (List{"Close", "Rename…", "-", "Delete"}));
  EXPECT_EQ(f.menu_of(ProjectNode{T, closed}), (List{"Open", "Rename…", "-", "Delete"}));

  shared::Menu menu("m");
  f.panel->fill_context_menu(menu, ProjectNode{G, work});
  // Triggered from top to bottom, so the order of the sent actions also proves which entry sends
  // which.
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) a->trigger();
  EXPECT_EQ(f.sent, (std::vector<app::Action>{
                        act(ActionId::NewSavedTerminal, app::OptionalRecordId{std::uint64_t(work)}),
                        act(ActionId::RenameTerminalGroup, rec(work)), act(ActionId::DeleteTerminalGroup, rec(work))}));
  f.sent.clear();
  // A second menu, since the first still holds the group's entries.
  shared::Menu terminal_menu("m");
  f.panel->fill_context_menu(terminal_menu, ProjectNode{T, open});
  for (QAction* a : terminal_menu.actions())
    if (!a->isSeparator()) a->trigger();
  EXPECT_EQ(f.sent, (std::vector<app::Action>{act(ActionId::CloseSavedTerminal, rec(open)),
                                              act(ActionId::RenameSavedTerminal, rec(open)),
                                              act(ActionId::DeleteSavedTerminal, rec(open))}));
}

TEST(ProjectPanel, DropsMoveByTheRulesAndBelowTheRowsAGroupedTerminalLeavesItsGroup) {
  Fixture f;
  const Id work = f.group("work");
  const Id other = f.group("other");
  const Id a = f.terminal(work, "a", 0);
  const Id b = f.terminal(work, "b", 1);
  const Id loose = f.terminal(std::nullopt, "loose", 0);
  // 3 px inside the top or bottom edge puts the point clearly in the upper or lower half of a row,
  // which decides between before and after.
  auto upper = [&](ProjectNode n) { return f.rect_of(n).topLeft() + QPoint(40, 3); };
  auto lower = [&](ProjectNode n) { return f.rect_of(n).bottomLeft() + QPoint(40, -3); };
  // Built with move_action_of, so only the node and the target are spelled out; that the payload
  // can be read back is checked at the end.
  auto moved = [](ProjectNode node, ProjectTarget target) {
    return std::vector<app::Action>{act(ActionId::MoveTerminalNode, move_action_of(node, target))};
  };
  // No drop here changes the store, so every one starts from the rows work, a, b, other, loose.
  EXPECT_EQ(f.drop({T, b}, upper({T, a})), moved({T, b}, hosts::DropBefore{{T, a}}));
  EXPECT_EQ(f.drop({T, a}, lower({T, b})), moved({T, a}, hosts::DropAfter{{T, b}}));
  // Even in the upper half, a terminal over a group goes into it; only rows of the same kind are
  // told apart by halves.
  EXPECT_EQ(f.drop({T, loose}, upper({G, other})), moved({T, loose}, hosts::DropInto{other}));
  EXPECT_EQ(f.drop({G, other}, upper({G, work})), moved({G, other}, hosts::DropBefore{{G, work}}));
  EXPECT_TRUE(f.drop({G, other}, upper({T, a})).empty()) << "a terminal row swallows a group";
  EXPECT_TRUE(f.drop({T, a}, upper({T, a})).empty()) << "on itself";
  // The five rows end well above this point, 5 px from the bottom of a list about 600 px high, so
  // it hits no row.
  const QPoint below(20, testing::list(*f.panel)->viewport()->height() - 5);
  EXPECT_TRUE(f.drop({G, work}, below).empty()) << "a group stays where it is";
  const auto sent = f.drop({T, a}, below);
  // Fatal, because sent[0] is read below.
  ASSERT_EQ(sent, moved({T, a}, hosts::DropAtEnd{}));
  // The target kept during the drag must be gone after the drop, or its mark would stay on the
  // list.
  EXPECT_FALSE(testing::drop_target(*f.panel));

  // What the action carries moves it after the ungrouped terminal.
  const auto parsed = project_move_of(std::get<app::MoveNode>(sent[0].payload));
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(
      f.store->update([&](hosts::HostData& d) { return hosts::move_terminal_node(d, parsed->first, parsed->second); }));
  EXPECT_EQ(f.saved(a).group_id, std::nullopt);
  // The false flag says it is in no group: the rows are now work, b, other, loose, a.
  EXPECT_EQ(f.rows().back(), (ProjectRow{T, false, a}));
  EXPECT_EQ(f.rows()[f.rows().size() - 2], (ProjectRow{T, false, loose}));
}

TEST(ProjectPanel, LabelsFollowTheLiveTitleUntilTheTabCloses) {
  Fixture f;
  const Id plain = f.terminal(std::nullopt, "Terminal");
  const Id named = f.terminal(std::nullopt, "mine", 1);
  // `named` counts as renamed from here on, while `plain` only has a stored title, so the two take
  // different branches of terminal_display.
  f.store->update([&](hosts::HostData& d) {
    hosts::rename_saved_terminal(d, named, "mine", "Terminal");
    hosts::set_saved_terminal_title(d, plain, "stored");
  });
  auto label = [&](Id id) { return f.index_of({T, id}).data(Qt::DisplayRole).toString().toStdString(); };
  auto mark = [&](Id id) { return f.index_of({T, id}).data(Qt::AccessibleDescriptionRole).toString().toStdString(); };
  EXPECT_EQ(label(plain), "stored");
  EXPECT_EQ(mark(plain), "Closed");
  // Reported before the titles, since the panel keeps live titles only for open terminals.
  f.panel->set_open_terminals({plain, named}, plain);
  f.panel->set_terminal_title(plain, "htop");
  f.panel->set_terminal_title(named, "vim");
  EXPECT_EQ(label(plain), "htop");
  EXPECT_EQ(label(named), "mine") << "a renamed terminal keeps its name";
  EXPECT_EQ(mark(plain), "Open");
  // Without a live title the label falls back to the stored title, which comes before the name
  // "Terminal".
  f.panel->set_terminal_title(plain, std::nullopt);
  EXPECT_EQ(label(plain), "stored");
  f.panel->set_terminal_title(plain, "top");
  // Leaving `plain` out of the open set is what closes it; no separate call clears its title
  // "top".
  f.panel->set_open_terminals({named}, named);
  EXPECT_EQ(label(plain), "stored") << "the title of a closed tab is forgotten";
  // Opened again without a new title, it must not show the old "top".
  f.panel->set_open_terminals({plain}, plain);
  EXPECT_EQ(label(plain), "stored");
}

TEST(ProjectPanel, TheListScrollsToANewFrontTerminal) {
  Fixture f;
  const Id folded = f.group("folded");
  const Id hidden = f.terminal(folded, "hidden");
  // Folded, the group gives a single row and `hidden` gives none.
  f.store->update([&](hosts::HostData& d) {
    hosts::TerminalGroup g = d.terminal_groups.at(0);
    g.expanded = false;
    hosts::update_terminal_group(d, g);
  });
  Id last = 0;
  // Rising orders make the last one added the bottom row, and 40 rows are more than the window can
  // show.
  for (int i = 0; i < 40; ++i) last = f.terminal(std::nullopt, "t", i);
  QListView* list = testing::list(*f.panel);
  // Starts from the top, so the last row can be visible only if the report scrolls to it.
  list->scrollToTop();
  f.panel->set_open_terminals({last}, last);
  EXPECT_TRUE(list->viewport()->rect().contains(f.rect_of({T, last}).center()));
  // Back to the top, so that any scrolling caused by the next report would show in the bar's
  // value.
  list->scrollToTop();
  f.panel->set_open_terminals({last, hidden}, hidden);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "a terminal in a folded group has no row to show";
}

// Each row has its own height: a terminal's two lines are not squashed to a group's one,
// nor a group's row stretched to a terminal's.
TEST(ProjectPanel, GroupAndTerminalRowsKeepTheirOwnHeights) {
  Fixture f;
  const Id dev = f.group("dev");
  const Id inside = f.terminal(dev, "inside");
  const Id loose = f.terminal(std::nullopt, "loose");
  QApplication::processEvents();
  const QRect group = f.rect_of({G, dev});
  // One terminal inside a group and one outside, as both must be taller than the group's row.
  for (const Id terminal : {inside, loose}) {
    const QRect row = f.rect_of({T, terminal});
    EXPECT_GT(row.height(), group.height());
    EXPECT_FALSE(row.intersects(group));
  }
}

// Finds the dialog among all top-level widgets. Hidden ones do not count, so a dialog that has
// closed but still exists is passed over; null when none is shown.
shared::Dialog* open_dialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "project-name-dialog")
      return d;
  return nullptr;
}

// Empty when there is no toast, which matches none of the expected messages.
QString last_notice(QWidget* window) {
  auto toasts = shared::testing::toasts(shared::notification_area(window));
  return toasts.empty() ? QString() : toasts.back()->notification().message;
}

// Types into the dialog's focused field and presses Enter; gives whether it closed.
bool type_and_enter(const QString& text) {
  // Becomes null by itself if the key press deletes the dialog.
  QPointer<shared::Dialog> dialog = open_dialog();
  if (!dialog) return false;
  // Fails if the focus is elsewhere, so each call also checks that the name can be typed at once.
  auto* input = dynamic_cast<shared::TextInput*>(dialog->focusWidget());
  EXPECT_NE(input, nullptr) << "the name field has the focus";
  if (!input) return false;
  // Typed as an input method would: the test's key clicks know no ideographic space.
  input->selectAll();
  // Replaces the selected text, so a prefilled or refused name does not mix with the new one.
  input->insert(text);
  QTest::keyClick(input, Qt::Key_Return);
  // The outcome is read before further events run, since a closed dialog may be gone afterwards.
  // One already deleted counts as not confirmed.
  const shared::Dialog* const live = dialog.data();
  const bool confirmed = live != nullptr && live->outcome() == shared::Dialog::Outcome::Confirmed;
  QApplication::processEvents();
  return confirmed;
}

TEST(ProjectNameDialog, EnterConfirmsTrimmedNamesAndRefusalsKeepItOpen) {
  Fixture f;
  f.window.activateWindow();
  const Id work = f.group("Work");
  // The id 0 stands for no group, as there is nothing to rename yet.
  open_project_name_dialog(NameMode::NewGroup, 0, f.store, &f.window);
  // Refused, so the same dialog stays open and takes the next two attempts as well.
  EXPECT_FALSE(type_and_enter("Work"));
  EXPECT_EQ(last_notice(&f.window), "There’s already a group with this name");
  // The ideographic space U+3000 is trimmed like the plain ones, which leaves nothing.
  EXPECT_FALSE(type_and_enter(" \u3000 "));
  EXPECT_EQ(last_notice(&f.window), "Enter a name");
  auto* input = dynamic_cast<shared::TextInput*>(open_dialog()->focusWidget());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->text(), " \u3000 ") << "the typed text stays";
  // Trimmed to "work", which is free beside "Work" because names are compared exactly, case
  // included.
  EXPECT_TRUE(type_and_enter("  work  "));
  ASSERT_EQ(f.store->data().terminal_groups.size(), 2u);
  EXPECT_EQ(f.store->data().terminal_groups[1].name, "work");

  open_project_name_dialog(NameMode::RenameGroup, work, f.store, &f.window);
  ASSERT_NE(open_dialog(), nullptr);
  EXPECT_EQ(dynamic_cast<shared::TextInput*>(open_dialog()->focusWidget())->text(), "Work");
  // The group being renamed is left out of the check for taken names; otherwise confirming without
  // a change would be refused.
  EXPECT_TRUE(type_and_enter("Work")) << "its own name is free";

  const Id t = f.terminal(work, "x");
  open_project_name_dialog(NameMode::RenameTerminal, t, f.store, &f.window);
  EXPECT_TRUE(type_and_enter(" db "));
  EXPECT_EQ(f.saved(t).name, "db");
  EXPECT_TRUE(f.saved(t).renamed);
  open_project_name_dialog(NameMode::RenameTerminal, t, f.store, &f.window);
  EXPECT_EQ(dynamic_cast<shared::TextInput*>(open_dialog()->focusWidget())->text(), "db");
  // Unlike a group, a terminal accepts an empty name: it drops the given name instead of being
  // refused.
  EXPECT_TRUE(type_and_enter("  "));
  EXPECT_FALSE(f.saved(t).renamed) << "its label follows the title again";
  // The stored name is now that of the group it lies in.
  EXPECT_EQ(f.saved(t).name, "Work");
  open_project_name_dialog(NameMode::RenameTerminal, t, f.store, &f.window);
  EXPECT_EQ(dynamic_cast<shared::TextInput*>(open_dialog()->focusWidget())->text(), "") << "not renamed: empty";
  // Closed by hand, since open_dialog searches the whole application and would find it in a later
  // test.
  open_dialog()->cancel();
}

}  // namespace
}  // namespace korvane::project
