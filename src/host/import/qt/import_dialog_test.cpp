/*
 * Runs the import dialog against a real host store kept in a temporary folder. The fixture writes
 * an ssh config with three hosts, opens the dialog over a window and returns once reading has
 * ended, in success or not. The tests then act through widgets found by element id, through the
 * model or through the store, and check that the other two follow. Later tests measure sizes and
 * compare drawn pixels, so there the window is shown and pending events are processed before
 * anything is measured.
 */
#include "host/import/qt/import_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QTest>

#include "host/import/qt/import_model.h"
#include "host_store/store.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "host/import/qt/testing/import_dialog_watch.h"
#include "i18n/i18n.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/item_views.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"

namespace korvane::host::qt {
namespace {

namespace fs = std::filesystem;

class ImportDialogTest : public ::testing::Test {
 protected:
  // Each test begins in English because many compare literal English texts. Setting it here also
  // covers a test that switched the locale and returned early at a failed ASSERT.
  void SetUp() override {
    i18n::set_locale("en");
    auto started = hosts::start_host_data(dir_.path() / "data");
    store_ = std::make_shared<HostStore>(std::move(started.data));
    ssh_ = dir_.path() / "home" / ".ssh";
    dir_.write("home/.ssh/config",
               "Host web\n  HostName 10.0.0.5\n  User deploy\nHost db\n  HostName db.lan\n  Port 2222\n"
               "Host edge\n  HostName Edge.Example\n");
    // The width test computes its expected width from this 1280, so the two must change together.
    window_.resize(1280, 800);
  }
  // Takes the folder that holds the source file, not the file itself; nullopt stands for having no
  // such folder. It returns as soon as the state is no longer Loading, so the caller still has to
  // check for Loaded, Missing or Failed.
  ImportDialog* open(std::optional<fs::path> ssh, ImportSource source = ImportSource::SshConfig) {
    auto* d = open_import_dialog(
        source, std::move(ssh), store_, [this](const ImportOutcome& outcome) { outcomes_.push_back(outcome); },
        &window_);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which doesn't compile
    // in a function that returns a pointer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::holds_alternative<load::Loading>(testing::load_state(*d)); }, 10000))
        << "the sources were read";
    return d;
  }
  QString text_of(QWidget* root, const char* id) { return ui::find_element<QLabel>(root, id)->text(); }
  shared::Button* commit_button(QWidget* d) { return ui::find_element<shared::Button>(d, "commit"); }
  // Writes to the same store the dialog was given, so with a dialog open this is how a test plays
  // a change made elsewhere.
  void save_host(const char* address, std::uint16_t port) {
    store_->update([&](hosts::HostData& d) {
      return hosts::add_host(d, hosts::new_host_draft(address, port, "root", true, std::nullopt));
    });
  }

  // Declared first and so destroyed last: the data folder stays on disk until window_ and store_
  // have been destroyed.
  testsupport::TempDir dir_{"korvane-import-dialog"};
  std::shared_ptr<HostStore> store_;
  fs::path ssh_;
  QWidget window_;
  // Gets one entry for each call of the dialog's outcome callback, so its size tells how often an
  // import was reported.
  std::vector<ImportOutcome> outcomes_;
};

TEST_F(ImportDialogTest, ReadsTheDefaultFileAndCountsWhatItFound) {
  auto* d = open(ssh_);
  ASSERT_TRUE(std::holds_alternative<load::Loaded>(testing::load_state(*d)));
  EXPECT_EQ(testing::model(*d).rowCount(), 3);
  // The part about saved hosts is left out when there are none; MarksFollowTheStore shows the
  // three-part form.
  EXPECT_EQ(text_of(d, "import-counts"), "3 hosts · 3 selected");
  EXPECT_EQ(commit_button(d)->text(), "Import 3 hosts");
  // Compares the full text, since the label may show a shortened one when the path doesn't fit.
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(d, "import-source")->full_text(),
            QString::fromStdString("Source: " + (ssh_ / "config").string()));
}

// A host saved meanwhile marks its row at once, unticked; deleting it leaves the row
// selectable but not ticked.
TEST_F(ImportDialogTest, MarksFollowTheStore) {
  auto* d = open(ssh_);
  save_host("edge.example", 22);
  EXPECT_TRUE(testing::model(*d).rows()[2].existing) << "the address is compared without ASCII case";
  EXPECT_FALSE(testing::model(*d).rows()[2].selected);
  EXPECT_EQ(text_of(d, "import-counts"), "3 hosts · 1 already saved · 2 selected");
  // The host saved above is the only one in the store, so front() is the one that marked row 2.
  store_->update([&](hosts::HostData& data) { hosts::delete_host(data, data.hosts.front().id); });
  EXPECT_FALSE(testing::model(*d).rows()[2].existing);
  // A refresh clears the tick when a row becomes saved but doesn't set it again when the host
  // goes, hence two hosts to import and not three.
  EXPECT_FALSE(testing::model(*d).rows()[2].selected);
  EXPECT_EQ(commit_button(d)->text(), "Import 2 hosts");
}

// Once the rows are read they take the keys, so that Space ticks at once and Enter does not
// open the file chooser.
TEST_F(ImportDialogTest, TheRowsTakeTheKeysOnceRead) {
  // Shown before the dialog opens, since keyboard focus is only given within an active window.
  window_.show();
  auto* d = open(ssh_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  // The rows are read off the UI thread; the list takes the keys when they are in.
  auto* list = ui::find_element<QWidget>(d, "import-list");
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 5000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
  // Tab leaves the rows for the buttons, where Enter imports.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), ui::find_element<QWidget>(d, "import-list"));
  QWidget* commit = commit_button(d);
  // Stops after eight Tabs, so a button that can't be reached fails the ASSERT below instead of
  // looping for ever.
  for (int i = 0; i < 8 && QApplication::focusWidget() != commit; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), commit);
  QTest::keyClick(commit, Qt::Key_Return);
  // Three stored hosts prove that Enter pressed the import button and that all the ticked rows
  // were written.
  EXPECT_EQ(store_->data().hosts.size(), 3u);
}

TEST_F(ImportDialogTest, SelectAllTicksOrUnticksTheNewRowsAndSpaceTicksOne) {
  auto* d = open(ssh_);
  auto* all = ui::find_element<shared::Checkbox>(d, "import-select-all");
  ASSERT_TRUE(all->isChecked());
  // All three rows are ticked, so this click clears them; the next one finds none ticked and sets
  // all three.
  all->click();
  EXPECT_EQ(selected_count(testing::model(*d).rows()), 0u);
  // With nothing ticked there is nothing to import, and the button can't be pressed.
  EXPECT_FALSE(commit_button(d)->isEnabled());
  all->click();
  EXPECT_EQ(selected_count(testing::model(*d).rows()), 3u);
  auto* table = ui::find_element<shared::DataTable>(d, "import-list");
  table->setFocus();
  // The current cell is in the name column, not the check box's: Space ticks or unticks the row
  // from there too.
  table->setCurrentIndex(testing::model(*d).index(1, kName));
  QTest::keyClick(table, Qt::Key_Space);
  EXPECT_FALSE(testing::model(*d).rows()[1].selected);
  // Two of three ticked is not all, so the box above the rows loses its tick as well.
  EXPECT_FALSE(all->isChecked());
  EXPECT_EQ(commit_button(d)->text(), "Import 2 hosts");
}

TEST_F(ImportDialogTest, WithoutAnSshFolderItIsMissingUntilAFileIsChosen) {
  auto* d = open(std::nullopt, ImportSource::KnownHosts);
  EXPECT_TRUE(std::holds_alternative<load::Missing>(testing::load_state(*d)));
  EXPECT_EQ(text_of(d, "import-empty"), "~/.ssh/known_hosts doesn’t exist");
  EXPECT_EQ(text_of(d, "import-counts"), "");
  // One entry with a plain host name and one whose name is hashed. Only the first can become a
  // row; the second is counted in the note, which gives one row and "1 hashed entry".
  const fs::path known = dir_.write("elsewhere/known_hosts", "a.lan ssh-ed25519 AAAA\n|1|x=|y= ssh-rsa AAAA\n");
  d->set_import_path(known);
  // Choosing a path starts another read that ends later, so the state has to be waited for again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<load::Loaded>(testing::load_state(*d)); }, 10000));
  EXPECT_EQ(testing::model(*d).rowCount(), 1);
  // Checks only the end of the note and leaves open what stands before it.
  EXPECT_TRUE(text_of(d, "import-note").endsWith("1 hashed entry can’t be read."))
      << text_of(d, "import-note").toStdString();
  EXPECT_EQ(text_of(d, "import-counts"), "1 host · 1 selected");

  // Japanese has no ".one" texts: the ".other" ones count 1 too.
  i18n::set_locale("ja");
  // sendEvent delivers the event before it returns, so the label can be read right after it
  // without waiting.
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(d, &change);
  EXPECT_EQ(text_of(d, "import-counts"), i18n::localize("host.import.count.found.other", {{"count", "1"}}) + " · " +
                                             i18n::localize("host.import.count.selected.other", {{"count", "1"}}));
  i18n::set_locale("en");
}

// What the user typed is what is imported; a stop leaves the dialog open with nothing
// written.
TEST_F(ImportDialogTest, ImportsTheEditedRowsOrStopsOnTheFirstBadOne) {
  auto* d = open(ssh_);
  auto& m = testing::model(*d);
  m.setData(m.index(0, kName), "Web server", Qt::EditRole);
  // The doubled slash leaves an empty group name between Prod and East, which makes this the bad
  // row.
  m.setData(m.index(0, kGroup), "Prod//East", Qt::EditRole);
  EXPECT_FALSE(d->commit());
  // Rows 1 and 2 are good, yet they aren't written either: one bad row stops the whole import.
  EXPECT_TRUE(store_->data().hosts.empty());
  m.setData(m.index(0, kGroup), "Prod/East", Qt::EditRole);
  // Differs from what the file gave, so that the check on hosts[1] below proves the choice reached
  // the stored host.
  m.set_auth(1, auth::Password{});
  ASSERT_TRUE(d->commit());
  // Two commits but one outcome: the refused one didn't call the callback.
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].hosts, 3u);
  EXPECT_FALSE(outcomes_[0].had_problems);
  const auto& hosts = store_->data().hosts;
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0].name, "Web server");
  EXPECT_EQ(hosts[0].username, "deploy");
  EXPECT_TRUE(hosts[0].group_id.has_value());
  EXPECT_FALSE(hosts[1].no_password) << "a password asked when connecting";
  EXPECT_EQ(hosts[1].port, 2222);
}

// A proxy command runs here at every connection: its row says which before it is ticked.
TEST_F(ImportDialogTest, AProxyCommandIsMarkedBeforeItIsTicked) {
  auto* d = open(std::nullopt);
  // The tooltip is expected to show the command as it stands in the file, with %h and %p not
  // filled in.
  d->set_import_path(dir_.write("other/config", "Host inner\n  HostName inner.lan\n  ProxyCommand nc -x b %h %p\n"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<load::Loaded>(testing::load_state(*d)); }, 10000));
  const QModelIndex address = testing::model(*d).index(0, kAddress);
  EXPECT_EQ(address.data(Qt::ToolTipRole).toString(), "nc -x b %h %p");
  EXPECT_FALSE(address.data(Qt::DecorationRole).isNull());
  // The icon belongs to the address cell alone; other cells of the same row carry none.
  EXPECT_TRUE(testing::model(*d).index(0, kName).data(Qt::DecorationRole).isNull());
}

// The new rows in view carry inputs that write to the row as typed and a button that picks
// the authentication; a saved row has neither.
TEST_F(ImportDialogTest, NewRowsShowInputsAndAnAuthenticationButton) {
  window_.show();
  // Saved before the dialog opens, so row 2 is already marked as saved when the rows first appear.
  save_host("edge.example", 22);
  auto* d = open(ssh_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  // Lets the pending layout work run, so that the rows in view have their inputs before they are
  // looked up.
  QApplication::processEvents();
  auto* header = ui::find_element<QHeaderView>(d, "import-header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->height(), shared::kit_style().px(2.25));
  EXPECT_EQ(header->font().pixelSize(), shared::kit_style().px(0.75));
  auto* name = ui::find_element<shared::TextInput>(d, "import-name:0");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->isVisible());
  EXPECT_EQ(name->text(), "web");
  EXPECT_NE(ui::find_element<shared::TextInput>(d, "import-group:0"), nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(d, "import-user:0")->text(), "deploy");
  name->setFocus();
  name->selectAll();
  // The text was selected first, so the typed keys replace "web" instead of adding to it.
  QTest::keyClicks(name, "Front");
  EXPECT_EQ(testing::model(*d).rows()[0].name, "Front") << "the row takes what is typed, key by key";
  EXPECT_EQ(name->text(), "Front");

  // From the rows, F2 enters a cell's input; Enter there goes back to the rows and imports nothing.
  auto* table = ui::find_element<shared::DataTable>(d, "import-list");
  table->setFocus();
  // F2 goes to the input of the current column, so the group cell is made current first.
  table->setCurrentIndex(testing::model(*d).index(0, kGroup));
  QTest::keyClick(table, Qt::Key_F2);
  EXPECT_EQ(QApplication::focusWidget(), ui::find_element<QWidget>(d, "import-group:0"));
  QTest::keyClicks(QApplication::focusWidget(), "Edge");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), table);
  EXPECT_EQ(testing::model(*d).rows()[0].group, "Edge");
  // Enter imports when the commit button has the focus, as another test shows; in a cell's input
  // it must only end the typing.
  EXPECT_EQ(store_->data().hosts.size(), 1u) << "only the host saved before";

  auto* auth = ui::find_element<shared::Button>(d, "import-auth:1");
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(auth->text().trimmed(), "No password");
  const QRect cell = table->visualRect(testing::model(*d).index(1, kAuth));
  // Three quarters leaves room for margins around the button, while a button only as wide as a
  // short text in a wide cell would fail.
  EXPECT_GE(auth->width(), cell.width() * 3 / 4) << "as wide as its cell";
  auth->click();
  QMenu* menu = nullptr;
  // The assignment inside the condition is meant: each try looks the menu up again and keeps the
  // result, so menu is set once the wait succeeds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = ui::find_element<QMenu>(d, "import-auth-menu")); }, 5000));
  auto* password = ui::find_element<QAction>(menu, "import-auth-password");
  ASSERT_NE(password, nullptr);
  password->trigger();
  menu->close();
  EXPECT_TRUE(std::holds_alternative<auth::Password>(testing::model(*d).rows()[1].auth));
  // The row has its new value at once, but the button's text may follow later, so this is waited
  // for and the model above is not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return auth->text().trimmed() == "Password"; }, 5000));

  // The saved row is read-only.
  ASSERT_TRUE(testing::model(*d).rows()[2].existing);
  // Ids end in the row number, so ":2" asks for an input in the saved row and must find none.
  EXPECT_EQ(ui::find_element<QWidget>(d, "import-name:2"), nullptr);
  EXPECT_EQ(ui::find_element<QWidget>(d, "import-auth:2"), nullptr);

  // A language switch reaches the buttons and the inputs' placeholders; typed text stays.
  i18n::set_locale("ja");
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(d, &change);
  QApplication::processEvents();
  EXPECT_EQ(ui::find_element<shared::Button>(d, "import-auth:1")->text().trimmed(),
            i18n::localize("host.auth.password"));
  auto* group = ui::find_element<shared::TextInput>(d, "import-group:0");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(), "Edge");
  EXPECT_EQ(group->placeholderText(), i18n::localize("host.import.group_placeholder"));
  i18n::set_locale("en");
}

// A stored credential gives the row its user: the input goes and the credential's user
// shows, muted, with the reason as its tooltip; Password brings the input back.
TEST_F(ImportDialogTest, AChosenCredentialTakesTheUserInputsPlace) {
  // update hands back what the function returns, here the id of the new credential, which set_auth
  // needs below.
  const auto credential = store_->update([&](hosts::HostData& d) {
    return hosts::add_credential(d, {"ops", "operator", std::nullopt, hosts::CredentialKind::Password});
  });
  window_.show();
  auto* d = open(ssh_);
  QApplication::processEvents();
  // Looks the input up at each call. It disappears while a credential is chosen and comes back
  // afterwards, so a pointer kept from the start could point to a deleted widget.
  const auto user_input = [&] { return ui::find_element<shared::TextInput>(d, "import-user:0"); };
  ASSERT_NE(user_input(), nullptr);
  testing::model(*d).set_auth(0, auth::StoredCredential{credential});
  ASSERT_TRUE(QTest::qWaitFor([&] { return user_input() == nullptr; }, 5000));
  const QModelIndex user = testing::model(*d).index(0, kUser);
  // Display text only: the row's own user stays "deploy" underneath, which is why the input can
  // show it again at the end.
  EXPECT_EQ(user.data(Qt::DisplayRole).toString(), "operator");
  EXPECT_EQ(user.data(Qt::ToolTipRole).toString(), "The username comes from the chosen credential");
  EXPECT_EQ(ui::find_element<shared::Button>(d, "import-auth:0")->text().trimmed(),
            testing::model(*d).auth_label(testing::model(*d).rows()[0]));
  testing::model(*d).set_auth(0, auth::Password{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return user_input() != nullptr; }, 5000));
  EXPECT_EQ(user_input()->text(), "deploy");
}

// The table takes 45% of the window's height, never less than 10 rem nor more than 26.
TEST_F(ImportDialogTest, TheTablesHeightFollowsTheWindow) {
  window_.show();
  auto* d = open(ssh_);
  const int rem = shared::kit_style().px(1);
  // One case for each branch: 45% of 200 is 90, below the least height; 45% of 700 is 315, used as
  // it is; 45% of 4000 is 1800, above the greatest. The middle case needs a rem for which 315 lies
  // between 10 and 26 rem.
  const struct {
    int window;
    int table;
  } cases[] = {{200, 10 * rem}, {700, 315}, {4000, 26 * rem}};
  for (const auto& c : cases) {
    window_.resize(1280, c.window);
    QApplication::processEvents();
    EXPECT_EQ(ui::find_element<QWidget>(d, "import-rows")->height(), c.table) << "window " << c.window;
  }
}

// Opened over a wide window, the dialog is wide enough for its columns side by side and for
// its source path; it narrows with a narrower window.
TEST_F(ImportDialogTest, TheDialogIsAsWideAsTheWindowAllows) {
  window_.show();
  auto* d = open(ssh_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QApplication::processEvents();
  const int widest = shared::kit_style().px(72);
  // The smaller of 72 rem and 94% of the window's width; in whole numbers 1280 * 94 / 100 is 1203.
  EXPECT_EQ(d->width(), std::min(widest, 1280 * 94 / 100));
  auto* header = ui::find_element<QHeaderView>(d, "import-header");
  auto* table = ui::find_element<shared::DataTable>(d, "import-list");
  // length() is the sum of all column widths, so fitting in the viewport means no sideways
  // scrolling.
  EXPECT_LE(header->length(), table->viewport()->width()) << "no column is scrolled out of sight";
  auto* source = ui::find_element<shared::ElidedLabel>(d, "import-source");
  EXPECT_EQ(source->shown_text(), source->full_text()) << "the path is not cut";

  window_.resize(700, 800);
  QApplication::processEvents();
  // 658 pixels, below the 72 rem limit, so here the window alone decides. The open dialog has to
  // follow the resize without being opened again.
  EXPECT_EQ(d->width(), 700 * 94 / 100);
}

// At the window's default size the column titles are drawn whole in every language.
TEST_F(ImportDialogTest, TheColumnTitlesAreDrawnWholeInEveryLanguage) {
  window_.resize(1600, 1000);
  window_.show();
  shared::testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const char* locale : {"en", "ja", "zh-CN"}) {
      // Set before the dialog opens, so its titles are built and its columns sized in this
      // language from the start.
      i18n::set_locale(locale);
      auto* d = open(ssh_);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
      auto* header = ui::find_element<QHeaderView>(d, "import-header");
      for (int c : {kPort, kUser, kAuth, kStatus})
        EXPECT_TRUE(testsupport::title_drawn_whole(*header, c)) << "column " << c << " in " << locale;
      d->close();
      // Six dialogs are opened in turn over one window; each goes before the next so that they
      // don't pile up.
      delete d;
    }
  }
  i18n::set_locale("en");
}

// A file too large to read says so in words that wrap inside the table, none cut off.
TEST_F(ImportDialogTest, TheTooLargeMessageIsShownWhole) {
  // One MiB above the 16 MiB that the message names. Growing the file is enough, as the size alone
  // is what makes it fail.
  fs::resize_file(ssh_ / "config", 17 * 1024 * 1024);
  shared::testing::ThemeForATest theme;
  theme.use(true);
  window_.show();
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    i18n::set_locale(locale);
    auto* d = open(ssh_);
    ASSERT_TRUE(std::holds_alternative<load::Failed>(testing::load_state(*d)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    auto* message = ui::find_element<QLabel>(d, "import-empty");
    ASSERT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains("16 MiB")) << message->text().toStdString();
    EXPECT_TRUE(testsupport::label_text_fits(*message)) << locale;
    d->close();
    delete d;
  }
  i18n::set_locale("en");
}

// With nothing to list, the table keeps its header and border, drawn as with rows, and the
// message takes the rows' place inside it.
TEST_F(ImportDialogTest, AMessageShowsInsideTheTableUnderItsHeader) {
  shared::testing::ThemeForATest theme;
  theme.use(false);
  window_.show();
  // Both rectangles are in the dialog's coordinates, the same as the image's, so one rectangle
  // cuts the same area out of two pictures.
  struct Drawn {
    QImage image;
    QRect titles;  // the header from the first title on, the check box's column left out
    QRect table;
  };
  const auto draw = [&](ImportDialog* d) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    auto* table = ui::find_element<shared::DataTable>(d, "import-list");
    auto* header = ui::find_element<QHeaderView>(d, "import-header");
    // A focused table's border takes the focus colour.
    table->clearFocus();
    QApplication::processEvents();
    // The name column is the first after the check box. The box is left out because its state may
    // differ between a list with rows and one without.
    const int from = header->sectionViewportPosition(kName);
    return Drawn{d->grab().toImage(),
                 QRect(header->mapTo(d, QPoint(from, 0)), QSize(header->width() - from, header->height())),
                 QRect(table->mapTo(d, QPoint(0, 0)), table->size())};
  };
  auto* listed = open(ssh_);
  ASSERT_TRUE(std::holds_alternative<load::Loaded>(testing::load_state(*listed)));
  const Drawn rows = draw(listed);
  // Its picture is kept in rows, so the dialog can go before the file is changed and read again.
  delete listed;

  fs::resize_file(ssh_ / "config", 17 * 1024 * 1024);
  auto* d = open(ssh_);
  ASSERT_TRUE(std::holds_alternative<load::Failed>(testing::load_state(*d)));
  const Drawn failed = draw(d);
  // The pixel comparisons below only mean something if both dialogs have the same layout, so a
  // difference here ends the test.
  ASSERT_EQ(failed.titles, rows.titles);
  ASSERT_EQ(failed.table, rows.table);
  const auto same_pixels = [&](QRect area) { return failed.image.copy(area) == rows.image.copy(area); };
  EXPECT_TRUE(same_pixels(failed.titles)) << "the column titles are drawn as over rows";
  const QRect box = failed.table;
  // Strips one pixel wide. QRect's right() and bottom() give the last pixel inside the rectangle,
  // not the one after it, so the strips lie on the border itself.
  EXPECT_TRUE(same_pixels(QRect(box.left(), box.top(), 1, box.height()))) << "left border";
  EXPECT_TRUE(same_pixels(QRect(box.right(), box.top(), 1, box.height()))) << "right border";
  EXPECT_TRUE(same_pixels(QRect(box.left(), box.bottom(), box.width(), 1))) << "bottom border";
  auto* header = ui::find_element<QHeaderView>(d, "import-header");
  // Relies on the columns from kName to kStatus being numbered without gaps.
  for (int c = kName; c <= kStatus; ++c) EXPECT_TRUE(testsupport::title_drawn_whole(*header, c)) << "column " << c;

  auto* message = ui::find_element<QLabel>(d, "import-empty");
  ASSERT_TRUE(message->isVisible());
  const QRect placed(message->mapTo(d, QPoint(0, 0)), message->size());
  EXPECT_TRUE(box.contains(placed)) << "inside the border";
  EXPECT_GT(placed.top(), failed.titles.bottom()) << "below the header";
  // A label of one line at the top would also be inside the border and below the header; more than
  // half the height shows that it fills the rows' area.
  EXPECT_GT(placed.height(), box.height() / 2) << "in the rows' place";
}

// A Telnet row names its protocol after the address, apart from it; an SSH row shows the
// address alone.
TEST_F(ImportDialogTest, ATelnetRowNamesItsProtocolApartFromTheAddress) {
  auto* d = open(ssh_);
  // A copy is changed and handed back whole, as the ssh config gives no Telnet row to test with.
  auto rows = testing::model(*d).rows();
  rows[1].host.protocol = ImportProtocol::Telnet;
  testing::model(*d).set_rows(rows);
  const auto address = [&](int row, int role) { return testing::model(*d).index(row, kAddress).data(role).toString(); };
  EXPECT_EQ(address(0, Qt::DisplayRole), "10.0.0.5");
  EXPECT_EQ(address(0, Qt::AccessibleTextRole), "10.0.0.5");
  EXPECT_EQ(address(0, kProtocolLabelRole), "");
  EXPECT_EQ(address(1, Qt::DisplayRole), "db.lan");
  // A screen reader gets both parts in one text, while the display text stays the bare address and
  // the protocol has a role of its own.
  EXPECT_EQ(address(1, Qt::AccessibleTextRole), "db.lan Telnet");
  EXPECT_EQ(address(1, kProtocolLabelRole), "Telnet");
}

}  // namespace
}  // namespace korvane::host::qt
