/*
 * Shows the snippet tree as a flat, searchable list and turns clicks, keys, menus and drops into
 * actions. The panel does not change the store itself: actions go out through dispatch, and a
 * store change comes back through the observer, which rebuilds the tree, updates the panel state
 * and renders. The model holds rows of ids and looks up names in the panel's tree, so tree and
 * rows must be refreshed together. The delegate, the run button and the slot test share one row
 * geometry, so that what is painted is also what is hit.
 */
#include "snippets/snippet_panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <string>

#include "app/actions/action_binding.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/drag.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/row_tooltip.h"
#include "snippets/snippet_moves.h"
#include "tool_panel/row_paint.h"
#include "tool_panel/row_list_input.h"
#include "tool_panel/tree_row_drag.h"
#include "tool_panel/tree_rows.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::snippets {

using app::ActionId;

namespace {

app::RecordId record(Id id) {
  return app::RecordId{static_cast<std::uint64_t>(id)};
}

// The count first selects the plural form of the text and is then filled into it.
QString counted(std::string_view base, std::size_t count) {
  return i18n::localize(i18n::plural_key(base, count), {{"count", std::to_string(count)}});
}

// Puts a command on one line for reading out: "cd app" and "make" on two lines become "cd app ↵
// make".
QString note_of(const std::string& command) {
  return QString::fromStdString(command).replace(u'\n', QStringLiteral(" \u21B5 "));
}

}  // namespace

QByteArray encode_dragged(SnippetNode node) {
  // The drag data marks a snippet as a leaf and a category as not; decode_dragged reads the same
  // flag back.
  return tool_panel::encode_tree_row({node.kind == NodeKind::Snippet, node.id});
}

// Empty for drag data that does not decode under this panel's drag name, which is how drags from
// elsewhere are told apart.
std::optional<SnippetNode> decode_dragged(const QMimeData* data) {
  const auto row = tool_panel::decode_tree_row(data, kSnippetDragName);
  if (!row) return std::nullopt;
  return SnippetNode{row->leaf ? NodeKind::Snippet : NodeKind::Category, static_cast<Id>(row->id)};
}

// --- rows model ---

void SnippetRowsModel::set_rows(const SnippetTree* tree, std::vector<SnippetTreeRow> rows) {
  // Tree and rows change between the two reset calls, so views that react to the reset see a
  // matching pair. The tree is borrowed: it must outlive the model's use of it and keep its
  // address, which the panel ensures by assigning new contents to the same member. A reset also
  // clears the view's current row, which render puts back.
  beginResetModel();
  tree_ = tree;
  rows_ = std::move(rows);
  endResetModel();
}

std::optional<SnippetNode> SnippetRowsModel::node_at(int row) const {
  return tool_panel::node_at<SnippetNode>(rows_, row);
}

int SnippetRowsModel::row_of(SnippetNode node) const {
  return tool_panel::row_of(rows_, node);
}

int SnippetRowsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: depth is only a role for the indentation, so no row has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SnippetRowsModel::data(const QModelIndex& index, int role) const {
  // `tree_` is null until the first set_rows.
  if (!index.isValid() || index.row() >= rowCount() || !tree_) return {};
  const SnippetTreeRow& row = rows_[index.row()];
  const bool category = row.kind == NodeKind::Category;
  // Either lookup can come back null when the tree was replaced and the rows not yet; the name is
  // then empty and the roles below test the pointer.
  const CategoryEntry* c = category ? tree_->category(row.id) : nullptr;
  const SnippetEntry* s = category ? nullptr : tree_->snippet(row.id);
  const QString name = QString::fromStdString(c ? c->name : s ? s->name : std::string());
  switch (role) {
    case Qt::DisplayRole: return name;
    // A category reads as name and count, a snippet as name and command: "Build · make ↵ make
    // test", with a further part if a click runs it.
    case Qt::AccessibleTextRole:
      if (category) return name + u' ' + QString::number(row.count);
      if (!s) return QString();
      return name + QStringLiteral(" · ") + note_of(s->command) +
             (s->run_on_click ? QStringLiteral(" · ") + i18n::localize("snippets.card.runs_on_click") : QString());
    // Readers test for 1 to find a snippet, because an invalid index yields an empty value, which
    // converts to 0 and would pass for a category.
    case KindRole: return category ? 0 : 1;
    // Stored as a signed 64-bit value; readers take it back with toLongLong, not toInt, which
    // could not hold larger ids.
    case IdRole: return QVariant::fromValue<qint64>(row.id);
    case DepthRole: return static_cast<int>(row.depth);
    case ElementIdRole:
      // The prefix keeps category 12 and snippet 12 apart: "snippet-category:12" and "snippet:12".
      return (category ? QStringLiteral("snippet-category:") : QStringLiteral("snippet:")) + QString::number(row.id);
    case CollapsedRole: return row.collapsed;
    case CountRole: return static_cast<qulonglong>(row.count);
    case RunOnClickRole: return s && s->run_on_click;
    default: return {};
  }
}

Qt::ItemFlags SnippetRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Rows can be dragged only when render has allowed it, which it does while no search is active.
  if (draggable_) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return flags;
}

// --- delegate ---

class SnippetPanel::Delegate : public shared::PlainItemDelegate {
 public:
  Delegate(SnippetPanel* panel) : PlainItemDelegate(panel), panel_(panel) {}

  // Paints from the outside in: background and drop mark, the icon at the left, the count or
  // button slot at the right, then the name in the width that remains. The order of the last steps
  // matters, because `right` shrinks before the text box is computed.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& style = shared::kit_style();
    const QRect row = tool_panel::row_rect(option.rect);
    const bool category = index.data(SnippetRowsModel::KindRole).toInt() == 0;
    const SnippetNode node{category ? NodeKind::Category : NodeKind::Snippet,
                           static_cast<Id>(index.data(SnippetRowsModel::IdRole).toLongLong())};
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The current row stands out only while the list has the keyboard focus; otherwise the mark
    // would suggest that keys act on it.
    const bool current = panel_->list_->hasFocus() && panel_->list_->currentIndex() == index;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The row whose menu is open is marked like the current one, so the user sees what the menu
    // applies to.
    tool_panel::paint_row_background(
        *painter, row, (panel_->context_node_ && same_node(*panel_->context_node_, node)) || current, hovered);
    paint_drop_mark(painter, row, node);
    const QColor muted = style.color("muted.foreground", option.palette.color(QPalette::PlaceholderText));
    const int icon = style.px(1.0);
    // One unit of indentation for each level after a base of 0.75: depth 0 starts at 0.75, depth 2
    // at 2.75.
    const int left = row.left() + style.px(index.data(SnippetRowsModel::DepthRole).toInt() + 0.75);
    // Half the spare height goes above the icon: a row 28 pixels high and an icon of 16 leave 6 on
    // top.
    const QRect icon_box(left, row.top() + (row.height() - icon) / 2, icon, icon);
    std::string_view path = "icons/terminal.svg";
    if (category)
      path = index.data(SnippetRowsModel::CollapsedRole).toBool() ? "icons/folder.svg" : "icons/folder-open.svg";
    shared::paint_icon(*painter, icon_box, path, muted);
    int right = row.right() - style.px(0.5);
    if (category) {
      QFont small = option.font;
      small.setPixelSize(style.px(0.75));
      const QString count = QString::number(index.data(SnippetRowsModel::CountRole).toULongLong());
      const int width = QFontMetrics(small).horizontalAdvance(count);
      QColor faint = muted;
      faint.setAlphaF(muted.alphaF() * 0.7);
      painter->setFont(small);
      painter->setPen(faint);
      painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight, count);
      // The name must end before the count, so its width and a gap come off the right edge.
      right -= width + style.px(0.5);
    } else if (hovered) {
      // The run button, a widget of its own, stands here.
      right = tool_panel::row_button_rect(row).left() - style.px(0.25);
    }
    // QRect::right() is the last pixel inside the box, hence the + 1 to start after it. The width
    // is reckoned so that the text box ends exactly at `right`.
    const QRect text(icon_box.right() + 1 + style.px(0.5), row.top(), right - icon_box.right() - style.px(0.5),
                     row.height());
    painter->setFont(option.font);
    painter->setPen(style.color("foreground", option.palette.color(QPalette::Text)));
    const QString name = index.data(Qt::DisplayRole).toString();
    // In a very narrow panel the width can fall below zero, so it is clamped before the name is
    // shortened.
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(option.font).elidedText(name, Qt::ElideRight, std::max(0, text.width())));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = PlainItemDelegate::sizeHint(option, index);
    // A fixed height for categories and snippets alike, whatever the base class works out from the
    // content.
    size.setHeight(shared::kit_style().px(1.75));
    return size;
  }

 private:
  // Called for each painted row, and draws only on the one that has claimed the drop. The claim is
  // before, after or into a row, so whatever is neither of the first two is drawn as into.
  void paint_drop_mark(QPainter* painter, const QRect& row, SnippetNode node) const {
    const auto& target = panel_->drop_target_;
    if (!target || !same_node(target->row, node)) return;
    using tool_panel::DropMark;
    const DropMark mark = std::holds_alternative<hosts::PlaceBefore>(target->placement)  ? DropMark::Before
                          : std::holds_alternative<hosts::PlaceAfter>(target->placement) ? DropMark::After
                                                                                         : DropMark::Into;
    tool_panel::paint_drop_mark(*painter, row, mark);
  }

  SnippetPanel* panel_;
};

// --- panel ---

SnippetPanel::SnippetPanel(std::shared_ptr<host::HostStore> store, Dispatch dispatcher, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), dispatch_(std::move(dispatcher)), state_(store_->data()) {
  // The widgets are built before anything is filled in. The list comes before the run button and
  // the tooltips, which attach to its viewport and model, and the texts are set once all the
  // labels exist. The store is observed last, followed by the first tree and the first render.
  ui::set_element_id(this, "snippets");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_header());
  // The list area's top border, in the theme's border colour whichever theme is on.
  auto* rule = new QFrame(this);
  rule->setFixedHeight(1);
  shared::set_block(rule, "separator");
  column->addWidget(rule);
  list_area_ = new QWidget(this);
  ui::set_element_id(list_area_, "snippets-list");
  states_ = new QStackedLayout(list_area_);
  build_list();
  build_run_button();
  build_row_tips();
  states_->addWidget(list_);
  build_empty_state();
  states_->addWidget(empty_);
  build_no_match();
  states_->addWidget(no_match_);
  column->addWidget(list_area_, 1);

  retranslate();
  subscription_ = store_->observe([this] { on_store_changed(); });
  // Remembered so that a notification without a newer revision is skipped in on_store_changed.
  revision_ = store_->revision();
  tree_ = SnippetTree(store_->data());
  render();
}

// The summary with the two new buttons, and the search below them.
QWidget* SnippetPanel::build_header() {
  const auto& style = shared::kit_style();
  auto* header = new QWidget(this);
  auto* header_column = new QVBoxLayout(header);
  header_column->setContentsMargins(style.px(0.75), style.px(0.75), style.px(0.75), style.px(0.5));
  header_column->setSpacing(style.px(0.5));
  auto* summary_row = new QHBoxLayout;
  summary_row->setSpacing(style.px(0.25));
  summary_ = shared::plain_label({}, header);
  ui::set_element_id(summary_, "snippets-summary");
  // A minimum of 0 and an ignored size hint let a long summary be squeezed, so it cannot force the
  // panel wider or push the buttons out.
  summary_->setMinimumWidth(0);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  shared::set_text_size(summary_, "xsmall");
  shared::set_tone(summary_, "muted");
  new_snippet_ = new shared::IconButton("snippets-new", "icons/plus.svg", {}, header);
  new_snippet_->on_click([this] { dispatch(ActionId::NewSnippet); });
  new_category_ = new shared::IconButton("snippets-new-category", "icons/folder-plus.svg", {}, header);
  new_category_->on_click([this] { dispatch(ActionId::NewSnippetCategory); });
  summary_row->addWidget(summary_, 1);
  summary_row->addWidget(new_snippet_);
  summary_row->addWidget(new_category_);
  header_column->addLayout(summary_row);
  search_ = new shared::TextInput("snippets-search", {}, header);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(true);
  // Each change of the text marks the list for a fresh start before rendering, so that the results
  // show from the top instead of from the old scroll position.
  search_->on_change([this](const QString& text) {
    query_ = text;
    reset_list_ = true;
    render();
  });
  // The filter gives Escape and Down in the search field their meaning for the list.
  search_->installEventFilter(this);
  header_column->addWidget(search_);
  return header;
}

void SnippetPanel::build_list() {
  auto* list = new shared::ListView("snippets-rows", list_area_);
  list->set_bare(true);
  list_ = list;
  model_ = new SnippetRowsModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new Delegate(this));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Mouse, menu and drag input is recognised by the shared row helper and handed back through
  // these callbacks. The slot test separates a press on the run button's place from a click on the
  // row. Dragging is refused during a search, matching the model's flags and the test in on_drag.
  new tool_panel::RowListInput(
      list_, {.is_button = [this](QPoint at) { return slot_at(at); },
              .press_button = [this](const QModelIndex& index) { press_slot(index); },
              .may_drag = [this] { return !search_active(query_.toStdString()); },
              .start_drag = [this](const QModelIndex& index) { start_drag(index); },
              .forget_menu_row = [this] { forget_menu_row(); },
              .open_menu = [this](const QModelIndex& index, QPoint global) { open_menu(index, global); },
              .drag_event = [this](QEvent* event) { return on_drag(event); }});
  // Keyboard handling for the list sits in eventFilter, apart from the callbacks above.
  list_->installEventFilter(this);
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { activate(index); });
}

// The run button stands on the row under the pointer.
void SnippetPanel::build_run_button() {
  // A child of the viewport, so that its geometry uses the same coordinates as the row rectangles.
  run_button_ = new shared::IconButton("snippet-run", "icons/play.svg", {}, list_->viewport());
  // A click on the button must not take the keyboard focus away from the list or the search.
  run_button_->setFocusPolicy(Qt::NoFocus);
  run_button_->hide();
  run_button_->on_click([this] {
    // The button remembers a snippet id, not a row number, because a render can shift the rows
    // under it. If the snippet has no row any more, the press does nothing.
    if (!run_button_for_) return;
    if (const int row = model_->row_of({NodeKind::Snippet, *run_button_for_}); row >= 0)
      press_slot(model_->index(row, 0));
  });
  // Without tracking, move events arrive only while a mouse button is held, and the run button
  // would not follow the pointer.
  list_->viewport()->setMouseTracking(true);
  list_->viewport()->installEventFilter(this);
  // Scrolling puts another row under a pointer that has not moved, and no mouse event reports
  // that; the position is therefore read from the cursor.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { place_run_button(list_->viewport()->mapFromGlobal(QCursor::pos())); });
  // New rows have the same effect as scrolling, so the button is placed again after each model
  // reset.
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { place_run_button(list_->viewport()->mapFromGlobal(QCursor::pos())); });
}

// A snippet row's tooltip shows its command.
void SnippetPanel::build_row_tips() {
  auto* tips = shared::with_row_tooltip(
      list_, "snippet-tip", [this](const QModelIndex& index) -> std::optional<shared::RowNoteLine> {
        // Categories have no tip. The command comes from the tree at the time of the call, and a
        // snippet missing there gives none either.
        if (index.data(SnippetRowsModel::KindRole).toInt() != 1) return std::nullopt;
        const SnippetEntry* s = tree_.snippet(static_cast<Id>(index.data(SnippetRowsModel::IdRole).toLongLong()));
        if (!s) return std::nullopt;
        return shared::row_note_line("snippet-tip:" + std::to_string(index.data(SnippetRowsModel::IdRole).toLongLong()),
                                     {QString::fromStdString(s->command), QString(), true});
      });
  tips->set_button_test([this](const QPoint& at) { return slot_at(at); });
}

void SnippetPanel::build_empty_state() {
  const auto& style = shared::kit_style();
  empty_ = new QWidget(list_area_);
  ui::set_element_id(empty_, "snippets-empty");
  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->setContentsMargins(style.px(1), style.px(2), style.px(1), style.px(2));
  empty_column->setSpacing(style.px(0.5));
  empty_title_ = shared::plain_label({}, empty_);
  empty_title_->setAlignment(Qt::AlignCenter);
  empty_description_ = shared::plain_label({}, empty_);
  empty_description_->setAlignment(Qt::AlignCenter);
  empty_description_->setWordWrap(true);
  shared::set_text_size(empty_description_, "xsmall");
  shared::set_tone(empty_description_, "muted");
  auto* empty_button = new shared::Button("snippets-empty-new", {}, shared::ButtonVariant::Secondary, empty_);
  empty_button->set_size(shared::ButtonSize::Small);
  empty_button->set_icon("icons/plus.svg");
  empty_button->on_click([this] { dispatch(ActionId::NewSnippet); });
  // Kept under a general widget type; retranslate casts it back to shared::Button, so it must
  // remain one.
  empty_button_ = empty_button;
  empty_column->addWidget(empty_title_);
  empty_column->addWidget(empty_description_);
  empty_column->addSpacing(style.px(0.25));
  empty_column->addWidget(empty_button, 0, Qt::AlignHCenter);
  empty_column->addStretch(1);
}

void SnippetPanel::build_no_match() {
  const auto& style = shared::kit_style();
  no_match_ = shared::plain_label({}, list_area_);
  ui::set_element_id(no_match_, "snippets-no-match");
  no_match_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  no_match_->setContentsMargins(0, style.px(2), 0, style.px(2));
  shared::set_tone(no_match_, "muted");
}

SnippetPanel::~SnippetPanel() {
  // The observer captures `this`, so it has to be removed before the panel is gone.
  store_->unobserve(subscription_);
}

// A dispatcher given to the constructor receives the action directly. Without one, the action is
// sent from this widget through the general action dispatch.
void SnippetPanel::dispatch(ActionId id, app::Payload payload) {
  const app::Action action = app::make_action(id, std::move(payload));
  if (dispatch_)
    dispatch_(action);
  else
    ui::dispatch_action(this, ui::ActionValue(action));
}

// The widgets are created with empty texts and get them here, so one function serves both
// construction and a change of language. A new fixed text in the panel belongs here too. The run
// button's texts are set when it is placed.
void SnippetPanel::retranslate() {
  search_->setPlaceholderText(i18n::localize("snippets.panel.search"));
  new_snippet_->setToolTip(i18n::localize("snippets.panel.new_snippet"));
  new_snippet_->setAccessibleName(i18n::localize("snippets.panel.new_snippet"));
  new_category_->setToolTip(i18n::localize("snippets.panel.new_category"));
  new_category_->setAccessibleName(i18n::localize("snippets.panel.new_category"));
  empty_title_->setText(i18n::localize("snippets.panel.empty"));
  empty_description_->setText(i18n::localize("snippets.panel.empty_description"));
  static_cast<shared::Button*>(empty_button_)->set_label(i18n::localize("snippets.panel.new_snippet"));
  no_match_->setText(i18n::localize("snippets.panel.no_match"));
  summary_->setText(summary());
}

void SnippetPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void SnippetPanel::on_store_changed() {
  // A notification that brings no new revision would rebuild the tree for nothing.
  if (store_->revision() == revision_) return;
  revision_ = store_->revision();
  const auto& stored = store_->data();
  // The model points at this member, so between here and render its old rows may name ids that the
  // new tree lacks; its null checks cover that gap.
  tree_ = SnippetTree(stored);
  // Has to precede render, which takes the pending reveal and uses the cleaned set of folded
  // categories.
  state_.store_changed(stored);
  render();
}

void SnippetPanel::toggle_snippet_category_folded(Id category) {
  state_.toggle_folded(category);
  render();
}

void SnippetPanel::reveal_node(SnippetNode node) {
  // Only records the wish and unfolds the way; the render that follows does the scrolling.
  state_.reveal(store_->data(), node);
  render();
}

QString SnippetPanel::summary() const {
  QString text = counted("snippets.panel.count", tree_.snippet_count());
  // The category part is left out when there are none, so the summary does not end in a zero.
  if (tree_.category_count() > 0)
    text += QStringLiteral(" · ") + counted("snippets.panel.categories", tree_.category_count());
  return text;
}

// Brings the view in line with tree, query and folding. It computes the rows, resets the model
// only if they differ or the search changed, then carries out a pending reveal and chooses which
// of the three pages to show. The reveal must follow the rows, since it needs the node's new
// position.
void SnippetPanel::render() {
  const std::string query = query_.toStdString();
  auto rows = tree_.rows(query, state_.collapsed());
  // The exchange clears the flag, so one change of the search causes one jump to the top.
  const bool reset = std::exchange(reset_list_, false);
  if (reset || rows != model_->rows()) {
    // The current row stays where it was, unless the search changed.
    const QModelIndex current = list_->currentIndex();
    // The node is noted before the reset, which clears the current index and may renumber the
    // rows. If snippet 5 stood in row 3 and a category above it unfolds two rows, it is found
    // again in row 5.
    const auto kept = current.isValid() ? model_->node_at(current.row()) : std::nullopt;
    // Set before the rows, so that the flags are already right when the view reads the new model.
    model_->set_draggable(!search_active(query));
    model_->set_rows(&tree_, std::move(rows));
    if (reset) {
      list_->scrollToTop();
    } else if (kept) {
      if (int r = model_->row_of(*kept); r >= 0) list_->setCurrentIndex(model_->index(r, 0));
    }
  } else {
    // Names and run flags are looked up in the tree, so a changed record can leave the rows equal.
    // A repaint is then enough and keeps selection and scroll position.
    list_->viewport()->update();
  }
  // Taken even if the node has no row, as when the search hides it; the request is then dropped,
  // not kept for later.
  if (auto node = state_.take_pending_reveal()) {
    if (int r = model_->row_of(*node); r >= 0) {
      list_->setCurrentIndex(model_->index(r, 0));
      list_->scrollTo(model_->index(r, 0), QAbstractItemView::EnsureVisible);
    }
  }
  summary_->setText(summary());
  const bool store_empty = tree_.category_count() == 0 && tree_.snippet_count() == 0;
  // An empty store shows the invitation to create a snippet. A filled store without rows means
  // that the search matches nothing.
  QWidget* shown = store_empty ? empty_ : !model_->rows().empty() ? static_cast<QWidget*>(list_) : no_match_;
  // Asked before the page changes, because hiding a page that holds the focus moves the focus
  // elsewhere.
  const bool had_focus = list_area_->isAncestorOf(QApplication::focusWidget());
  states_->setCurrentWidget(shown);
  // Focus given to the panel goes to the search, or to the create button while there is nothing to
  // search.
  setFocusProxy(store_empty ? empty_button_ : static_cast<QWidget*>(search_));
  // Focus that was on a page now hidden is caught by the proxy, so the keyboard stays within the
  // panel.
  if (had_focus && shown != list_) focusProxy()->setFocus();
}

// The shared path for clicks and keys. A category toggles its folding through an action; a snippet
// sends its command along with its own setting for whether it runs at once.
void SnippetPanel::activate(const QModelIndex& index) {
  const auto node = model_->node_at(index.row());
  if (!node) return;
  if (node->kind == NodeKind::Category) return dispatch(ActionId::ToggleSnippetCategory, record(node->id));
  const SnippetEntry* s = tree_.snippet(node->id);
  if (s) dispatch(ActionId::EnterCommand, app::CommandToEnter{s->command, s->run_on_click});
}

void SnippetPanel::fill_context_menu(QMenu& qmenu, std::optional<SnippetNode> node) {
  // Items are added through the interface of shared::Menu; another kind of menu is left unchanged.
  auto* menu = dynamic_cast<shared::Menu*>(&qmenu);
  if (!menu) return;
  auto add = [&](std::string_view id, std::string_view key, std::string_view icon, ActionId action,
                 app::Payload payload) {
    // Action and payload are captured by value, because the entry is triggered after this function
    // has returned.
    QAction* entry = menu->add_item(id, i18n::localize(key), [this, action, payload] { dispatch(action, payload); });
    entry->setIcon(shared::kit_icon(icon));
  };
  // No node stands for the empty part of the list, where only creating something at large makes
  // sense.
  if (!node) {
    add("snippets-menu-new-snippet", "snippets.menu.new_snippet", "icons/plus.svg", ActionId::NewSnippet, {});
    add("snippets-menu-new-category", "snippets.menu.new_category", "icons/folder-plus.svg",
        ActionId::NewSnippetCategory, {});
    return;
  }
  if (node->kind == NodeKind::Category) {
    const auto id = record(node->id);
    add("snippets-menu-new-snippet-in", "snippets.menu.new_snippet", "icons/plus.svg", ActionId::NewSnippetIn, id);
    add("snippets-menu-new-subcategory", "snippets.menu.new_subcategory", "icons/folder-plus.svg",
        ActionId::NewSnippetSubcategory, id);
    menu->add_separator_once();
    add("snippets-menu-rename-category", "snippets.menu.rename_category", "icons/pencil.svg",
        ActionId::RenameSnippetCategory, id);
    menu->add_separator_once();
    add("snippets-menu-delete-category", "snippets.menu.delete_category", "icons/trash.svg",
        ActionId::DeleteSnippetCategory, id);
    return;
  }
  // The snippet as the store has it now; one deleted since the rows were made has no menu.
  const auto& snippets = store_->data().snippets;
  auto it = std::find_if(snippets.begin(), snippets.end(), [&](const hosts::Snippet& s) { return s.id == node->id; });
  if (it == snippets.end()) return;
  // Insert and run set the flag explicitly, so they do as they say whatever the snippet's own
  // click setting is.
  add("snippets-menu-insert", "tools.menu.insert", "icons/square-terminal.svg", ActionId::EnterCommand,
      app::CommandToEnter{it->command, false});
  add("snippets-menu-run", "tools.run", "icons/play.svg", ActionId::EnterCommand,
      app::CommandToEnter{it->command, true});
  add("snippets-menu-copy", "snippets.menu.copy", "icons/copy.svg", ActionId::CopyCommand, app::Text{it->command});
  menu->add_separator_once();
  add("snippets-menu-edit", "snippets.menu.edit", "icons/pencil.svg", ActionId::EditSnippet, record(node->id));
  add("snippets-menu-delete", "snippets.menu.delete", "icons/trash.svg", ActionId::DeleteSnippet, record(node->id));
}

void SnippetPanel::show_menu(const QPoint& global) {
  shared::Menu menu("context-menu-snippets-list", this);
  fill_context_menu(menu, context_node_);
  // A snippet that is gone leaves the menu without entries, and an empty popup is not worth
  // opening.
  if (menu.actions().isEmpty()) return;
  menu.exec(global);
}

bool SnippetPanel::eventFilter(QObject* watched, QEvent* event) {
  // The search field gets this filter before the list is built, so events can arrive while `list_`
  // is not yet set.
  if (list_ && watched == list_->viewport()) {
    if (event->type() == QEvent::MouseMove) place_run_button(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Moving onto the button itself does not leave the viewport, so the button stays.
    if (event->type() == QEvent::Leave) place_run_button(QPoint(-1, -1));
    // The events are only watched; the viewport still needs them for hovering and clicks.
    return false;
  }
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape is consumed only when there is text to clear. With an empty field it passes on, so
    // that an enclosing widget can react to it.
    if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
      search_->clear();
      return true;
    }
    // Down enters the list only while the list is the page shown. That page is chosen only when
    // there are rows, so selecting row 0 below is valid.
    if (key->key() == Qt::Key_Down && states_->currentWidget() == list_) {
      list_->setFocus();
      if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model_->index(0, 0));
      return true;
    }
    return false;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = list_->currentIndex();
    const auto node = current.isValid() ? model_->node_at(current.row()) : std::nullopt;
    if (!node) return false;
    const bool category = node->kind == NodeKind::Category;
    const bool folded = category && current.data(SnippetRowsModel::CollapsedRole).toBool();
    // Space folds and unfolds a category but does not trigger a snippet, which takes Enter.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || (key->key() == Qt::Key_Space && category)) {
      activate(current);
      return true;
    }
    // Left closes an open category and Right opens a closed one. The folded test is needed because
    // both end in the same toggle: without it, Left on a closed category would open it.
    if (category && ((key->key() == Qt::Key_Left && !folded) || (key->key() == Qt::Key_Right && folded))) {
      activate(current);
      return true;
    }
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void SnippetPanel::open_menu(const QModelIndex& index, QPoint global) {
  // Set before the menu is filled, since show_menu reads it, and repainted so that the row is
  // marked while the menu is open. An invalid index means the empty part of the list and gives the
  // general menu.
  context_node_ = index.isValid() ? model_->node_at(index.row()) : std::nullopt;
  list_->viewport()->update();
  show_menu(global);
}

void SnippetPanel::forget_menu_row() {
  // Without a marked row there is nothing to repaint.
  if (!context_node_) return;
  context_node_.reset();
  list_->viewport()->update();
}

// The run slot: no row click, no drag, no new current row.
void SnippetPanel::press_slot(const QModelIndex& index) {
  // The flag is fixed to true: the slot runs the command even where a click on the row only
  // inserts it.
  if (const SnippetEntry* s = tree_.snippet(static_cast<Id>(index.data(SnippetRowsModel::IdRole).toLongLong())))
    dispatch(ActionId::EnterCommand, app::CommandToEnter{s->command, true});
}

// Moves the one run button to the snippet row at this viewport position, or hides it. Called on
// mouse moves, on leaving, on scrolling and after a model reset, so it must cope with positions
// outside the viewport, such as the (-1, -1) passed on leaving.
void SnippetPanel::place_run_button(QPoint at) {
  const QModelIndex index = list_->viewport()->rect().contains(at) ? list_->indexAt(at) : QModelIndex();
  const bool snippet = index.isValid() && index.data(SnippetRowsModel::KindRole).toInt() == 1;
  const Id id = snippet ? static_cast<Id>(index.data(SnippetRowsModel::IdRole).toLongLong()) : Id{};
  const SnippetEntry* s = snippet ? tree_.snippet(id) : nullptr;
  // Empty space, a category row and a snippet missing from the tree all end here; forgetting the
  // id makes a late press harmless.
  if (!s) {
    run_button_for_.reset();
    run_button_->hide();
    return;
  }
  // The element id changes only with the snippet, not with every mouse move along the same row.
  if (run_button_for_ != id) {
    run_button_for_ = id;
    ui::set_element_id(run_button_, "snippet-run:" + std::to_string(id));
  }
  const auto& style = shared::kit_style();
  // Refreshed on each placement, because an edit can change the run setting while the id stays the
  // same.
  run_button_->set_icon(s->run_on_click ? "icons/zap.svg" : "icons/play.svg",
                        s->run_on_click ? "primary.background" : "foreground");
  run_button_->set_tooltip(i18n::localize(s->run_on_click ? "snippets.card.runs_on_click" : "tools.run"));
  // Its name is what it does, whatever its tooltip says of the row.
  run_button_->setAccessibleName(i18n::localize("tools.run"));
  // The same rectangle that slot_at tests and for which the delegate keeps the name short; all
  // three must agree.
  const QRect slot = tool_panel::row_button_rect(tool_panel::row_rect(list_->visualRect(index)));
  run_button_->setGeometry(slot);
  run_button_->setIconSize(QSize(style.px(0.875), style.px(0.875)));
  run_button_->show();
  run_button_->raise();
}

// Judges by geometry, not by the button's visibility, so the slot counts as the button's place
// even before the button has been moved there.
bool SnippetPanel::slot_at(QPoint at) const {
  const QModelIndex index = list_->indexAt(at);
  return index.isValid() && index.data(SnippetRowsModel::KindRole).toInt() == 1 &&
         tool_panel::row_button_rect(tool_panel::row_rect(list_->visualRect(index))).contains(at);
}

void SnippetPanel::start_drag(const QModelIndex& index) {
  const auto node = index.isValid() ? model_->node_at(index.row()) : std::nullopt;
  if (!node) return;
  // The row's name serves as the text of the drag, while the encoded node is what a drop reads
  // back.
  shared::start_private_drag(list_, kSnippetDragName, encode_dragged(*node), index.data(Qt::DisplayRole).toString());
  // Removes a mark that may remain when the drag ends without a drop on this list.
  set_drop_target(std::nullopt);
}

void SnippetPanel::set_drop_target(std::optional<DropTarget> target) {
  drop_target_ = std::move(target);
  list_->viewport()->update();
}

bool SnippetPanel::on_drag(QEvent* event) {
  // Handled first because a leave event is not a QDropEvent and carries no data; the cast below
  // fits only enter, move and drop.
  if (event->type() == QEvent::DragLeave) {
    set_drop_target(std::nullopt);
    return true;
  }
  auto* drop = static_cast<QDropEvent*>(event);
  const auto dragged = decode_dragged(drop->mimeData());
  // While a search is active the list shows a selection of the tree, so a place between two rows
  // says little about the order in the store.
  if (!dragged || search_active(query_.toStdString())) {
    drop->ignore();
    return true;
  }
  // The list forgets the last claim first; the row under the pointer may claim again.
  drop_target_.reset();
  const auto point = tool_panel::drop_point(*list_, *drop);
  const auto row = point.row.isValid() ? model_->node_at(point.row.row()) : std::nullopt;
  // Claimed anew for each event, the drop included, so a drop acts on its own position and not on
  // an earlier one. A category dragged over an unrelated category at 0.1 lands before it, at 0.5
  // inside it and at 0.9 after it.
  if (row) drop_target_ = claim_drop_target(tree_, *dragged, *row, point.fraction);
  // Enter and move are accepted even over a row without a claim. Refusing the enter would stop
  // further move events, and the drag could then not reach a valid row.
  if (event->type() != QEvent::Drop) {
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
    list_->viewport()->update();
    return true;
  }
  // A row takes the drop it claimed and swallows any other; the empty part of the list
  // moves the node to the top level.
  if (!row)
    dispatch(ActionId::MoveSnippetNode, move_action_of(*dragged, hosts::PlaceTopLevel{}));
  else if (drop_target_ && !same_node(*dragged, *row))
    dispatch(ActionId::MoveSnippetNode, move_action_of(*dragged, drop_target_->placement));
  drop->setDropAction(Qt::MoveAction);
  drop->accept();
  // The mark goes at once; the rows themselves move only when the store reports the change.
  set_drop_target(std::nullopt);
  return true;
}

}  // namespace korvane::snippets
