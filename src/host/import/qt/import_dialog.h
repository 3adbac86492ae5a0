#pragma once

// The import dialog of one source: reads it in the background, lists the hosts found for
// the user to tick, rename, regroup and give a user and an authentication, and imports the
// ticked ones in one transaction. A late read is dropped; choosing another file stops the
// read before it.
//
//   open_import_dialog(ImportSource::SshConfig, ssh_folder, store, on_imported, window);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

#include "host/import/plan.h"
#include "shared/dialog.h"

class QLabel;

namespace korvane::shared {
class Button;
class Checkbox;
class DataTable;
class ElidedLabel;
}  // namespace korvane::shared

namespace korvane::host {
class HostStore;
}

namespace korvane::host::qt {

class ImportModel;

namespace load {
struct Loading {};
struct Missing {};
struct Failed {
  std::string error;
};
struct Loaded {
  std::uint64_t hashed_skipped = 0;
};
}  // namespace load
using ImportLoadState = std::variant<load::Loading, load::Missing, load::Failed, load::Loaded>;

struct ImportOutcome {
  std::size_t hosts = 0;
  std::size_t credentials = 0;
  ImportSource source = ImportSource::SshConfig;
  bool had_problems = false;
};

// The folders besides the SSH folder where the sources live, as this desktop names them.
KnownFolders desktop_known_folders();

class ImportDialog : public shared::Dialog {
 public:
  ImportDialog(ImportSource source, std::optional<std::filesystem::path> ssh_folder, std::shared_ptr<HostStore> store,
               std::function<void(const ImportOutcome&)> on_imported, QWidget* parent);
  ~ImportDialog() override;

  void set_import_path(std::filesystem::path path);
  // The path as the source line names it.
  QString source_path_text() const;
  // Imports the ticked rows; true when the dialog may close.
  bool commit();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct ImportDialogWatch;  // the tests' look at its state and model (testing/)
  struct ReadAnswer;
  void start_import_read();
  void take_read(std::uint64_t generation, ReadAnswer answer);
  void refresh_existing_marks();
  void choose_import_path();
  void open_auth_menu(int row);
  void refresh();
  void refresh_texts();
  QString note_text() const;
  QString counts_text() const;
  QString empty_text() const;
  void fit_to_window();
  // The table's height follows the window: 45% of it, from 10 rem up to 26 rem.
  void fit_table_height();
  // The new rows in view get their inputs and authentication button; saved rows lose them.
  void sync_row_editors();
  void sync_row(int row);

  ImportSource source_;
  std::optional<std::filesystem::path> ssh_folder_;
  std::optional<std::filesystem::path> path_;
  std::shared_ptr<HostStore> store_;
  std::function<void(const ImportOutcome&)> on_imported_;
  ImportLoadState state_ = load::Loading{};
  std::uint64_t generation_ = 0;
  std::stop_source read_stop_;
  std::uint64_t store_subscription_ = 0;

  ImportModel* model_ = nullptr;
  QLabel* note_ = nullptr;
  shared::ElidedLabel* source_label_ = nullptr;
  shared::Button* choose_ = nullptr;
  QLabel* counts_ = nullptr;
  QWidget* body_ = nullptr;  // the table's box, header and rows
  QLabel* empty_ = nullptr;
  shared::DataTable* table_ = nullptr;
  shared::Checkbox* select_all_ = nullptr;
};

ImportDialog* open_import_dialog(ImportSource source, std::optional<std::filesystem::path> ssh_folder,
                                 std::shared_ptr<HostStore> store,
                                 std::function<void(const ImportOutcome&)> on_imported, QWidget* parent);

}  // namespace korvane::host::qt
