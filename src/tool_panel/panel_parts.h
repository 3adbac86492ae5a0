#pragma once

// The pieces every remote tool panel is built from: its plain labels, the header line
// with the summary and Refresh, the rows with the line shown when there are none, and
// which face the panel shows for what it holds.

#include <QWidget>
#include <functional>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QModelIndex;
class QScrollArea;
class QStackedLayout;

namespace korvane::shared {
class IconButton;
class ListView;
class ReadingRow;
}  // namespace korvane::shared

namespace korvane::tool_panel {

// Plain text (never markup) in the kit's `size` ("small", "xsmall") and `tone` ("" for
// the body colour).
QLabel* text_label(std::string_view id, std::string_view size, std::string_view tone, QWidget* parent);
// The same label, wrapped at the panel's width (the kit's wrapping label, which keeps the
// heights its layout asks for).
QLabel* wrapped_text_label(std::string_view id, std::string_view size, std::string_view tone, QWidget* parent);
// The text, also as the label's name for screen readers.
void set_label_text(QLabel* label, const QString& text);
// A notice's text and its tone ("muted", "danger"), which shows at once: a label already
// styled keeps its old colour until it is polished again.
void show_notice(QLabel* label, const QString& text, std::string_view tone);

// A summary, "<name>-summary", that takes the free room (wrapping in it), then Refresh,
// "<name>-refresh"; the caller places the layout and sets its margins.
struct Header {
  QHBoxLayout* layout;
  QLabel* summary;
  shared::IconButton* refresh;
};
Header make_header(std::string_view name, QWidget* parent, std::function<void()> on_refresh);
// Refresh shows the loader while a reading runs.
void show_busy(shared::IconButton& refresh, bool busy);

// The face of a panel that lists what its host has, added to the panel's `column`: the
// loader ("<name>-loading"), the message shown in place of the list ("<name>-message"),
// and the list's part with its header and a failure line ("<name>-failure"), `top_rem`
// below the part's top; the panel adds the rest of its list to `list`.
struct ListFrame {
  shared::ReadingRow* loading;
  QLabel* message;
  QWidget* list_part;
  QVBoxLayout* list;
  Header header;
  QLabel* failure;
};
ListFrame make_list_frame(std::string_view name, QVBoxLayout* column, QWidget* panel, double top_rem,
                          std::function<void()> on_refresh);

// The listing's rows, or in their place a centred muted line ("No containers").
class RowList : public QWidget {
 public:
  RowList(std::string_view list_id, std::string_view rows_id, std::string_view empty_id, QWidget* parent);
  shared::ListView* rows() const { return rows_; }
  QLabel* empty() const { return empty_; }
  // `filter` sees the events of the rows and their viewport (clicks, menus, keys).
  void watch(QObject* filter);
  void show_rows(bool any);

 private:
  QStackedLayout* stack_;
  shared::ListView* rows_;
  QLabel* empty_;
};

// The pointer on a listing's rows: a left click goes to `click` (true when it took it),
// hovering repaints the rows' buttons, and the context menu, by pointer or keyboard,
// goes to `menu` with the row under it (invalid for none) and where to open.
class RowPointer : public QObject {
 public:
  using Click = std::function<bool(const QPoint& pos)>;
  using Menu = std::function<void(const QModelIndex& row, const QPoint& global)>;
  RowPointer(shared::ListView* rows, Click click, Menu menu);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  shared::ListView* rows_;
  QWidget* viewport_;
  Click click_;
  Menu menu_;
};

// Makes the first of `count` rows that `matches` current, so the row under the keyboard
// survives a new reading; none matching leaves the view as it is.
void reselect(shared::ListView& rows, int count, const std::function<bool(int row)>& matches);

// A panel's body that scrolls up and down only, without a frame of its own; `id` may be
// empty.
QScrollArea* body_scroll(std::string_view id, QWidget* parent);

// What a panel shows: the reading line until it has anything, a notice alone when it
// has no listing to show, else the listing; a failed re-read keeps the last listing on
// show with the notice above it.
struct Faces {
  bool reading = false;
  bool notice = false;  // the notice in place of the listing
  bool listing = false;
  bool operator==(const Faces&) const = default;
};
Faces faces_of(bool has_listing, bool has_notice, bool notice_keeps_listing);
// Puts `faces` on a panel's frame: the loader, the notice in place of the listing in
// `tone`, or the listing with the notice on its failure line when `failed` (the notice
// that keeps the listing); Refresh shows the loader while `busy`.
void show_faces(const ListFrame& frame, const Faces& faces, bool failed, bool busy, const QString& notice,
                std::string_view tone);
// The header's summary, also as its tooltip and its name for screen readers.
void set_summary(const Header& header, const QString& text);

}  // namespace korvane::tool_panel
