/*
 * Holds the rows of the import table and answers the view's questions about them. Edits, ticks and
 * authentication choices change a row and then announce it twice: dataChanged for the views and
 * on_changed, if set, for whoever shows totals. Stored credentials are looked up through a
 * function each time they are needed, so labels and user names follow the store. When the store
 * changes, refresh_existing has to be called to bring the saved marks up to date.
 */
#include "host/import/qt/import_model.h"

#include "base/unicode.h"
#include "host/host_choices.h"
#include "host/host_readers.h"
#include "host/import/matching.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::host::qt {
namespace {

// Both tables are indexed by column number, so their order must match the column constants. data()
// adds the row to the id, as in "import-name:0".
constexpr const char* kIds[kImportColumns] = {"import-select", "import-name", "import-group", "import-address",
                                              "import-port",   "import-user", "import-auth",  "import-status"};
constexpr const char* kTitles[kImportColumns] = {
    "host.import.select_all",  "host.import.column.name", "host.import.column.group", "host.import.column.address",
    "host.import.column.port", "host.import.column.user", "host.import.column.auth",  "host.import.column.status"};

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

// Why the save refuses a row, naming an address that is there but not one.
QString refusal_text(const ImportRow& row) {
  const std::string address(base::trim_unicode_white(row.host.address));
  if (*row.unimportable == hosts::HostDraftError::Address && !address.empty())
    return form_message_text(FormMessage{"host.dialog.address_invalid", {{"address", address}}});
  return form_message_text(describe_host_draft_error(*row.unimportable));
}

}  // namespace

ImportModel::ImportModel(std::function<const hosts::HostData&()> data, QObject* parent)
    : QAbstractTableModel(parent), data_(std::move(data)) {}

// The reset tells views to drop all they hold about the old rows, including the current cell; it
// must enclose the assignment.
void ImportModel::set_rows(std::vector<ImportRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (on_changed) on_changed();
}

// Compares each row with the stored hosts again. A row loses its tick only on turning from new to
// saved, and doesn't get it back when the host is deleted. A row whose chosen credential is no
// longer stored falls back to no password.
void ImportModel::refresh_existing(const hosts::HostData& data) {
  const StoredEndpoints stored(data.hosts);
  for (auto& row : rows_) {
    const bool existing = stored.contains(row.host);
    if (existing && !row.existing) row.selected = false;
    row.existing = existing;
    if (const auto* chosen = std::get_if<auth::StoredCredential>(&row.auth);
        chosen && !data.find_credential(chosen->id))
      row.auth = auth::NoPassword{};
  }
  // Without rows the last index would be row -1, so no range is announced; on_changed is still
  // called.
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, kImportColumns - 1));
  if (on_changed) on_changed();
}

void ImportModel::set_selected(int row, bool selected) {
  if (row < 0 || row >= int(rows_.size()) || !is_offered(rows_[std::size_t(row)])) return;
  rows_[std::size_t(row)].selected = selected;
  changed_row(row);
}

bool ImportModel::any_selectable() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const ImportRow& r) { return is_offered(r); });
}

bool ImportModel::all_selected() const {
  // all_of is true for an empty list, so any_selectable comes first: with nothing on offer the
  // answer is false, not "all".
  return any_selectable() &&
         std::all_of(rows_.begin(), rows_.end(), [](const ImportRow& r) { return !is_offered(r) || r.selected; });
}

void ImportModel::toggle_all() {
  // Decided once before the loop, since ticking rows changes the answer. With 2 of 3 ticked all
  // become ticked; with 3 of 3 all are cleared.
  const bool tick = !all_selected();
  for (auto& row : rows_)
    if (is_offered(row)) row.selected = tick;
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, kSelect), index(int(rows_.size()) - 1, kSelect));
  if (on_changed) on_changed();
}

void ImportModel::set_auth(int row, ImportAuth chosen) {
  if (row < 0 || row >= int(rows_.size())) return;
  rows_[std::size_t(row)].auth = chosen;
  // The whole row is announced, not just the authentication cell: a stored credential also changes
  // the user shown and whether it can be edited.
  changed_row(row);
}

// Null when another kind of authentication is chosen, and also when the chosen credential is not
// in the store.
const hosts::Credential* ImportModel::credential_of(const ImportRow& row) const {
  const auto* chosen = std::get_if<auth::StoredCredential>(&row.auth);
  return chosen ? data_().find_credential(chosen->id) : nullptr;
}

bool ImportModel::user_from_credential(int row) const {
  return row >= 0 && row < int(rows_.size()) && credential_of(rows_[std::size_t(row)]);
}

QString ImportModel::auth_label(const ImportRow& row) const {
  if (std::holds_alternative<auth::Password>(row.auth)) return i18n::localize("host.auth.password");
  if (std::holds_alternative<auth::NewKeyCredential>(row.auth)) {
    // Only the file's name is shown: "/keys/id_work" gives "id_work", and a row without an
    // identity file gives an empty name.
    const std::string file = row.host.identity_file ? row.host.identity_file->filename().string() : std::string();
    return i18n::localize("host.import.auth.new_key", {{"name", file}});
  }
  if (const auto* credential = credential_of(row)) return credential_option_label(*credential, data_().keys_folder);
  return i18n::localize("host.auth.no_password");
}

void ImportModel::changed_row(int row) {
  Q_EMIT dataChanged(index(row, 0), index(row, kImportColumns - 1));
  if (on_changed) on_changed();
}

int ImportModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

int ImportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kImportColumns;
}

QVariant ImportModel::display(const ImportRow& row, int row_index, int column) const {
  switch (column) {
    case kName: return text(row.name);
    case kGroup: return text(row.group);
    case kAddress: return text(row.host.address);
    case kPort: return QString::number(row.host.port);
    case kUser: {
      // The credential's user takes precedence for display, but row.user is kept and shows again
      // once another authentication is chosen.
      const auto* credential = credential_of(row);
      return text(credential ? credential->username : row.user);
    }
    case kAuth: return auth_label(row);
    case kStatus:
      // Being saved already outweighs a reason for refusal, since such a row isn't up for import
      // anyway.
      if (row.unimportable && !row.existing)
        return i18n::localize("host.import.unimportable", {{"reason", refusal_text(row).toStdString()}});
      return i18n::localize(row.existing ? "host.import.existing" : "host.import.new");
    default: (void)row_index; return {};
  }
}

QVariant ImportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const ImportRow& row = rows_[std::size_t(index.row())];
  const int column = index.column();
  // The roles are tried in turn and the first match returns. A muted saved row is thus settled
  // before the credential's user is considered, and what matches nothing ends in the empty value
  // below.
  if (role == kElementIdRole) return QString("%1:%2").arg(kIds[column]).arg(index.row());
  // Both must hold, so a row that is no longer on offer shows no tick even if selected is still
  // set.
  if (role == Qt::CheckStateRole && column == kSelect)
    return row.selected && is_offered(row) ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return column == kSelect ? QVariant() : display(row, index.row(), column);
  if (role == kProtocolLabelRole)
    return column == kAddress && row.host.protocol != ImportProtocol::Ssh ? protocol_label(FormProtocol::Telnet)
                                                                          : QString();
  if (role == Qt::AccessibleTextRole) {
    if (column == kSelect) return text(row.name);
    // Asks this same method for the label, so the spoken text and the drawn one can't differ. The
    // label is empty outside the address column.
    const QString protocol = data(index, kProtocolLabelRole).toString();
    const QString shown = display(row, index.row(), column).toString();
    return protocol.isEmpty() ? shown : shown + u' ' + protocol;
  }
  if (role == Qt::ToolTipRole) {
    if (column == kUser && credential_of(row)) return i18n::localize("host.import.user_from_credential");
    // A proxy command runs on this computer at each connection: shown before it is ticked.
    if (row.host.proxy_command && (column == kAddress || column == kStatus)) return text(*row.host.proxy_command);
    // The check box cell falls through and gets no tooltip.
    if (column != kSelect) return display(row, index.row(), column);
  }
  // A saved row reads as settled: muted throughout.
  if (role == Qt::ForegroundRole && row.existing && column != kSelect) return shared::tone_color("muted");
  // A user given by the stored credential is the credential's, not the row's to edit.
  if (role == Qt::ForegroundRole && column == kUser && credential_of(row)) return shared::tone_color("muted");
  if (role == Qt::DecorationRole && column == kAddress && row.host.proxy_command)
    return shared::kit_icon("icons/square-terminal.svg", "warning");
  if (role == Qt::FontRole && (column == kAddress || column == kPort)) {
    QFont mono("monospace");
    mono.setStyleHint(QFont::Monospace);
    return mono;
  }
  return {};
}

bool ImportModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= int(rows_.size())) return false;
  ImportRow& row = rows_[std::size_t(index.row())];
  // Rows not on offer refuse every edit, matching flags(), so a caller that ignores the flags
  // can't change them either.
  if (!is_offered(row)) return false;
  if (role == Qt::CheckStateRole && index.column() == kSelect) {
    set_selected(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  if (role != Qt::EditRole) return false;
  const std::string typed = value.toString().toStdString();
  if (index.column() == kName)
    row.name = typed;
  else if (index.column() == kGroup)
    row.group = typed;
  else if (index.column() == kUser && !credential_of(row))
    row.user = typed;
  else
    return false;
  changed_row(index.row());
  return true;
}

Qt::ItemFlags ImportModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
  const ImportRow& row = rows_[std::size_t(index.row())];
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Rows not on offer stay enabled and selectable, so they can still be reached and read, but
  // can't be ticked or edited.
  if (!is_offered(row)) return f;
  if (index.column() == kSelect) f |= Qt::ItemIsUserCheckable;
  if (index.column() == kName || index.column() == kGroup || (index.column() == kUser && !credential_of(row)))
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant ImportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kImportColumns) return {};
  // The check box column has no drawn title; its text is given only as tooltip and accessible text
  // below.
  if (role == Qt::DisplayRole && section != kSelect) return i18n::localize(kTitles[section]);
  if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) return i18n::localize(kTitles[section]);
  return {};
}

}  // namespace korvane::host::qt
