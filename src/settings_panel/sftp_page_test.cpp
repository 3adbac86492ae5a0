// The SFTP page over a real store.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <fstream>

#include "explorer/qt/file_icon.h"
#include "i18n/i18n.h"
#include "settings_panel/external_editor_editor.h"
#include "settings_panel/testing/page_test_support.h"
#include "shared/input.h"
#include "terminal/shell_command.h"
#include "ui/element_id.h"
#include "settings_panel/testing/external_editor_editor_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "settings_panel/testing/settings_view_watch.h"

namespace korvane::settings_panel {
namespace {

// Index that the fixture's row() and page() take to reach the page under test; inserting a page
// before this one would shift it.
constexpr std::size_t kSftp = 2;

// A missing row gives null instead of a crash, so a caller's ASSERT_NE can report it.
QComboBox* select_in(QWidget* row) {
  return row ? ui::find_element<QComboBox>(row, "setting-select") : nullptr;
}

// setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice made by the user,
// so the signal is sent by hand after the index has moved.
void choose(QComboBox* select, int index) {
  select->setCurrentIndex(index);
  Q_EMIT select->activated(index);
}

TEST(SftpPage, ParallelTransfersOffersOneToTenAndPaneOrderAndIconsStoreTheirWords) {
  i18n::set_locale("en");
  PageFixture f;
  auto* parallel = select_in(f.row(kSftp, "settings.sftp.parallel"));
  ASSERT_NE(parallel, nullptr);
  ASSERT_EQ(parallel->count(), 10);
  // A fresh store shows the default, marked in its text, while the first and last entries are bare
  // numbers. Index i stands for i + 1 transfers, so choosing index 9 below must store 10.
  EXPECT_EQ(parallel->currentText(), "3 (default)");
  EXPECT_EQ(parallel->itemText(0), "1");
  EXPECT_EQ(parallel->itemText(9), "10");
  choose(parallel, 9);
  EXPECT_EQ(f.now()->transfers.parallel, 10u);

  // Starting from RemoteLeft makes the later choice of index 0 a real change; from LocalLeft the
  // final check would pass even if nothing had been stored.
  f.change([](settings::AppSettings& s) { s.sftp_pane_layout = settings::SftpPaneLayout::RemoteLeft; });
  auto* panes = select_in(f.row(kSftp, "settings.sftp.pane_layout"));
  EXPECT_EQ(panes->currentText(), "Remote on the left, local on the right");
  choose(panes, 0);
  EXPECT_EQ(f.now()->sftp_pane_layout, settings::SftpPaneLayout::LocalLeft);
  // With no change made to this setting, the icon row starts at Color, so index 0 again selects a
  // different value from the current one.
  auto* icons = select_in(f.row(kSftp, "settings.sftp.icon_style"));
  EXPECT_EQ(icons->currentText(), "Color");
  choose(icons, 0);
  EXPECT_EQ(f.now()->file_icon_style, settings::FileIconStyle::Monochrome);

  // The search reaches rows by their keywords, whatever the case typed.
  for (const char* query : {"OSC 7", "PARALLEL"}) {
    testing::search_field(testing::view(*f.panel))->setText(query);
    // Rows are counted with isVisibleTo(), which asks whether a row would show if the panel did,
    // so the count does not depend on the panel being on screen.
    int rows = 0;
    for (auto* row :
         ui::find_element<QWidget>(f.panel, "settings-search-results")->findChildren<QWidget*>("setting-row"))
      rows += row->isVisibleTo(f.panel);
    EXPECT_EQ(rows, 1) << query;
  }
}

TEST(SftpPage, ExternalEditorStoresTrimmedTextAndResetsToNotSet) {
  i18n::set_locale("en");
  PageFixture f;
  auto* editor = ui::find_element<ExternalEditorEditor>(f.page(kSftp), "external-editor-editor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(testing::input(*editor)->placeholderText(), "Not set");
  testing::input(*editor)->setFocus();
  // Three spaces trim to nothing, so no command is stored, yet the field keeps them: the stored
  // value must not be written back over what is being typed.
  QTest::keyClicks(testing::input(*editor), "   ");
  EXPECT_EQ(f.now()->external_editor.command, std::nullopt);
  EXPECT_EQ(testing::input(*editor)->text(), "   ");
  // A row's reset button is made only once its value first differs from the default.
  auto* unneeded = ui::find_element<QWidget>(f.row(kSftp, "settings.external_editor.title"), "setting-reset");
  // Either no button at all or a hidden one is right here, hence the null test before the
  // visibility test.
  EXPECT_FALSE(unneeded && unneeded->isVisibleTo(f.panel));
  // A program chosen from a folder with a space and quotes in its name.
  const std::string program = (f.dir.path() / "My Tools" / "it's \"b\"ash").string();
  editor->set_command(terminal::shell_quote(program));
  // Comparing after splitting leaves the quoting style open. What counts is that the whole path,
  // with its space and both kinds of quote, comes back as exactly one word.
  EXPECT_EQ(terminal::split_shell_command(*f.now()->external_editor.command),
            std::optional<std::vector<std::string>>({program}));
  // Looked up again because the earlier lookup may have found nothing; the button exists by now,
  // as the command differs from the default.
  auto* reset = ui::find_element<QAbstractButton>(f.row(kSftp, "settings.external_editor.title"), "setting-reset");
  ASSERT_TRUE(reset->isVisibleTo(f.panel));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(f.now()->external_editor.command, std::nullopt);
  EXPECT_EQ(testing::input(*editor)->text(), "");
}

TEST(SftpPage, IconPreviewShowsTenEntriesInTheStyleInForce) {
  i18n::set_locale("en");
  PageFixture f;
  auto* preview = ui::find_element<QWidget>(f.page(kSftp), "file-icon-preview");
  ASSERT_NE(preview, nullptr);
  // findChildren() lists direct children in child order, so the comparison checks the order of the
  // entries as well as their names. The prefix test leaves out other child widgets.
  std::vector<std::string> ids;
  for (auto* entry : preview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (entry->objectName().startsWith("preview:")) ids.push_back(entry->objectName().toStdString());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"preview:folder", "preview:file", "preview:.config", "preview:logs",
                                      "preview:scripts", "preview:.bashrc", "preview:deploy.sh",
                                      "preview:docker-compose.yml", "preview:nginx.conf", "preview:backup.tar.gz"}));
  // Finds the icon afresh at each call, so the same lambda reads the path both before and after
  // the change of style.
  const auto icon = [&](const char* id) {
    return ui::find_element<QWidget>(preview, id)->findChild<explorer::qt::FileIcon*>();
  };
  EXPECT_TRUE(icon("preview:docker-compose.yml")->path().startsWith("icons/files/"));
  EXPECT_NE(icon("preview:docker-compose.yml")->path(), icon("preview:file")->path()) << "a picture of its own";
  EXPECT_EQ(ui::find_element<QWidget>(preview, "preview:folder")->findChild<QLabel*>()->text(), "Folder");

  // The style follows the setting at once, on the same widgets.
  f.change([](settings::AppSettings& s) { s.file_icon_style = settings::FileIconStyle::Monochrome; });
  // The same pointer shows that the preview was updated in place. It also keeps the captured
  // preview valid for the icon lookups that follow.
  EXPECT_EQ(ui::find_element<QWidget>(f.page(kSftp), "file-icon-preview"), preview);
  EXPECT_FALSE(icon("preview:docker-compose.yml")->path().startsWith("icons/files/"));
  // In monochrome, two files of different types share one picture; in color, the compose file had
  // one that differed from the plain file's.
  EXPECT_EQ(icon("preview:docker-compose.yml")->path(), icon("preview:deploy.sh")->path());

  // Search must also reach the preview, which is recognized by the settingKey property of its row.
  testing::search_field(testing::view(*f.panel))->setText("icons");
  bool found = false;
  for (auto* row : ui::find_element<QWidget>(f.panel, "settings-search-results")->findChildren<QWidget*>("setting-row"))
    found = found || row->property("settingKey").toString() == "file-icon-preview";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvane::settings_panel
