#pragma once

// The pieces every remote tool panel is built from: its plain labels, the header line
// with the summary and Refresh, the rows with the line shown when there are none, and
// which face the panel shows for what it holds.

#include <QWidget>
#include <functional>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace korvane::shared {
class IconButton;
class ListView;
}  // namespace korvane::shared

namespace korvane::tool_panel {

// Plain text (never markup) in the kit's `size` ("small", "xsmall") and `tone` ("" for
// the body colour).
QLabel* text_label(std::string_view id, std::string_view size, std::string_view tone, QWidget* parent);
// The text, also as the label's name for screen readers.
void set_label_text(QLabel* label, const QString& text);
// A notice's text and its tone ("muted", "danger"), which shows at once: a label already
// styled keeps its old colour until it is polished again.
void show_notice(QLabel* label, const QString& text, std::string_view tone);

// A one-line summary, "<name>-summary", that takes the free room, then Refresh,
// "<name>-refresh"; the caller places the layout and sets its margins.
struct Header {
  QHBoxLayout* layout;
  QLabel* summary;
  shared::IconButton* refresh;
};
Header make_header(std::string_view name, QWidget* parent, std::function<void()> on_refresh);
// Refresh shows the loader while a reading runs.
void show_busy(shared::IconButton& refresh, bool busy);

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

// Makes the first of `count` rows that `matches` current, so the row under the keyboard
// survives a new reading; none matching leaves the view as it is.
void reselect(shared::ListView& rows, int count, const std::function<bool(int row)>& matches);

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

}  // namespace korvane::tool_panel
