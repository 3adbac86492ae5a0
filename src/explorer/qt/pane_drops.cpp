// Dragging entries from one pane to the other and dropping files on the remote one: the
// drag a row starts, and the file list as the place that takes a drop, with its look and
// the box that says what the drop would start.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QHoverEvent>
#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>
#include <QStyle>
#include <QUrl>
#include <cstdint>
#include <string>
#include <vector>

#include "explorer/pane_paths.h"
#include "explorer/qt/file_drag_preview.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "shared/item_views.h"
#include "shared/local_file_url.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

QByteArray paths_bytes(const std::vector<std::string>& paths) {
  QByteArray out;
  for (const auto& p : paths) {
    out.append(p.data(), static_cast<qsizetype>(p.size()));
    out.append('\0');
  }
  return out;
}

std::vector<std::string> paths_of(const QByteArray& bytes) {
  std::vector<std::string> out;
  for (const auto& part : bytes.split('\0'))
    if (!part.isEmpty()) out.emplace_back(part.constData(), static_cast<std::size_t>(part.size()));
  return out;
}

// What a drag carries, as a side's list sees it: the other pane's entries, files of this
// computer dragged in from a file manager (the remote side only), or nothing it takes.
enum class Payload : std::uint8_t { None, Entries, Files };

Payload payload_of(const QMimeData* data, bool remote) {
  if (!data) return Payload::None;
  if (remote) {
    if (data->hasFormat(kLocalEntriesMime)) return Payload::Entries;
    return shared::local_file_paths(data->urls()).empty() ? Payload::None : Payload::Files;
  }
  return data->hasFormat(kRemoteEntriesMime) ? Payload::Entries : Payload::None;
}

}  // namespace

std::vector<std::string> dropped_local_paths(const QMimeData& data) {
  std::vector<std::string> out;
  for (const auto& p : shared::local_file_paths(data.urls())) out.push_back(p.native());
  return out;
}

void FilePane::start_row_drag(const std::string& name) {
  std::vector<std::string> names;
  if (selection_.selected.contains(name))
    names = selected_names();
  else
    names = {name};
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(join_pane_path(path_, n, remote()));
  auto* mime = new QMimeData;
  mime->setData(remote() ? kRemoteEntriesMime : kLocalEntriesMime, paths_bytes(paths));
  if (!remote()) {
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(p)));
    mime->setUrls(urls);
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  // The list that takes the drop shows what it would start; the drag itself draws nothing
  // but the pointer (an empty pixmap would bring the platform's default picture).
  QPixmap nothing(1, 1);
  nothing.fill(Qt::transparent);
  drag->setPixmap(nothing);
  drag->exec(Qt::CopyAction);
  // This runs after the hover of the move that started the drag, which comes once this
  // returns.
  QTimer::singleShot(0, this, [this] { forget_hover(); });
}

// While a drag runs the lists see no pointer moves: the row the pointer last crossed would
// keep its shade after the drop, in the list it left and in the one it dropped on.
void FilePane::forget_hover() {
  QWidget* viewport = table_->viewport();
  const QPointF away(-1, -1);
  QHoverEvent hover_leave(QEvent::HoverLeave, away, viewport->mapToGlobal(away), away);
  QApplication::sendEvent(viewport, &hover_leave);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(viewport, &leave);
}

std::string FilePane::drop_folder(const QPoint& viewport_pos) const {
  const QModelIndex index = table_->indexAt(viewport_pos);
  if (index.isValid()) {
    const FileEntry& e = listing_->rows().visible(static_cast<std::size_t>(index.row()));
    if (e.folder_like() && !e.is_parent())
      return e.link_target ? resolve_pane_path(*e.link_target, path_, home_, remote()) : entry_path(e);
  }
  return path_;
}

void FilePane::set_drop_look(bool on) {
  if (on == drop_look_) return;
  drop_look_ = on;
  table_->setProperty("kitDropTarget", on);
  table_->style()->unpolish(table_);
  table_->style()->polish(table_);
  table_->viewport()->update();
}

void FilePane::show_drag_preview(const QPoint& global, const QMimeData& mime) {
  const std::size_t count = paths_of(mime.data(remote() ? kLocalEntriesMime : kRemoteEntriesMime)).size();
  const QString label =
      i18n::localize(i18n::plural_key(remote() ? "explorer.drag.upload" : "explorer.drag.download", count),
                     {{"count", std::to_string(count)}});
  if (!drag_preview_) drag_preview_ = new FileDragPreview(this);
  drag_preview_->show_at(global, label);
}

void FilePane::end_drag_over() {
  set_drop_look(false);
  if (drag_preview_) drag_preview_->hide();
}

bool FilePane::handle_list_drag(QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::DragLeave) {
    end_drag_over();
    return true;
  }
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const Payload payload = transfers_shown() ? payload_of(drop->mimeData(), remote()) : Payload::None;
  // Files from a file manager are shown as welcome on the remote list even before it is
  // connected; the other pane's entries only once a drop could start their transfer.
  const bool ready = actions_enabled_ && payload != Payload::None;
  if (type == QEvent::Drop) {
    end_drag_over();
    forget_hover();
    if (ready) take_drop(*drop);
    return true;
  }
  set_drop_look(payload == Payload::Files || ready);
  if (ready && payload == Payload::Entries)
    show_drag_preview(list_area_->mapToGlobal(drop->position().toPoint()), *drop->mimeData());
  else if (drag_preview_)
    drag_preview_->hide();
  if (ready)
    drop->acceptProposedAction();
  else if (payload == Payload::Files && type == QEvent::DragEnter)
    drop->accept();  // its moves keep coming, and each says it cannot be dropped yet
  else
    drop->ignore();
  return true;
}

void FilePane::take_drop(QDropEvent& event) {
  const QMimeData* mime = event.mimeData();
  const QPoint at = table_->viewport()->mapFrom(list_area_, event.position().toPoint());
  auto c = command(remote() ? K::UploadPaths : K::DownloadPaths);
  if (remote())
    c.paths = mime->hasFormat(kLocalEntriesMime) ? paths_of(mime->data(kLocalEntriesMime)) : dropped_local_paths(*mime);
  else
    c.paths = paths_of(mime->data(kRemoteEntriesMime));
  c.target = drop_folder(at);
  if (c.paths.empty()) return;
  event.acceptProposedAction();
  send(std::move(c));
}

}  // namespace korvane::explorer::qt
