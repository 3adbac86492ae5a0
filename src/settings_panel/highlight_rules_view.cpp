/*
 * Shows the highlight rules as a table in which a row edits one rule. The rows' callbacks pass
 * their rule's id to the editor, which saves to the settings store; the store then notifies the
 * view, and the rows are rebuilt only when the editor reports a difference from what it holds. So
 * typing keeps its input, focus and caret, while a change from elsewhere brings new rows. The
 * editor is made on first use and the rows at the first show or lookup. Rules are addressed by id,
 * since drops and deletes shift their places.
 */
#include "settings_panel/highlight_rules_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/settings_file.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/color_picker.h"
#include "shared/drag.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

// Makes element ids unique among the rows: "highlight-rule" with id 7 gives "highlight-rule-7".
// The id goes with the rule when it moves.
std::string with_id(std::string_view name, std::uint64_t id) {
  return std::string(name) + "-" + std::to_string(id);
}

// Six digits with leading zeros, so 0xFF gives "#0000ff" and the text can be read back as the same
// colour.
QString color_text(std::uint32_t rgb) {
  return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The form that read_dragged takes apart: id 7 at index 2 gives "7 2".
QByteArray dragged_bytes(std::uint64_t id, std::size_t index) {
  return QByteArray::number(qulonglong(id)) + ' ' + QByteArray::number(qulonglong(index));
}

// The index is the rule's place when the drag began. It serves the drop marker alone; the move
// itself goes by id.
struct DraggedRule {
  std::uint64_t id = 0;
  std::size_t index = 0;
};

// Empty for a drag of something else and for bytes that are not exactly two numbers: "7" and "7 2
// 1" fail on the number of parts, "7 x" on the conversion.
std::optional<DraggedRule> read_dragged(const QMimeData* data) {
  const auto bytes = shared::private_mime_bytes(data, kDraggedRuleMime);
  if (!bytes) return std::nullopt;
  const auto parts = bytes->split(' ');
  bool id_ok = false, index_ok = false;
  if (parts.size() != 2) return std::nullopt;
  DraggedRule rule{parts[0].toULongLong(&id_ok), std::size_t(parts[1].toULongLong(&index_ok))};
  if (!id_ok || !index_ok) return std::nullopt;
  return rule;
}

// An empty result means that there is nothing to report, and show_check hides the label then. The
// message for a pattern that is too long needs the limit filled in, so it has a branch of its own.
QString pattern_message(settings::PatternCheck check) {
  const auto key = settings::pattern_check_key(check);
  if (key.empty()) return {};
  if (check == settings::PatternCheck::TooLong)
    return i18n::localize(key, {{"limit", std::to_string(settings::kMaxPatternChars)}});
  return i18n::localize(key);
}

// The grip: a press and a move beyond the drag distance start the row's drag.
class Grip : public QWidget {
 public:
  Grip(std::string_view id, std::function<void()> start, QWidget* parent) : QWidget(parent), start_(std::move(start)) {
    ui::set_element_id(this, id);
    setToolTip(i18n::localize("settings.highlight.drag"));
    setCursor(Qt::OpenHandCursor);
    setFixedWidth(shared::kit_style().px(1));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int side = shared::kit_style().px(1);
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    shared::paint_icon(painter, box, "icons/grip-vertical.svg", shared::kit_style().color("muted.foreground"));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_ = event->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The cursor may move over the grip with no press pending, or with a press that has already
    // started a drag; neither starts one.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // The Manhattan length adds both directions: 6 to the right and 4 down count as 10.
    if ((event->position().toPoint() - *pressed_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the call, so one press starts at most one drag, whatever events arrive while
    // it runs.
    pressed_.reset();
    start_();
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_.reset(); }

 private:
  std::function<void()> start_;
  // Where the left button went down, in the grip's coordinates; empty while no press is waiting to
  // become a drag.
  std::optional<QPoint> pressed_;
};

// The colour text: an unfinished or invalid entry goes back to the colour in force when
// the input loses the focus or on Escape.
class ColorText : public shared::TextInput {
 public:
  // Takes a function and not a value, because the colour in force changes while the input lives.
  ColorText(std::string_view id, std::function<QString()> in_force, QWidget* parent)
      : shared::TextInput(id, {}, parent), in_force_(std::move(in_force)) {}

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    // A valid entry is stored by now, so for it this merely tidies the text: "E1464A" becomes
    // "#e1464a". Anything else gives way to the stored colour.
    setText(in_force_());
    shared::TextInput::focusOutEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Escape is used up only when there is an entry to undo. Otherwise it goes to the base class
    // as usual, so it can still act elsewhere.
    if (event->key() == Qt::Key_Escape && text() != in_force_()) {
      setText(in_force_());
      event->accept();
      return;
    }
    shared::TextInput::keyPressEvent(event);
  }

 private:
  std::function<QString()> in_force_;
};

// The cells of a rule's line, and of the header over them, in the table's columns where the
// row has room for them all; narrower (a settings tab in half a split centre), the pattern's
// line over the note's, the colour and the notify switch beside the note or under it, all
// under the pattern where they fit there. The header hides then, and the switch names
// itself.
class RuleLayout : public QLayout {
 public:
  // The values are also the items' indexes in the layout, so a row and the header must add their
  // cells in this order, and kCells is their number.
  enum Cell { kGrip, kEnabled, kPattern, kNote, kColor, kNotify, kDelete, kCells };
  RuleLayout(QWidget* parent, int top, int bottom) : QLayout(parent) {
    setContentsMargins(0, top, 0, bottom);
    setSpacing(cell_gap());
  }
  ~RuleLayout() override {
    // A layout owns its items and must delete them; the widgets inside belong to their parent
    // widgets.
    for (QLayoutItem* item : items_) delete item;
  }

  static int cell_gap() { return shared::kit_style().px(0.75); }
  // Whether a row this wide holds every cell in one line.
  static bool one_line(int width) {
    const shared::KitStyle& s = shared::kit_style();
    // The pattern counts with 8 units, the least it gets beside the others. With a unit of 16
    // pixels the cells take 34 x 16 = 544 and the six gaps 6 x 12 = 72, so one line starts at a
    // width of 616. The row and the view ask this too, so the layout, the switch's label and the
    // header change over at the same width.
    return width >= s.px(1) + s.px(2) + s.px(8) + s.px(10) + s.px(8) + s.px(3) + s.px(2) + 6 * cell_gap();
  }

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    // Qt walks a layout's items until it gets null, so an index past the end must give null.
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    // The item leaves the layout without being deleted; it belongs to the caller from here on.
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QMargins m = contentsMargins();
    // Measures with the code that also places the cells, so the height reported and the height
    // used agree.
    return arrange(QRect(0, m.top(), width, 0), false) + m.top() + m.bottom();
  }
  QSize minimumSize() const override {
    const shared::KitStyle& s = shared::kit_style();
    // The narrowest form needs room for two lines: grip, switch, a pattern of 5 units and the
    // delete button, or the colour beside the notify switch. The wider of them sets the minimum.
    const int pattern_line = s.px(1) + s.px(2) + s.px(5) + delete_width() + 3 * spacing();
    const int width = std::max(pattern_line, s.px(8) + spacing() + notify_width());
    return {width, heightForWidth(width)};
  }
  QSize sizeHint() const override {
    const shared::KitStyle& s = shared::kit_style();
    // Wide enough for one_line, with a pattern of 12 units instead of the least 8, so the
    // preferred form is the single line.
    const int width = s.px(1) + s.px(2) + s.px(12) + s.px(10) + s.px(8) + s.px(3) + delete_width() + 6 * spacing();
    return {width, heightForWidth(width)};
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
  }

 private:
  using Places = std::array<QRect, kCells>;

  int notify_width() const {
    const QLayoutItem* notify = itemAt(kNotify);
    // The width depends on the switch's label, which the row sets in the narrow form and clears in
    // the single line.
    return notify ? notify->sizeHint().width() : 0;
  }
  // The delete button's column, as wide as the button draws itself.
  int delete_width() const {
    const QLayoutItem* remove = itemAt(kDelete);
    return std::max(shared::kit_style().px(1.5), remove ? remove->sizeHint().width() : 0);
  }
  int height_of(int cell, int width) const {
    const QLayoutItem* item = itemAt(cell);
    // A missing or hidden cell takes no height.
    if (!item || item->isEmpty()) return 0;
    // The error text under a pattern wraps, so that cell's height depends on the width it gets.
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  }
  // The cells' heights on one line, each given its width.
  int line_height(const Places& at, std::initializer_list<int> cells) const {
    int height = 0;
    // Reads the widths already set in `at`, so a line's cells need their rectangles before this is
    // called; set_line then gives them the common height.
    for (int cell : cells) height = std::max(height, height_of(cell, at[std::size_t(cell)].width()));
    return height;
  }
  static void set_line(Places& at, std::initializer_list<int> cells, int height) {
    for (int cell : cells) at[std::size_t(cell)].setHeight(height);
  }

  // The height the cells take inside `in`; they are placed there when `apply`.
  int arrange(const QRect& in, bool apply) const {
    const shared::KitStyle& s = shared::kit_style();
    const int gap = spacing();
    Places at;
    int height = 0;
    if (one_line(in.width())) {
      // The pattern's entry stays 0 because its width is what the other cells and the gaps leave
      // over.
      const int widths[kCells] = {s.px(1), s.px(2), 0, s.px(10), s.px(8), s.px(3), delete_width()};
      int x = in.x();
      // For example, with a unit of 16, a delete button of 32 and a row 800 wide, the other cells
      // take 416 and the gaps 72, so the pattern gets 312.
      const int pattern =
          in.width() - 6 * gap - (widths[0] + widths[1] + widths[3] + widths[4] + widths[5] + widths[6]);
      for (int cell = 0; cell < kCells; ++cell) {
        const int width = cell == kPattern ? pattern : widths[cell];
        at[std::size_t(cell)] = QRect(x, in.y(), width, 0);
        x += width + gap;
      }
      height = line_height(at, {kGrip, kEnabled, kPattern, kNote, kColor, kNotify, kDelete});
      set_line(at, {kGrip, kEnabled, kPattern, kNote, kColor, kNotify, kDelete}, height);
    } else {
      const int pattern_x = in.x() + s.px(1) + s.px(2) + 2 * gap;
      // QRect::right() is the last pixel inside the rectangle, hence the + 1. The lower bound of 0
      // prevents a negative width in a very narrow row.
      const int pattern = std::max(0, in.right() + 1 - delete_width() - gap - pattern_x);
      at[kGrip] = QRect(in.x(), in.y(), s.px(1), 0);
      at[kEnabled] = QRect(in.x() + s.px(1) + gap, in.y(), s.px(2), 0);
      at[kPattern] = QRect(pattern_x, in.y(), pattern, 0);
      at[kDelete] = QRect(in.right() + 1 - delete_width(), in.y(), delete_width(), 0);
      const int first = line_height(at, {kGrip, kEnabled, kPattern, kDelete});
      set_line(at, {kGrip, kEnabled, kPattern, kDelete}, first);
      // The colour and the notify switch stay side by side, so they are measured as one block.
      const int rest = s.px(8) + gap + notify_width();
      // Take a unit of 16, a gap of 12, a delete button of 32 and a notify switch of 100: the
      // block is 240 wide. A row of 400 leaves the pattern 284, so the block goes under it; a row
      // of 300 leaves 184, so the lower lines start at the row's left edge and use its full width.
      const bool under_pattern = rest <= pattern;
      const int left = under_pattern ? pattern_x : in.x();
      const int room = under_pattern ? pattern : in.width();
      int y = in.y() + first + s.px(0.5);
      // The note needs at least 6 units to share the line. With the numbers above that is 96 + 12
      // + 240 = 348: a row of 500 has 384 under the pattern and gives the note 132, while a row of
      // 400 has 284 and puts the note on a line of its own.
      if (room >= s.px(6) + gap + rest) {
        const int note = room - gap - rest;
        at[kNote] = QRect(left, y, note, 0);
        at[kColor] = QRect(left + note + gap, y, s.px(8), 0);
        at[kNotify] = QRect(left + note + gap + s.px(8) + gap, y, notify_width(), 0);
        const int second = line_height(at, {kNote, kColor, kNotify});
        set_line(at, {kNote, kColor, kNotify}, second);
        height = y + second - in.y();
      } else {
        at[kNote] = QRect(left, y, room, 0);
        const int second = line_height(at, {kNote});
        set_line(at, {kNote}, second);
        y += second + s.px(0.5);
        at[kColor] = QRect(left, y, s.px(8), 0);
        at[kNotify] = QRect(left + s.px(8) + gap, y, notify_width(), 0);
        const int third = line_height(at, {kColor, kNotify});
        set_line(at, {kColor, kNotify}, third);
        height = y + third - in.y();
      }
    }
    // The layout may hold fewer items than there are cells while a row is still being filled.
    if (apply)
      for (int cell = 0; cell < kCells && cell < count(); ++cell) itemAt(cell)->setGeometry(at[std::size_t(cell)]);
    return height;
  }

  // Owned by the layout, in the order of Cell.
  std::vector<QLayoutItem*> items_;
};

}  // namespace

// One rule's line in the table. The fields take the rule's values when the row is made and are not
// refilled later; a change from outside brings a new row. What can change during editing, the
// pattern's check and the colour in force, is looked up in the editor by id.
class HighlightRuleRow : public QWidget {
 public:
  HighlightRuleRow(HighlightRulesView* view, const settings::HighlightRulesEditor::Row& row)
      : QWidget(view), view_(view) {
    // Set before anything else, since the element ids below are built from it.
    id_ = row.id;
    const shared::KitStyle& s = shared::kit_style();
    ui::set_element_id(this, with_id("highlight-rule", id_));
    setAcceptDrops(true);
    auto* line = new RuleLayout(this, s.px(0.5), s.px(0.5));

    // From here on the cells are added in the order of RuleLayout::Cell; a cell added elsewhere in
    // the order would land in another column.
    line->addWidget(new Grip(
        with_id("highlight-rule-handle", id_), [this] { start_drag(); }, this));

    enabled_ = new shared::Checkbox(with_id("highlight-rule-enabled", id_), {}, this);
    enabled_->setAccessibleName(i18n::localize("settings.highlight.column_enabled"));
    enabled_->setChecked(row.rule.enabled);
    // Attached after the stored value is set, so filling in the row cannot save anything.
    enabled_->on_toggle([this](bool on) { view_->model().set_rule_enabled(id_, on); });
    line->addWidget(enabled_);

    // The pattern and its error share a cell, so the message wraps at the pattern's width and
    // makes the whole line taller.
    auto* pattern_cell = new QWidget(this);
    auto* pattern_column = new QVBoxLayout(pattern_cell);
    pattern_column->setContentsMargins(0, 0, 0, 0);
    pattern_column->setSpacing(s.px(0.25));
    pattern_ = new shared::TextInput(with_id("highlight-rule-pattern", id_), {}, pattern_cell);
    pattern_->set_mono(true);
    pattern_->setAccessibleName(i18n::localize("settings.highlight.column_pattern"));
    pattern_->setText(QString::fromStdString(row.rule.pattern));
    pattern_->setCursorPosition(0);  // a long pattern shows its start, not its end
    // textEdited comes from the user's edits and not from setText, so filling the field does not
    // save. The message is refreshed after the model has the new text, because the check is read
    // from there.
    connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) {
      view_->model().set_rule_pattern(id_, text.toStdString());
      show_check();
    });
    error_ = new QLabel(pattern_cell);
    ui::set_element_id(error_, with_id("highlight-rule-error", id_));
    shared::set_text_size(error_, "xsmall");
    shared::set_tone(error_, "danger");
    error_->setWordWrap(true);
    pattern_column->addWidget(pattern_);
    pattern_column->addWidget(error_);
    line->addWidget(pattern_cell);

    note_ = new shared::TextInput(with_id("highlight-rule-note", id_), {}, this);
    note_->setAccessibleName(i18n::localize("settings.highlight.column_note"));
    note_->setText(QString::fromStdString(row.rule.note));
    note_->setCursorPosition(0);
    connect(note_, &QLineEdit::textEdited, this,
            [this](const QString& text) { view_->model().set_rule_note(id_, text.toStdString()); });
    line->addWidget(note_);

    auto* color_cell = new QWidget(this);
    auto* color_line = new QHBoxLayout(color_cell);
    color_line->setContentsMargins(0, 0, 0, 0);
    color_line->setSpacing(s.px(0.5));
    picker_ = new shared::ColorPicker(with_id("highlight-rule-picker", id_),
                                      i18n::localize("settings.highlight.column_color"), color_cell);
    picker_->set_value(shared::rgb_to_hsla(row.rule.color));
    picker_->on_change([this](const shared::Hsla& picked) {
      const std::uint32_t rgb = shared::hsla_to_rgb(picked);
      // Does not trigger the colour text's own handler, which listens to the user's edits, so the
      // two fields do not call each other in a circle.
      color_->setText(color_text(rgb));
      view_->model().set_rule_color(id_, rgb);
    });
    // Gives the input the stored colour to return to, looked up at the time it is needed.
    color_ = new ColorText(
        with_id("highlight-rule-color", id_), [this] { return color_text(stored_color()); }, color_cell);
    color_->set_mono(true);
    color_->setAccessibleName(i18n::localize("settings.highlight.column_color"));
    color_->setText(color_text(row.rule.color));
    connect(color_, &QLineEdit::textEdited, this, [this](const QString& text) {
      const auto rgb = settings::parse_rule_color(text.toStdString());
      // An unfinished text leaves the picker and the stored colour as they are. The text itself is
      // not touched in either case, so it does not change under the user's hands.
      if (!rgb) return;
      picker_->set_value(shared::rgb_to_hsla(*rgb));
      view_->model().set_rule_color(id_, *rgb);
    });
    // Lets the cell shrink to the fixed width of the colour column.
    color_->setMinimumWidth(0);
    color_line->addWidget(picker_);
    color_line->addWidget(color_, 1);
    line->addWidget(color_cell);

    notify_ = new shared::Checkbox(with_id("highlight-rule-notify", id_), {}, this);
    notify_->setAccessibleName(i18n::localize("settings.highlight.column_notify"));
    notify_->setChecked(row.rule.notify);
    notify_->on_toggle([this](bool on) { view_->model().set_rule_notify(id_, on); });
    line->addWidget(notify_);

    auto* remove = new shared::IconButton(with_id("delete-highlight-rule", id_), "icons/trash.svg",
                                          i18n::localize("common.delete"), this);
    // Captures the view and the id instead of the row, because the handler removes this very row.
    remove->on_click([view = view_, id = id_] { view->delete_rule(id); });
    line->addWidget(remove);
    // A rule can be stored with a faulty pattern, so its message has to show from the start.
    show_check();
  }

  std::uint64_t id() const { return id_; }
  shared::TextInput* pattern() const { return pattern_; }

  // Separate from the constructor so that a change of language can run it again on the existing
  // rows.
  void set_placeholders() {
    pattern_->setPlaceholderText(i18n::localize("settings.highlight.pattern_placeholder"));
    note_->setPlaceholderText(i18n::localize("settings.highlight.note_placeholder"));
    name_notify();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    name_notify();
  }
  void paintEvent(QPaintEvent*) override {
    const shared::KitStyle& s = shared::kit_style();
    QPainter painter(this);
    const QColor drag = s.color("drag.border", s.color("ring", Qt::gray));
    // This one pixel is the line between two rows and takes the drag colour while a rule hovers
    // here. The lower edge is painted too when the rule comes from above.
    painter.fillRect(QRect(0, 0, width(), 1), drop_over_ ? drag : s.color("border", Qt::lightGray));
    if (drop_over_ && from_above_) painter.fillRect(QRect(0, height() - 1, width(), 1), drag);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    const auto dragged = read_dragged(event->mimeData());
    if (!dragged) return event->ignore();
    event->acceptProposedAction();
    // The drag is accepted over its own row, but no marker shows, since a drop there moves
    // nothing.
    if (dragged->id == id_) return;
    const auto index = view_->editor().index_of(id_);
    drop_over_ = true;
    // A rule from index 0 over the row at index 2 comes from above. The row's own index is looked
    // up now, because earlier moves may have changed it.
    from_above_ = index && dragged->index < *index;
    update();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (read_dragged(event->mimeData())) event->acceptProposedAction();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { clear_drop(); }
  void dropEvent(QDropEvent* event) override {
    // Qt sends no leave event after a drop, so the marker is cleared here, before the data can be
    // refused.
    clear_drop();
    const auto dragged = read_dragged(event->mimeData());
    if (!dragged) return event->ignore();
    event->acceptProposedAction();
    view_->drop_rule(dragged->id, id_);
  }

 private:
  std::uint32_t stored_color() const {
    for (const auto& row : view_->editor().rows())
      if (row.id == id_) return row.rule.color;
    // Reached when the editor no longer has this rule.
    return 0;
  }
  // Out of the header's columns, the notify switch names itself.
  void name_notify() {
    const QString name = i18n::localize("settings.highlight.column_notify");
    // In one line the header names the column and the label stays empty. The accessible name is
    // set in both forms.
    const QString label = RuleLayout::one_line(width()) ? QString() : name;
    // This runs at each resize, and a new label changes the width the cells need, so it stops when
    // there is nothing to change.
    if (notify_->label() == label && notify_->accessibleName() == name) return;
    notify_->set_label(label);
    notify_->setAccessibleName(name);
  }
  void show_check() {
    // Also stands when the rule is no longer in the editor, so the label is hidden then.
    settings::PatternCheck check = settings::PatternCheck::Valid;
    for (const auto& row : view_->editor().rows())
      if (row.id == id_) check = row.check;
    const QString message = pattern_message(check);
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
  }
  void clear_drop() {
    drop_over_ = from_above_ = false;
    update();
  }
  void start_drag() {
    // Looked up when the drag starts, since the row may have moved since it was made. Without an
    // index the rule is gone and there is nothing to drag.
    const auto index = view_->editor().index_of(id_);
    if (!index) return;
    shared::start_private_drag(this, kDraggedRuleMime, dragged_bytes(id_, *index), pattern_->text());
  }

  // The view is also the row's parent and deletes it, so this pointer holds for the row's
  // lifetime.
  HighlightRulesView* view_;
  std::uint64_t id_ = 0;
  shared::Checkbox* enabled_ = nullptr;
  shared::TextInput* pattern_ = nullptr;
  QLabel* error_ = nullptr;
  shared::TextInput* note_ = nullptr;
  shared::ColorPicker* picker_ = nullptr;
  shared::TextInput* color_ = nullptr;
  shared::Checkbox* notify_ = nullptr;
  bool drop_over_ = false;
  bool from_above_ = false;
};

// Sets up the header, the empty notice and the add button, but no rows and no editor. The store is
// kept through a weak reference, so the view does not prolong its life.
HighlightRulesView::HighlightRulesView(std::shared_ptr<settings::SettingsStore> store,
                                       const settings::AppContext* context, QWidget* parent)
    : QWidget(parent), store_(store), context_(context) {
  shared::install_kit();
  const shared::KitStyle& s = shared::kit_style();
  ui::set_element_id(this, "highlight-rules");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.75));

  auto* table = new QWidget(this);
  table_ = new QVBoxLayout(table);
  table_->setContentsMargins(0, 0, 0, 0);
  table_->setSpacing(0);
  auto* header = header_ = new QWidget(table);
  // The header uses the rows' layout with the same seven cells, the first and last left blank, so
  // its labels stand over the rows' columns.
  auto* heads = new RuleLayout(header, 0, s.px(0.5));
  for (std::string_view key :
       {"", "settings.highlight.column_enabled", "settings.highlight.column_pattern", "settings.highlight.column_note",
        "settings.highlight.column_color", "settings.highlight.column_notify", ""}) {
    auto* label = new QLabel(key.empty() ? QString() : i18n::localize(key), header);
    shared::set_text_size(label, "xsmall");
    shared::set_tone(label, "muted");
    heads->addWidget(label);
  }
  table_->addWidget(header);
  column->addWidget(table);

  empty_ = new QLabel(i18n::localize("settings.highlight.empty"), this);
  ui::set_element_id(empty_, "highlight-rules-empty");
  shared::set_tone(empty_, "muted");
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_);

  auto* add_line = new QHBoxLayout;
  add_line->addStretch(1);
  auto* add = new shared::Button("add-highlight-rule", i18n::localize("settings.highlight.add_rule"));
  add->set_size(shared::ButtonSize::Small);
  add->set_icon("icons/plus.svg");
  add->on_click([this] { add_rule(); });
  add_line->addWidget(add);
  column->addLayout(add_line);

  // The callback holds `this`, so the destructor has to remove it.
  store_watch_ = store->observe([this] { sync_from_store(); });
  if (context_)
    language_watch_ = const_cast<settings::AppContext*>(context_)->active_language.observe(
        [this](const std::string&) { refresh_placeholders(); });
}

HighlightRulesView::~HighlightRulesView() {
  // The store may be gone before the view; its watch then needs no removal.
  if (auto store = store_.lock()) store->unobserve(store_watch_);
  if (context_ && language_watch_)
    const_cast<settings::AppContext*>(context_)->active_language.unobserve(language_watch_);
}

// Makes the editor on the first call, so it starts from the settings as they are then. Without a
// store it starts with no rules. Being const, it also serves the rows when they just read.
const settings::HighlightRulesEditor& HighlightRulesView::editor() const {
  if (!editor_) {
    const auto store = store_.lock();
    editor_.emplace(
        store ? settings::settings_snapshot(*store)->terminal_highlight.rules : std::vector<settings::HighlightRule>{},
        settings::save_highlight_rules(store_));
  }
  return *editor_;
}

settings::HighlightRulesEditor& HighlightRulesView::model() {
  // Called for its effect: it makes the editor if there is none yet.
  editor();
  return *editor_;
}

void HighlightRulesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Out of one line, the rows' cells leave the header's columns.
  header_->setVisible(RuleLayout::one_line(width()));
}

void HighlightRulesView::setVisible(bool visible) {
  // Done before the base class shows the widget, so the first paint already has the rows. Hiding
  // makes none.
  if (visible) ensure_rows();
  QWidget::setVisible(visible);
}

void HighlightRulesView::ensure_rows() const {
  if (rows_made_) return;
  auto* self = const_cast<HighlightRulesView*>(this);
  // Set before the build, so a call back into this method during it returns at once.
  self->rows_made_ = true;
  self->rebuild_rows();
}

// Makes the rows if there are none yet. The pointer holds until the row is deleted or the table is
// rebuilt; an unknown id gives null.
HighlightRuleRow* HighlightRulesView::row_of(std::uint64_t id) const {
  ensure_rows();
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const HighlightRuleRow* r) { return r->id() == id; });
  return it == rows_.end() ? nullptr : *it;
}

void HighlightRulesView::rebuild_rows() {
  // Deletes at once, so pointers to old rows or their inputs dangle after this and any typing
  // position in them is lost.
  for (auto* row : rows_) delete row;
  rows_.clear();
  for (const auto& row : model().rows()) rows_.push_back(new HighlightRuleRow(this, row));
  place_rows();
  refresh_placeholders();
}

void HighlightRulesView::place_rows() {
  // Taking a widget out of the layout does not delete it. The rows are first taken out together
  // and then added in the order of rows_, while the header stays in front.
  for (auto* row : rows_) table_->removeWidget(row);
  for (auto* row : rows_) {
    table_->addWidget(row);
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
  }
  empty_->setVisible(rows_.empty());
}

void HighlightRulesView::refresh_placeholders() {
  for (auto* row : rows_) row->set_placeholders();
}

void HighlightRulesView::sync_from_store() {
  auto store = store_.lock();
  if (!store) return;
  // While the editor is not made yet there is nothing to update: it reads the settings
  // when it is made.
  if (!editor_) return;
  // The editor's own saves come back through here too. They match what it holds, so it reports no
  // change and the row being typed in stays. The editor is brought up to date even when no rows
  // exist yet.
  if (editor_->sync_rows_from_settings(settings::settings_snapshot(*store)->terminal_highlight.rules) && rows_made_)
    rebuild_rows();
}

void HighlightRulesView::add_rule() {
  const auto id = model().add_highlight_rule();
  // The lookup itself may also have made the rows for the first time, and they then include the
  // new rule.
  if (row_of(id)) return;  // the store's echo rebuilt the rows already
  // The new rule is the last one in the editor, so its row goes to the end as well.
  auto* row = new HighlightRuleRow(this, model().rows().back());
  row->set_placeholders();
  rows_.push_back(row);
  place_rows();
  row->pattern()->setFocus(Qt::OtherFocusReason);
}

void HighlightRulesView::delete_rule(std::uint64_t id) {
  // The model goes first. The row can be gone after it if the store's notice has rebuilt the
  // table, which is why it is looked up afterwards.
  model().remove_highlight_rule(id);
  if (auto* row = row_of(id)) {
    // A keyboard user stays in the table: on the next row's delete button, else "Add rule".
    const bool had_focus = row->isAncestorOf(QApplication::focusWidget());
    // Taken before the row is removed, as it tells where the next one moves up to.
    const auto at = std::size_t(std::find(rows_.begin(), rows_.end(), row) - rows_.begin());
    std::erase(rows_, row);
    row->hide();
    // The call may come from the row's own delete button, which must survive until its click is
    // handled. Hiding the row makes it disappear right away.
    row->deleteLater();
    if (had_focus) {
      QWidget* next = nullptr;
      if (!rows_.empty()) {
        // After removing the second of three rows, index 1 holds the former third. After removing
        // the third, min(2, 1) falls back to the row before it.
        auto* neighbour = rows_[std::min(at, rows_.size() - 1)];
        next = ui::find_element(neighbour, with_id("delete-highlight-rule", neighbour->id()));
      }
      if (!next) next = ui::find_element(this, "add-highlight-rule");
      if (next) next->setFocus(Qt::OtherFocusReason);
    }
  }
  // Needed even when the other rows stay put, because it also brings up the empty notice once the
  // last rule is gone.
  place_rows();
}

void HighlightRulesView::drop_rule(std::uint64_t dragged, std::uint64_t target) {
  // Nothing moved, so the rows can stay as they are.
  if (!model().move_rule(dragged, target)) return;
  // Sorts the existing widgets into the editor's new order instead of making new ones, so the
  // inputs keep their text and caret.
  std::vector<HighlightRuleRow*> ordered;
  for (const auto& row : model().rows())
    if (auto* widget = row_of(row.id)) ordered.push_back(widget);
  rows_ = std::move(ordered);
  place_rows();
}

}  // namespace korvane::settings_panel
