/*
 * A button opens a popup with a search field over a list, narrows the list as the user types and
 * reports the picked item's index. Items are kept flat, with group titles remembered by the index
 * of the item they precede. Each opening builds the widgets afresh and fills list_rows_ in step
 * with the list widget, one entry per row, titles included. Row numbers and item indices therefore
 * differ, and code has to convert between them. The popup's widget pointers are cleared when it is
 * destroyed, so they are tested before use outside the opening.
 */
#include "shared/search_select.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/popover.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::shared {

SearchSelect::SearchSelect(std::string_view element_id, const QString& placeholder, const QString& search_placeholder,
                           QWidget* parent)
    : QPushButton(parent), id_(element_id), placeholder_(placeholder), search_placeholder_(search_placeholder) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitButton", "outline");
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, [this] { open_popup(); });
  refresh_text();
}

// Popups go while the select is whole: a popup's end clears the select's members.
SearchSelect::~SearchSelect() {
  qDeleteAll(findChildren<Popover*>(Qt::FindDirectChildrenOnly));
}

// Flattens the groups, so `selected` and the index given to the change handler count items across
// all of them, titles excluded. Groups of 2, 0 and 3 items give titles before items 0 and 2; the
// empty group leaves no title, and index 3 is the second item of the last group.
void SearchSelect::set_groups(std::vector<SearchSelectGroup> groups, std::optional<int> selected) {
  std::vector<QString> items;
  titles_.clear();
  icons_.clear();
  for (auto& g : groups) {
    if (g.items.empty()) continue;
    titles_.push_back({items.size(), g.title});
    for (std::size_t i = 0; i < g.items.size(); ++i) {
      items.push_back(std::move(g.items[i]));
      // Padded with an empty path where a group has fewer icons than items, so that icons_ keeps
      // the same indices as items_.
      icons_.push_back(i < g.icons.size() ? g.icons[i] : std::string());
    }
  }
  items_ = std::move(items);
  // A negative index or one past the end counts as nothing chosen, which brings the placeholder
  // back.
  selected_ =
      selected && *selected >= 0 && static_cast<std::size_t>(*selected) < items_.size() ? selected : std::nullopt;
  refresh_text();
}

// List row of an item, or -1. With one title at the top, item 0 is in row 1. The answer comes from
// list_rows_, which open_popup() fills.
int SearchSelect::row_of(int item) const {
  for (std::size_t r = 0; r < list_rows_.size(); ++r)
    if (list_rows_[r].item == item) return static_cast<int>(r);
  return -1;
}

void SearchSelect::set_items(std::vector<QString> items, std::optional<int> selected) {
  // Titles and icons from an earlier set_groups() refer to the old items by index, so they go with
  // them.
  titles_.clear();
  icons_.clear();
  items_ = std::move(items);
  selected_ =
      selected && *selected >= 0 && static_cast<std::size_t>(*selected) < items_.size() ? selected : std::nullopt;
  refresh_text();
}

void SearchSelect::on_change(std::function<void(int)> handler) {
  on_change_ = std::move(handler);
}

// Asked first when Enter is pressed in the search field. Returning true means the text was taken:
// the popup closes and no list item is picked.
void SearchSelect::on_typed(std::function<bool(const QString&)> handler) {
  on_typed_ = std::move(handler);
}

void SearchSelect::set_empty_text(const QString& text) {
  empty_text_ = text;
}

// Turns the select into a picker with a fixed text: from here on a pick is reported but not kept
// as the selection, and no chevron is drawn.
void SearchSelect::set_trigger(const QString& text, std::string_view icon_path) {
  trigger_text_ = text;
  setIcon(kit_icon(icon_path, "foreground"));
  refresh_text();
}

void SearchSelect::set_placeholders(const QString& placeholder, const QString& search_placeholder) {
  placeholder_ = placeholder;
  search_placeholder_ = search_placeholder;
  // The search field exists only while a popup does; the next one reads the stored text.
  if (search_) search_->setPlaceholderText(search_placeholder);
  refresh_text();
}

void SearchSelect::set_least_by_placeholder() {
  least_by_placeholder_ = true;
  // A push button never shrinks below its wished width; this one may, down to its least.
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Preferred);
  setSizePolicy(policy);
  updateGeometry();
}

QString SearchSelect::shown_text() const {
  if (trigger_text_) return *trigger_text_;
  if (selected_) return items_[static_cast<std::size_t>(*selected_)];
  return placeholder_;
}

void SearchSelect::refresh_text() {
  const QString text = shown_text();
  setText(escape_mnemonic(text));
  // A choice reads from the left like a select; a picker's text stands centred. A rule of
  // the kit's sheet, not a sheet of this widget's own, which would restyle it at each call.
  const bool choice = !trigger_text_;
  // Nothing chosen: the placeholder stands in the muted tone, as the plain select's does.
  const bool placeholder = choice && !selected_;
  // Style sheet rules on dynamic properties are not evaluated again by themselves, hence the
  // repolish. It is skipped when nothing changed, and before the first polish, which will read the
  // new values anyway.
  if (property("kitChoice").toBool() != choice || property("kitPlaceholder").toBool() != placeholder) {
    setProperty("kitChoice", choice);
    setProperty("kitPlaceholder", placeholder);
    if (testAttribute(Qt::WA_WState_Polished)) repolish(this);
  }
  setAccessibleName(text);
}

bool SearchSelect::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  return QPushButton::event(event);
}

// As a push button measures its text, with the chevron's room at the end: the text is laid
// out from the contents' left edge and must end before the chevron.
int SearchSelect::width_for(const QString& text) const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = escape_mnemonic(text);
  const QFontMetrics& metrics = fontMetrics();
  // Measured on the plain text; the escaped form goes only to the style option, where a doubled
  // ampersand draws as one.
  const int advance = metrics.horizontalAdvance(text);
  const QSize frame = style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(advance, metrics.height()), this);
  option.rect = QRect(QPoint(0, 0), frame);
  const int left = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).left();
  // A glyph's last pixel may fall one past the text's advance (a fractional advance is
  // rounded down): that pixel is the text's too.
  return std::max(frame.width(), left + advance + 1 + select_chevron_room());
}

QSize SearchSelect::sizeHint() const {
  QSize size = QPushButton::sizeHint();
  int width = std::max(size.width(), kit_style().px(8));
  // The placeholder counts even when an item is chosen, so a short choice doesn't make the button
  // narrower than it was while empty.
  if (!trigger_text_) width = std::max({width, width_for(shown_text()), width_for(placeholder_)});
  size.setWidth(width);
  return size;
}

QSize SearchSelect::minimumSizeHint() const {
  if (!least_by_placeholder_) return QPushButton::minimumSizeHint();
  int least = kit_style().px(8);
  // Once something is chosen the placeholder no longer sets the least width; a long choice may be
  // squeezed to 8 rem and paintEvent() cuts it.
  if (!trigger_text_ && !selected_) least = std::max(least, width_for(placeholder_));
  return {least, QPushButton::minimumSizeHint().height()};
}

void SearchSelect::open_popup() {
  if (!isEnabled()) return;
  if (popup_) popup_->close();
  auto* popup = new Popover(id_ + "-popup", this);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kit_style().px(0.375));
  search_ = new TextInput(id_ + "-search", search_placeholder_);
  search_->addAction(kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  column->addWidget(search_);
  list_ = new QListWidget;
  ui::set_element_id(list_, id_ + "-list");
  list_->setUniformItemSizes(true);
  // Focus stays in the search field, so typing goes on while eventFilter() moves the list's
  // current row.
  list_->setFocusPolicy(Qt::NoFocus);
  list_rows_.clear();
  list_rows_.reserve(items_.size());
  std::size_t next_title = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (next_title < titles_.size() && titles_[next_title].first_item == i) {
      auto* title = new QListWidgetItem(titles_[next_title].text, list_);
      // Without flags a title can be neither selected nor activated; its item number of -1 below
      // marks it for the filter and the key handling.
      title->setFlags(Qt::NoItemFlags);
      QFont bold = title->font();
      bold.setBold(true);
      title->setFont(bold);
      list_rows_.push_back({titles_[next_title].text, false, -1});
      ++next_title;
    }
    auto* row = new QListWidgetItem(items_[i], list_);
    if (i < icons_.size() && !icons_[i].empty()) row->setIcon(kit_icon(icons_[i], "muted.foreground"));
    list_rows_.push_back({items_[i], false, static_cast<int>(i)});
  }
  column->addWidget(list_);
  empty_ = plain_label(empty_text_);
  ui::set_element_id(empty_, id_ + "-empty");
  set_text_size(empty_, "small");
  set_tone(empty_, "muted");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(0, kit_style().px(1), 0, kit_style().px(1));
  column->addWidget(empty_);
  popup->set_content(content);
  popup->setFixedWidth(std::max(width(), kit_style().px(16)));
  list_->setMaximumHeight(kit_style().px(14));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& q) { filter(q); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    list_->setCurrentItem(item);
    take_current();
  });
  search_->installEventFilter(this);
  popup_ = popup;
  // Kept to be compared with the sender of destroyed, which by then is past its Popover destructor
  // and good only for its address.
  open_popup_ = popup;
  // An older popup that goes later leaves the newer one's parts alone.
  connect(popup, &QObject::destroyed, this, [this](QObject* gone) {
    if (gone != open_popup_) return;
    open_popup_ = nullptr;
    search_ = nullptr;
    list_ = nullptr;
    empty_ = nullptr;
  });
  // Run once with no query to settle whether the list or the empty text shows and to make the
  // first item current; the chosen item, if there is one, then takes over.
  filter({});
  if (selected_) list_->setCurrentRow(row_of(*selected_));
  popup->open();
  search_->setFocus(Qt::PopupFocusReason);
}

// Hides items that don't contain the trimmed query, ignoring case, and titles left with no visible
// item. With rows "A", "apple", "pear", "B", "plum", the query " pe " keeps "A" and "pear", hides
// the rest and makes row 2 current.
void SearchSelect::filter(const QString& query) {
  if (!list_) return;
  const QString needle = query.trimmed();
  int shown = 0, first = -1;
  // Only rows whose state changes are told: hiding a row costs the view as much as the
  // match itself.
  const auto set_hidden = [this](std::size_t row, bool hidden) {
    if (list_rows_[row].hidden == hidden) return;
    list_rows_[row].hidden = hidden;
    list_->item(static_cast<int>(row))->setHidden(hidden);
  };
  std::optional<std::size_t> title;  // the row of the group's title, shown once an item matches
  bool title_shown = false;
  for (std::size_t i = 0; i < list_rows_.size(); ++i) {
    if (list_rows_[i].item < 0) {
      // A group's title is settled only on reaching the next title, when all its items have been
      // matched.
      if (title) set_hidden(*title, !title_shown);
      title = i;
      title_shown = false;
      continue;
    }
    const bool match = needle.isEmpty() || list_rows_[i].text.contains(needle, Qt::CaseInsensitive);
    set_hidden(i, !match);
    if (match && first < 0) first = static_cast<int>(i);
    title_shown = title_shown || match;
    shown += match;
  }
  // No title follows the last group, so its own is settled after the loop. Without groups there is
  // none to settle.
  if (title) set_hidden(*title, !title_shown);
  list_->setVisible(shown > 0);
  empty_->setVisible(shown == 0);
  // The current row stays while it is still visible. With no match `first` is -1, which leaves no
  // current row for Enter to take.
  if (list_->currentRow() < 0 || list_->currentItem()->isHidden()) list_->setCurrentRow(first);
}

void SearchSelect::take_current() {
  if (!list_ || !list_->currentItem() || list_->currentItem()->isHidden()) return;
  const int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= list_rows_.size() ||
      list_rows_[static_cast<std::size_t>(row)].item < 0)
    return;
  // Copied out before the popup closes, because its destruction clears the list pointer. The
  // handler runs last, with the selection and the button's text already updated, and also when the
  // same item is picked again.
  const int index = list_rows_[static_cast<std::size_t>(row)].item;
  if (!trigger_text_) selected_ = index;
  refresh_text();
  if (popup_) popup_->close();
  if (on_change_) on_change_(index);
}

bool SearchSelect::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && search_ && watched == static_cast<QObject*>(search_) && list_) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int step = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
    if (step != 0) {
      // Steps over hidden rows and titles to the next item. If there is none in that direction the
      // current row stays, and the key is consumed either way.
      for (int i = list_->currentRow() + step; i >= 0 && i < list_->count(); i += step) {
        if (!list_->item(i)->isHidden() && list_rows_[static_cast<std::size_t>(i)].item >= 0) {
          list_->setCurrentRow(i);
          break;
        }
      }
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (on_typed_ && on_typed_(search_->text().trimmed())) {
        if (popup_) popup_->close();
        return true;
      }
      take_current();
      return true;
    }
  }
  return QPushButton::eventFilter(watched, event);
}

void SearchSelect::keyPressEvent(QKeyEvent* event) {
  const bool open = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                    (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
  // Alt is masked out for Alt+Down, and the keypad flag because the keypad's Enter carries it.
  // With Ctrl or Shift held the key goes to the push button instead.
  if (open && (event->modifiers() & ~Qt::AltModifier & ~Qt::KeypadModifier) == Qt::NoModifier) {
    open_popup();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

// Drawn like the kit's select: the text at the left, a chevron at the right. A choice cut
// by a short row ends in "…" before the chevron rather than running under it.
void SearchSelect::paintEvent(QPaintEvent* event) {
  if (trigger_text_ || !least_by_placeholder_ || width() >= width_for(shown_text())) {
    QPushButton::paintEvent(event);
  } else {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int left = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).left();
    // A button 150 wide with its contents starting at 12 and 30 kept for the chevron leaves 108
    // for the text. The text is cut before it is escaped, so the cut can't split a doubled
    // ampersand.
    const int room = std::max(0, width() - left - select_chevron_room());
    option.text = escape_mnemonic(option.fontMetrics.elidedText(shown_text(), Qt::ElideRight, room));
    painter.drawControl(QStyle::CE_PushButton, option);
  }
  if (!trigger_text_) paint_select_chevron(*this);
}

}  // namespace korvane::shared
