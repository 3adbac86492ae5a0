// The dialogs that refuse what was typed in one field, or chosen in one select: the field
// wears the danger border, as drawn in either theme, and takes the focus, which scrolls a
// form that scrolls to it, and the next edit there takes the mark away; nothing else is
// marked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "assistant/qt/provider_dialog.h"
#include "credential/credential_dialog.h"
#include "explorer/qt/open_directory_dialog.h"
#include "forward/qt/forward_dialog.h"
#include "host/editor_store.h"
#include "host/host_dialog.h"
#include "host/import/qt/import_dialog.h"
#include "host/import/qt/testing/import_dialog_watch.h"
#include "host/import/source.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/startup.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "project/name_dialog.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "shared/select.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/notices.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/temp_dir.h"
#include "tmux/name_dialog.h"
#include "ui/element_id.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;

// Runs a table of dialogs through one refusal each. A case's opener builds the dialog and fills
// whatever would be refused earlier, then the loop sets the field under test, presses the confirm
// button and checks the notice, the mark, the focus and the scrolling before it edits the field
// and sees the mark go. Every round has its own World, so hosts added for one case are not in the
// store of the next. A second test takes the tmux name dialog alone and follows its hint and its
// button position through the same refusal and edit.
struct World {
  // Members are destroyed in reverse order, so the window goes first, then this hold on the store,
  // and the directory that holds the data last.
  testsupport::TempDir dir{"korvane-refusal-marks"};
  std::shared_ptr<host::HostStore> store;
  QWidget window;
  World() {
    store = std::make_shared<host::HostStore>(hosts::start_host_data(dir.path() / "data").data);
    // Kept beside the data directory, not in it: import_with_group passes this .ssh directory to
    // the import. The single Host entry gives the row whose group cell is import-group:0.
    dir.write("home/.ssh/config", "Host web\n  HostName 10.0.0.5\n");
  }
};

// SSH hosts to forward through.
void add_ssh_hosts(World& w, std::initializer_list<const char*> names) {
  w.store->update([&](hosts::HostData& d) {
    for (const char* name : names) {
      // The drafts differ only by name, so a case picks how many hosts there are and nothing else.
      auto draft = hosts::new_host_draft("10.0.0.5", 22, "me", true, std::nullopt);
      draft.name = name;
      EXPECT_TRUE(hosts::add_host(d, std::move(draft)));
    }
  });
}

void type_into(shared::Dialog* dialog, const char* id, const char* text) {
  auto* input = ui::find_element<shared::TextInput>(dialog, id);
  EXPECT_TRUE(input) << id;
  // EXPECT does not leave the function, so a missing field is reported and then skipped here.
  // setText replaces the whole text, so an empty string clears the field.
  if (input) input->setText(QString::fromUtf8(text));
}

struct Case {
  const char* what;
  std::function<shared::Dialog*(World&)> open;
  const char* field;  // the refused input or select; a refusal may be what brings it
  // Null leaves the field as the opener left it, while "" clears it. The import case needs null,
  // or its "a//b" would be wiped before the confirm.
  const char* typed;  // what the refusal is given, in a text input
};

// What the user does to answer a refusal: types into a text, takes another choice in a select.
void answer(QWidget* field) {
  // The key has to move the choice for it to count as an edit: from index 2 Up goes to 1, while
  // from 0, or from -1 with nothing chosen, only Down can move.
  if (auto* select = dynamic_cast<shared::Select*>(field))
    QTest::keyClick(select, select->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
  else
    QTest::keyClicks(field, "x");
}

// Whether every scrolling area around the field shows it whole.
bool in_sight(QWidget* field) {
  // Goes on past the first scrolling area, since a field shown whole in an inner one can still be
  // cut off by an outer one. With no such area around it, the field counts as in sight.
  for (QWidget* p = field->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area) continue;
    // The field's rectangle in viewport coordinates, which already include the scroll offset. In a
    // viewport 400 high, a field 32 high at y 380 ends at 412 and is not whole.
    const QRect at(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
    if (!area->viewport()->rect().contains(at)) return false;
  }
  return true;
}

// The group cell of the first row, as the user types into it.
shared::Dialog* import_with_group(World& w, const char* group) {
  auto* dialog = host::qt::open_import_dialog(
      host::ImportSource::SshConfig, w.dir.path() / "home" / ".ssh", w.store, [](const host::qt::ImportOutcome&) {},
      &w.window);
  // The dialog starts out loading, and the cell is looked up only once that state has ended,
  // whether or not the load succeeded.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !std::holds_alternative<host::qt::load::Loading>(host::qt::testing::load_state(*dialog)); }, 10000));
  auto* cell = ui::find_element<shared::TextInput>(dialog, "import-group:0");
  EXPECT_TRUE(cell);
  if (cell) {
    cell->setFocus();
    QTest::keyClicks(cell, group);
  }
  return dialog;
}

// A new key credential with its name given, left to read its key from a file.
shared::Dialog* open_key_credential(World& w) {
  auto* dialog =
      credential::open_credential_dialog(credential::CredentialDialogMode::New, std::nullopt, w.store, &w.window);
  QTest::mouseClick(ui::find_element<QAbstractButton>(dialog, "credential-kind-1"), Qt::LeftButton);
  // With the name given, the confirm gets past the check that the first case of the table meets,
  // and the refusal falls on the key path.
  ui::find_element<shared::TextInput>(dialog, "credential-name")->setText(QStringLiteral("deploy"));
  return dialog;
}

const std::vector<Case>& cases() {
  // Built once and used for both themes, so the openers capture nothing and take the World of the
  // round as an argument.
  static const std::vector<Case> all{
      {"credential without a name",
       [](World& w) {
         return credential::open_credential_dialog(credential::CredentialDialogMode::New, std::nullopt, w.store,
                                                   &w.window);
       },
       "credential-name", ""},
      {"credential with a key file that is not there", open_key_credential, "credential-key-path",
       "/nonexistent/id_ed25519"},
      {"key credential without a key file", open_key_credential, "credential-key-path", ""},
      {"project group without a name",
       [](World& w) { return project::open_project_name_dialog(project::NameMode::NewGroup, 0, w.store, &w.window); },
       "project-name", ""},
      {"tmux session name against the rule",
       [](World& w) {
         return tmux::open_tmux_name_dialog(
             std::nullopt, {}, [](std::optional<std::string>) {}, &w.window);
       },
       "tmux-session-name", "a.b"},
      {"open folder without a path",
       [](World& w) {
         explorer::qt::OpenDirectoryContext context;
         context.current = "/";
         context.home = "/root";
         context.send = [](app::ExplorerCommand) {};
         return explorer::qt::open_directory_dialog(&w.window, std::move(context));
       },
       "open-directory-path", ""},
      {"import with an empty group level", [](World& w) { return import_with_group(w, "a//b"); }, "import-group:0",
       nullptr},
      {"forward through no host",
       [](World& w) {
         // Two hosts leave the choice open, so the host select is refused. The next case adds one
         // host, chooses none itself, and expects the refusal further on, at the destination.
         add_ssh_hosts(w, {"one", "two"});
         return forward::open_forward_dialog(std::nullopt, false, w.store, &w.window);
       },
       "forward-host", nullptr},
      {"forward without a destination",
       [](World& w) {
         add_ssh_hosts(w, {"one"});
         auto* dialog = forward::open_forward_dialog(std::nullopt, false, w.store, &w.window);
         // The port is filled in so that the destination is what the confirm finds missing.
         type_into(dialog, "forward-bind-port", "8080");
         return dialog;
       },
       "forward-target-host", ""},
      {"host with port 0",
       [](World& w) {
         auto* dialog = host::open_host_dialog({host::editor_store_of(w.store), nullptr, {}}, {}, &w.window);
         type_into(dialog, "host-address", "10.0.0.5");
         return dialog;
       },
       "host-port", "0"},
      {"model service without a model",
       [](World& w) {
         auto* dialog = assistant::open_provider_dialog(std::nullopt, w.store, {}, &w.window);
         type_into(dialog, "provider-name", "Local");
         type_into(dialog, "provider-base-url", "https://models.example/v1");
         return dialog;
       },
       "provider-model-0", nullptr},
  };
  return all;
}

TEST(RefusalMarks, TheRefusedFieldIsMarkedAndFocusedUntilEdited) {
  i18n::set_locale("en");
  const auto marked = shared::testing::marked_refused;
  shared::testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    // A failed ASSERT below ends the whole test, the remaining cases and the other theme included,
    // while a failed EXPECT lets the round go on.
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      World w;
      ASSERT_TRUE(shared::testing::show_window(w.window, {1280, 800}));
      // Turns null if the dialog is deleted, which lets the check after the click tell a closed
      // dialog from an open one without touching freed memory.
      QPointer<shared::Dialog> dialog(c.open(w));
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      // The field may not exist yet, in which case there is nothing to type into or check. The
      // mark is checked after the typing, so a mark seen later comes from the confirm.
      if (auto* field = ui::find_element<QWidget>(dialog, c.field)) {
        if (c.typed) type_into(dialog, c.field, c.typed);
        ASSERT_FALSE(marked(field)) << "not marked before the refusal";
      }
      shared::testing::alive(dialog).footer()->confirm_button()->click();
      // Lets events posted by the click be handled before anything is checked.
      QApplication::processEvents();
      ASSERT_TRUE(dialog && dialog->isVisible()) << "a refusal keeps the dialog open";
      // Looked up again, because the refusal may have created the field.
      auto* field = ui::find_element<QWidget>(dialog, c.field);
      ASSERT_TRUE(field);
      // Raised by the window or by the dialog itself, it is read over the dialog.
      EXPECT_EQ(shared::testing::readable_notices(&w.window).size() + shared::testing::readable_notices(dialog).size(),
                1u);
      EXPECT_TRUE(marked(field));
      for (auto* input : dialog->findChildren<QWidget*>()) {
        const bool a_field = dynamic_cast<shared::TextInput*>(input) || dynamic_cast<shared::Select*>(input);
        // Fields hidden within the dialog are passed over; the check is on what the user can see.
        if (a_field && input != field && input->isVisibleTo(dialog)) {
          EXPECT_FALSE(marked(input)) << input->objectName().toStdString() << " is marked too";
        }
      }
      EXPECT_EQ(QApplication::focusWidget(), field);
      EXPECT_TRUE(in_sight(field)) << "the form shows the field it refused";
      answer(field);
      EXPECT_FALSE(marked(field)) << "an edit there answers the refusal";
      shared::testing::alive(dialog).reject();
      // The dialog has to be gone before the round's World, with its window and store, is
      // destroyed.
      ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(dialog); }));
    }
  }
}

// A name against the rule is said once: the notice states the rule, so the hint under the
// field that states it too gives way, keeping its room, until the name is edited.
TEST(RefusalMarks, TheTmuxNoticeIsNotSaidTwice) {
  i18n::set_locale("en");
  World w;
  ASSERT_TRUE(shared::testing::show_window(w.window, {1280, 800}));
  QPointer<shared::Dialog> dialog(tmux::open_tmux_name_dialog(
      std::nullopt, {}, [](std::optional<std::string>) {}, &w.window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* hint = ui::find_element<QLabel>(dialog, "tmux-session-name-description");
  ASSERT_TRUE(hint);
  auto* confirm = shared::testing::alive(dialog).footer()->confirm_button();
  // Taken before the refusal and relative to the dialog, so a hint that gave up its room would
  // show as a shift, while a move of the dialog itself would not.
  const QPoint confirm_at = confirm->mapTo(dialog, QPoint(0, 0));
  auto* field = ui::find_element<shared::TextInput>(dialog, "tmux-session-name");
  field->setText("-train");
  confirm->click();
  QApplication::processEvents();
  ASSERT_EQ(shared::testing::readable_notices(&w.window), std::vector<QString>{i18n::localize("tmux.name.invalid")});
  EXPECT_FALSE(hint->isVisibleTo(dialog)) << "the rule is said once";
  EXPECT_EQ(confirm->mapTo(dialog, QPoint(0, 0)), confirm_at) << "the buttons stay where they were";
  // setText leaves the cursor at the end, where Delete removes nothing. Home puts it before the
  // hyphen, and Delete then turns "-train" into "train"; Home alone edits nothing.
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_TRUE(hint->isVisibleTo(dialog)) << "an edit brings the hint back";
  shared::testing::alive(dialog).reject();
}

}  // namespace
}  // namespace korvane::workspace
