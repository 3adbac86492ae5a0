#include "settings_panel/settings_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMargins>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollArea>
#include <QTimer>
#include <QPainter>
#include <QLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSize>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/empty_state.h"
#include "shared/even_label.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/keys_order.h"
#include "shared/number_input.h"
#include "shared/panes.h"
#include "shared/plain_text.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

QString qt_text(const std::string& text) {
  return QString::fromStdString(text);
}

// A heading over groups: a category's page has one, the search results one per category.
struct Section {
  QString heading;
  std::string icon;
  std::vector<SettingGroup> groups;
};

int option_index(const DropdownControl& c) {
  const std::string value = c.get ? c.get() : std::string();
  for (std::size_t i = 0; i < c.options.size(); ++i)
    if (c.options[i].value == value) return int(i);
  return -1;
}

// What decides whether a page can keep its widgets: everything but the values and the
// descriptions, which a refresh puts in place.
std::string signature_of(const std::vector<Section>& sections) {
  std::string out;
  auto add = [&](const QString& text) { out.append(text.toStdString()).push_back('\x1f'); };
  for (const auto& section : sections) {
    add(section.heading);
    for (const auto& group : section.groups) {
      out.push_back('\x1e');
      add(group.title);
      for (const auto& row : group.rows) {
        out.push_back('\x1d');
        out.append(row.key).push_back('\x1f');
        add(row.title);
        out.push_back(char('0' + row.control.index()));
        if (const auto* d = std::get_if<DropdownControl>(&row.control)) {
          for (const auto& o : d->options) out.append(o.value).append("=").append(o.label).push_back('\x1f');
        } else if (const auto* n = std::get_if<NumberControl>(&row.control)) {
          out.append(std::to_string(n->minimum) + ":" + std::to_string(n->maximum) + ":" + std::to_string(n->step));
        }
      }
    }
  }
  return out;
}

}  // namespace

bool row_matches(const SettingRow& row, const QString& lowered_query) {
  if (!row.title.isEmpty()) {
    if (row.title.toLower().contains(lowered_query)) return true;
    if (row.description.toLower().contains(lowered_query)) return true;
  }
  for (const QString& keyword : row.keywords)
    if (keyword.toLower().contains(lowered_query)) return true;
  return false;
}

bool row_differs(const SettingRow& row) {
  return std::visit(
      [&](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SettingElement>) {
          return row.changed && row.changed();
        } else {
          return c.get && c.get() != c.default_value;
        }
      },
      row.control);
}

void reset_row(const SettingRow& row) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SettingElement>) {
          if (auto reset = row.reset) reset();
        } else {
          if (auto set = c.set) set(c.default_value);
        }
      },
      row.control);
}

// A group's box, which draws the lines between its rows in the room between them: a
// line widget per row was styled like any other widget on the first frame.
class GroupBox : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QColor line = shared::kit_style().color("border");
    const QRect inside = contentsRect();
    const QWidget* above = nullptr;
    for (int i = 0; layout() && i < layout()->count(); ++i) {
      QWidget* row = layout()->itemAt(i)->widget();
      if (!row || row->isHidden()) continue;
      if (above) {
        const int top = above->geometry().bottom() + 1;
        painter.fillRect(QRect(inside.left(), top, inside.width(), row->y() - top), line);
      }
      above = row;
    }
  }
};

namespace {

// A row's title over its description, painted by one widget: as two labels they were two
// widgets for the kit's sheet to style on the first frame. It sizes and wraps its texts as
// a word-wrapped label each would, in a column with `gap` between them, so that the row
// keeps its look; the texts stay readable to tests and screen readers through its accessible
// name and description, which the row's control takes too.
class RowTexts : public QWidget {
 public:
  RowTexts(const QString& title, int gap, QWidget* parent) : QWidget(parent), title_(title), gap_(gap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
  }

  const QString& title() const { return title_; }
  const QString& description() const { return description_; }
  void set_description(const QString& text) {
    if (text == description_) return;
    description_ = text;
    setAccessibleDescription(text);
    forget();
    update();
  }

  QSize sizeHint() const override {
    measure_hints();
    return stacked(hints_->title, hints_->description);
  }
  QSize minimumSizeHint() const override {
    measure_hints();
    return stacked(hints_->least_title, hints_->least_description);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const Heights h = heights(width);
    return h.title + (description_.isEmpty() ? 0 : gap_ + h.description);
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forget();
    QWidget::changeEvent(event);
  }

  // As a column of two labels lays out: room beyond the texts' heights is shared between
  // them, and each stands in the middle of its share.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width();
    const Heights h = heights(w);
    const int extra = std::max(0, height() - heightForWidth(w));
    const int title_share = description_.isEmpty() ? extra : extra / 2;
    painter.setFont(title_font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Evened out as the description is: a long title in Japanese ends on no lone letter.
    painter.drawText(QRect(0, 0, even_title_width(w), h.title + title_share), kFlags | Qt::AlignVCenter, title_);
    if (description_.isEmpty()) return;
    painter.setFont(description_font());
    painter.setPen(shared::tone_color("muted"));
    const int top = h.title + title_share + gap_;
    // Its lines evened out, so that no last line holds a lone letter; as many lines as before.
    painter.drawText(QRect(0, top, even_width(w), height() - top), kFlags | Qt::AlignVCenter, description_);
  }

 private:
  static constexpr int kFlags = Qt::AlignLeft | Qt::TextWordWrap;
  struct Heights {
    int width = -1;
    int title = 0;
    int description = 0;
  };

  QFont title_font() const {
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
  }
  QFont description_font() const {
    QFont f = font();
    f.setPixelSize(std::max(1, shared::kit_style().px(0.875)));
    return f;
  }
  // What a word-wrapped label measures for a width, from one layout shaped once per text
  // and font. When each width was measured anew, the shaping was most of a row's cost.
  class Shaped {
   public:
    QSize at(const QFont& font, const QString& text, int width) {
      if (text.isEmpty()) return {};
      if (!layout_ || plain_ != text || !(layout_->font() == font)) {
        QString lines = text;
        lines.replace(u'\n', QChar::LineSeparator);
        layout_.emplace(lines, font);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        layout_->setTextOption(option);
        layout_->setCacheEnabled(true);
        leading_ = QFontMetrics(font).leading();
        plain_ = text;
      }
      // As the painter's text drawing stacks lines: each on a whole pixel, after the leading.
      qreal height = 0;
      qreal widest = 0;
      layout_->beginLayout();
      for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(std::max(0, width));
        height = std::ceil(height + leading_);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
      }
      layout_->endLayout();
      return QRectF(0, 0, widest, height).toAlignedRect().size();
    }

   private:
    std::optional<QTextLayout> layout_;
    QString plain_;
    int leading_ = 0;
  };

  // A word-wrapped label's preferred size: the narrowest of 80, 40 and 20 average
  // characters that keeps the text within four, then two lines.
  static QSize hint(Shaped& shaped, const QFont& font, const QString& text) {
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(font);
    const int w = std::min(metrics.averageCharWidth() * 80, QWIDGETSIZE_MAX);
    QSize size = shaped.at(font, text, w);
    if (size.height() < 4 * metrics.lineSpacing() && size.width() > w / 2) size = shaped.at(font, text, w / 2);
    if (size.height() < 2 * metrics.lineSpacing() && size.width() > w / 4) size = shaped.at(font, text, w / 4);
    return size;
  }
  // Its least size: its longest word, and no taller than one line or its preferred size.
  static QSize least(Shaped& shaped, const QFont& font, const QString& text, QSize preferred) {
    if (text.isEmpty()) return {};
    return {shaped.at(font, text, 0).width(),
            std::min(shaped.at(font, text, QWIDGETSIZE_MAX).height(), preferred.height())};
  }
  QSize stacked(QSize title, QSize description) const {
    if (description_.isEmpty()) return title;
    return {std::max(title.width(), description.width()), title.height() + gap_ + description.height()};
  }
  // The widths the texts are drawn at, measured again only for another width or text.
  int even_width(int width) const {
    if (even_.first != width) even_ = {width, shared::even_text_width(description_, description_font(), width)};
    return even_.second;
  }
  int even_title_width(int width) const {
    if (even_title_.first != width) even_title_ = {width, shared::even_text_width(title_, title_font(), width)};
    return even_title_.second;
  }
  // A page's layout asks for the same few widths several times.
  Heights heights(int width) const {
    for (const Heights& h : heights_)
      if (h.width == width) return h;
    const Heights h{width, title_shaped_.at(title_font(), title_, width).height(),
                    description_shaped_.at(description_font(), description_, width).height()};
    if (heights_.size() == 4) heights_.erase(heights_.begin());
    heights_.push_back(h);
    return h;
  }
  struct Hints {
    QSize title, description, least_title, least_description;
  };
  void measure_hints() const {
    if (hints_) return;
    Hints h;
    h.title = hint(title_shaped_, title_font(), title_);
    h.description = hint(description_shaped_, description_font(), description_);
    h.least_title = least(title_shaped_, title_font(), title_, h.title);
    h.least_description = least(description_shaped_, description_font(), description_, h.description);
    hints_ = h;
  }
  void forget() {
    heights_.clear();
    even_ = {-1, 0};
    even_title_ = {-1, 0};
    hints_.reset();
    updateGeometry();
  }

  QString title_;
  QString description_;
  int gap_;
  mutable std::vector<Heights> heights_;
  mutable std::pair<int, int> even_{-1, 0};        // a width and the description's even width in it
  mutable std::pair<int, int> even_title_{-1, 0};  // and the title's
  mutable std::optional<Hints> hints_;
  mutable Shaped title_shaped_;
  mutable Shaped description_shaped_;
};

// A titled row's line: its texts, its control and the reset button's room side by side
// where they fit with room for the texts to read, and where they do not (a settings tab in
// half a split centre) the texts and the reset button's room over the control, which takes
// the row's whole width, so that the page's least width is no more than its widest part and
// the titles wrap inside the view instead of running past its edge, or down to a word a
// line beside the control.
class RowLayout : public QHBoxLayout {
 public:
  using QHBoxLayout::QHBoxLayout;

  QSize minimumSize() const override {
    if (!stacks()) return QHBoxLayout::minimumSize();
    const QSize beside = QHBoxLayout::minimumSize();
    const QMargins m = contentsMargins();
    const int widest =
        std::max(item(kTexts)->minimumSize().width() + trailing_width(), item(kControl)->minimumSize().width());
    return {std::min(beside.width(), m.left() + widest + m.right()), beside.height()};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (beside(width)) return QHBoxLayout::heightForWidth(width);
    const QMargins m = contentsMargins();
    const Stacked at = stacked(QRect(0, 0, width, 0).marginsRemoved(m));
    return at.control.bottom() + 1 + m.bottom();
  }
  int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
  void setGeometry(const QRect& rect) override {
    if (beside(rect.width())) {
      QHBoxLayout::setGeometry(rect);
      return;
    }
    QLayout::setGeometry(rect);
    const Stacked at = stacked(rect.marginsRemoved(contentsMargins()));
    item(kTexts)->setGeometry(at.texts);
    item(kControl)->setGeometry(at.control);
    item(count() - 1)->setGeometry(at.trailing);
  }

 private:
  static constexpr int kTexts = 0, kControl = 1;
  QLayoutItem* item(int index) const { return itemAt(index); }
  // Texts, control and the reset button or its room.
  bool stacks() const { return count() == 3 && item(kTexts)->hasHeightForWidth(); }
  // Beside the control, the texts keep room for a few words a line (ten rem), or less
  // where they need less.
  bool beside(int width) const {
    if (!stacks()) return true;
    if (width < QHBoxLayout::minimumSize().width()) return false;
    const int readable = std::min(item(kTexts)->sizeHint().width(), shared::kit_style().px(10));
    return column_width(width) - item(kControl)->sizeHint().width() - spacing() >= readable;
  }
  // The reset room is a spacer that holds the spacing before the button; the button takes it.
  int trailing_width() const {
    QLayoutItem* trailing = item(count() - 1);
    return trailing->sizeHint().width() + (trailing->spacerItem() ? 0 : spacing());
  }
  int column_width(int width) const {
    const QMargins m = contentsMargins();
    return std::max(0, width - m.left() - m.right() - trailing_width());
  }
  struct Stacked {
    QRect texts, control, trailing;
  };
  // The texts with the reset room at their right, the control under both.
  Stacked stacked(const QRect& inside) const {
    const int left = std::max(0, inside.width() - trailing_width());
    const QSize room = item(count() - 1)->sizeHint();
    const int texts = item(kTexts)->heightForWidth(left);
    const int top = std::max(texts, room.height());
    QLayoutItem* control = item(kControl);
    const int width = std::max(control->minimumSize().width(), std::min(control->sizeHint().width(), inside.width()));
    const int height = control->hasHeightForWidth() ? control->heightForWidth(width) : control->sizeHint().height();
    return {QRect(inside.left(), inside.top(), left, texts),
            QRect(inside.left(), inside.top() + top + spacing(), width, height),
            QRect(QPoint(inside.right() + 1 - room.width(), inside.top()), room)};
  }
};

// A page's column: at most `widest` wide, centred in a wider page. A layout rather than a
// widget of that width between the page and its rows: the kit's sheet looks up every
// ancestor of a widget it styles, so each level costs every widget below it.
class ColumnLayout : public QVBoxLayout {
 public:
  ColumnLayout(int widest, QWidget* parent) : QVBoxLayout(parent), widest_(widest) {}

  int heightForWidth(int width) const override { return QVBoxLayout::heightForWidth(narrowed(width)); }
  int minimumHeightForWidth(int width) const override { return QVBoxLayout::minimumHeightForWidth(narrowed(width)); }
  QSize sizeHint() const override { return narrowed(QVBoxLayout::sizeHint()); }
  QSize minimumSize() const override { return narrowed(QVBoxLayout::minimumSize()); }
  void setGeometry(const QRect& rect) override {
    const int width = narrowed(rect.width());
    QVBoxLayout::setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
  }

 private:
  int narrowed(int width) const {
    const QMargins m = contentsMargins();
    return std::min(width, widest_ + m.left() + m.right());
  }
  QSize narrowed(QSize size) const { return {narrowed(size.width()), size.height()}; }
  int widest_;
};

}  // namespace

// The scrolled body of a page or of the search results. It keeps the rows it shows, so
// that a refresh of the same structure only puts the values in place.
class SettingsView::Body : public shared::ScrollArea {
 public:
  Body(std::string_view element_id, SettingsView& view, QWidget* parent)
      : shared::ScrollArea(element_id, parent), view_(view) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own, where the focus showed nowhere: the keys go from the
    // categories to the page's first control, and a focused control scrolls into view.
    setFocusPolicy(Qt::NoFocus);
  }

  // No narrower than the page's least width beside the scroll bar: the view never scrolls
  // sideways, so a tab that gave the page less room would cut its rows.
  QSize minimumSizeHint() const override {
    QSize size = shared::ScrollArea::minimumSizeHint();
    if (const QWidget* content = widget()) {
      const int frame = 2 * frameWidth();
      size.setWidth(
          std::max(size.width(), content->minimumSizeHint().width() + frame + verticalScrollBar()->sizeHint().width()));
    }
    return size;
  }

  // True when the body was made anew. A page made anew with other rows (a setting that
  // shows more of them) stays where it was scrolled: `keep_place`.
  bool apply(std::vector<Section> sections, bool keep_place = false) {
    FocusKeeper keep(this);
    std::string signature = signature_of(sections);
    if (content_ && signature == signature_) {
      refresh(sections);
    } else {
      const bool stays = keep_place && content_ && !keep.place;
      const int scrolled = verticalScrollBar()->value();
      signature_ = std::move(signature);
      rebuild(sections);
      if (stays) scroll_back(scrolled);
      // A new language changes the titles, so the page is made anew, but a kept editor
      // still speaks the one it was drawn in: only its refresh redraws its texts.
      if (const std::string_view locale = i18n::current_locale(); locale != drawn_locale_) {
        drawn_locale_ = locale;
        for (auto& live : live_) refresh_element(live);
      }
      keep.rebuilt = true;
      return true;
    }
    return false;
  }

  // The focus is elsewhere (in a dialog the change came from), so nothing else brings the
  // rows the user was at back into view.
  void scroll_back(int scrolled) {
    if (QLayout* column = content_ ? content_->layout() : nullptr) column->activate();
    verticalScrollBar()->setValue(scrolled);
    // The bar's range follows the new body once the scroll area has laid it out.
    QTimer::singleShot(0, this, [this, scrolled] { verticalScrollBar()->setValue(scrolled); });
  }

  // A narrow page keeps less room at its sides.
  void fit_margins() {
    if (!column_) return;
    const shared::KitStyle& s = shared::kit_style();
    const int side = s.px(view_.narrow_ ? 1 : 2);
    column_->setContentsMargins(side, s.px(1.5), side, s.px(2));
  }

  // Editors shown elsewhere meanwhile (in the search results) come back to their place.
  void reclaim_editors() {
    const FocusKeeper keep(this);
    for (auto& live : live_) {
      const auto* element = std::get_if<SettingElement>(&live.row->control);
      const QWidget* const editor = element ? element->editor.data() : nullptr;
      if (editor && editor->parentWidget() != live.slot) place_editor(live);
    }
  }

 private:
  struct LiveRow {
    std::shared_ptr<SettingRow> row;
    QWidget* control = nullptr;
    RowTexts* texts = nullptr;  // null for an untitled row
    QWidget* line = nullptr;    // the row's widget
    QWidget* reset = nullptr;   // made when first the value differs from its default
    QWidget* slot = nullptr;
  };

  // A widget that moves to another parent loses the focus; it gets it back once the
  // body stands again, with its caret where it was. A control replaced meanwhile (an
  // Install button that became Remove) hands the focus to whatever now stands at its
  // place in the tab order, so that the keyboard stays in the page.
  struct FocusKeeper {
    explicit FocusKeeper(QWidget* within) : body(within) {
      if (focused && body->isAncestorOf(focused)) place = position(chain(*body), focused);
    }
    ~FocusKeeper() {
      if (QWidget* const kept = focused.data(); kept && kept->isVisible()) {
        if (QApplication::focusWidget() != kept) kept->setFocus(Qt::OtherFocusReason);
        if (rebuilt) show_focus(body);
        return;
      }
      if (!place || !body) return;
      // The new controls are shown once the event loop lays the body out.
      QTimer::singleShot(0, body, [body = body, place = *place] {
        const QWidget* now_focused = QApplication::focusWidget();
        if (!body || (now_focused && body->isAncestorOf(now_focused))) return;
        const auto now = chain(*body);
        if (!now.empty()) now[std::min(place, now.size() - 1)]->setFocus(Qt::TabFocusReason);
        show_focus(body);
      });
    }
    // A body made anew starts at its top: the kept focus is scrolled back into view once
    // the body is laid out, or the keyboard works on a control nobody sees.
    static void show_focus(QPointer<QWidget> body) {
      QTimer::singleShot(0, body, [body] {
        auto* area = qobject_cast<QScrollArea*>(body.data());
        QWidget* now_focused = QApplication::focusWidget();
        if (area && now_focused && area->widget() && area->widget()->isAncestorOf(now_focused))
          area->ensureWidgetVisible(now_focused);
      });
    }
    // The body's controls that Tab reaches, in tab order.
    static std::vector<QWidget*> chain(QWidget& body) {
      std::vector<QWidget*> out;
      for (QWidget* w = body.nextInFocusChain(); w && w != &body; w = w->nextInFocusChain()) {
        if (!body.isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden() && w->isEnabled()) out.push_back(w);
        if (out.size() > 10000) break;  // a focus chain that never returns
      }
      return out;
    }
    static std::optional<std::size_t> position(const std::vector<QWidget*>& widgets, const QWidget* w) {
      const auto at = std::ranges::find(widgets, w);
      return at == widgets.end() ? std::nullopt : std::optional(std::size_t(at - widgets.begin()));
    }
    QPointer<QWidget> focused = QApplication::focusWidget();
    QPointer<QWidget> body;
    std::optional<std::size_t> place;
    bool rebuilt = false;  // the body was made anew, scrolled back to its top
  };

  struct GroupDescription {
    QVBoxLayout* column = nullptr;
    QWidget* box = nullptr;  // the description goes right above it
    QLabel* label = nullptr;
  };

  static QLabel* make_description(const QString& text, QWidget* parent) {
    auto* label = new shared::EvenLabel(text, parent);
    shared::set_text_size(label, "small");
    shared::set_tone(label, "muted");
    return label;
  }

  static void show_group_description(GroupDescription& at, const QString& text) {
    if (!at.label) {
      if (text.isEmpty()) return;
      at.label = make_description(text, at.box->parentWidget());
      at.column->insertWidget(at.column->indexOf(at.box), at.label);
      return;
    }
    at.label->setText(text);
    at.label->setVisible(!text.isEmpty());
  }

  static void show_row_description(LiveRow& live, const QString& text) {
    if (!live.texts || text == live.texts->description()) return;
    // The control's own description, if it has one, stays.
    if (live.control->accessibleDescription() == live.texts->description())
      live.control->setAccessibleDescription(text);
    live.texts->set_description(text);
  }

  void place_editor(LiveRow& live) {
    const auto& element = std::get<SettingElement>(live.row->control);
    view_.note_lender(element.editor);
    live.slot->layout()->addWidget(element.editor);
    element.editor->show();
    take_keys_order(element.editor, live.line);
  }

  // Qt orders the keys by when a widget was made or moved into the window: an editor made
  // before its row, or drawn again after the page, would take them out of the page's order.
  // Its controls move to the row's place, after whatever takes the focus before the row.
  static void take_keys_order(QWidget* editor, QWidget* row) {
    QWidget* before = row->previousInFocusChain();
    while (before != row && (before->focusPolicy() == Qt::NoFocus || editor->isAncestorOf(before)))
      before = before->previousInFocusChain();
    if (before == row) return;
    shared::keys_after(before, editor);
  }

  void rebuild(const std::vector<Section>& sections) {
    const shared::KitStyle& s = shared::kit_style();
    live_.clear();
    reset_room_ = QSize();
    group_descriptions_.clear();
    // Made in the viewport it goes into, because a filled page moved there would be styled
    // again.
    auto* content = new QWidget(viewport());
    auto* column = new ColumnLayout(s.px(52), content);
    column_ = column;
    fit_margins();
    column->setSpacing(s.px(0.5));
    for (const auto& section : sections) add_section(column, content, section);
    column->addStretch(1);
    // The old widgets may be running the handler that led here, so they are deleted at the
    // next pass.
    if (QWidget* old = takeWidget()) {
      old->hide();
      view_.hand_back_editors_in(old);
      old->deleteLater();
    }
    setWidget(content);
    content_ = content;
  }

  void add_section(QVBoxLayout* column, QWidget* parent, const Section& section) {
    const shared::KitStyle& s = shared::kit_style();
    auto* heading = shared::plain_label(section.heading, parent);
    ui::set_element_id(heading, "settings-page-title");
    shared::set_text_size(heading, "title");
    if (column->count()) column->addSpacing(s.px(1));
    column->addWidget(heading);
    if (section.groups.empty()) {
      auto* empty = new shared::EmptyState("settings-page-empty", section.icon,
                                           i18n::localize("settings.view.empty_page"), {}, parent);
      empty->setMinimumHeight(s.px(16));
      column->addWidget(empty);
      return;
    }
    for (const auto& group : section.groups) add_group(column, parent, group);
  }

  void add_group(QVBoxLayout* column, QWidget* parent, const SettingGroup& group) {
    const shared::KitStyle& s = shared::kit_style();
    column->addSpacing(s.px(0.75));
    if (!group.title.isEmpty()) {
      auto* title = shared::plain_label(group.title, parent);
      ui::set_element_id(title, "settings-group-title");
      shared::set_text_size(title, "heading");
      column->addWidget(title);
    }
    auto* box = new GroupBox(parent);
    // Made only when there is text, because a hidden label would still be styled on the
    // first frame.
    group_descriptions_.push_back({column, box, nullptr});
    show_group_description(group_descriptions_.back(), group.description);
    ui::set_element_id(box, "settings-group");
    shared::set_block(box, "box");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);  // the box draws its lines there
    for (const auto& row : group.rows) rows->addWidget(make_row(box, row));
    column->addWidget(box);
  }

  QWidget* make_row(QWidget* parent, const SettingRow& setting) {
    const shared::KitStyle& s = shared::kit_style();
    LiveRow live;
    live.row = std::make_shared<SettingRow>(setting);
    lend_editor(*live.row);
    auto* row = new QWidget(parent);
    ui::set_element_id(row, "setting-row");
    row->setProperty("settingKey", qt_text(setting.key));
    auto* line = new RowLayout(row);
    line->setContentsMargins(s.px(1), s.px(0.75), s.px(0.5), s.px(0.75));
    line->setSpacing(s.px(0.75));
    live.control = make_control(row, live);
    if (!setting.title.isEmpty()) {
      auto* texts = new RowTexts(setting.title, s.px(0.125), row);
      ui::set_element_id(texts, "setting-texts");
      line->addWidget(texts, 1);
      live.texts = texts;
      // What a label's buddy told a screen reader: the control is named by its row.
      if (live.control->accessibleName().isEmpty()) live.control->setAccessibleName(setting.title);
      show_row_description(live, setting.description);
      line->addWidget(live.control, 0, Qt::AlignVCenter);
    } else {
      line->addWidget(live.control, 1);
    }
    // The reset button's room is kept free until the button is needed: most rows hold
    // their defaults, and a hidden button would still be styled on the first frame.
    // A spacer takes no spacing before it, the button will: the room holds both.
    const QSize room = reset_room(row);
    line->addSpacerItem(
        new QSpacerItem(room.width() + line->spacing(), room.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
    live.line = row;
    live_.push_back(std::move(live));
    show_reset(live_.back());
    if (auto* element = std::get_if<SettingElement>(&live_.back().row->control)) {
      if (element->editor)
        place_editor(live_.back());
      else if (QLayoutItem* made = live_.back().slot->layout()->itemAt(0); made && made->widget())
        take_keys_order(made->widget(), row);
    }
    return row;
  }

  static void lend_editor(SettingRow& row) {
    if (auto* element = std::get_if<SettingElement>(&row.control); element && !element->editor && element->lend)
      element->editor = element->lend();
  }

  // The size of a reset button, measured once per build on one made for it.
  QSize reset_room(QWidget* row) {
    if (!reset_room_.isValid()) {
      std::unique_ptr<QWidget> probe(make_reset_button(row, nullptr));
      reset_room_ = probe->sizeHint();
    }
    return reset_room_;
  }

  static QWidget* make_reset_button(QWidget* row, std::shared_ptr<SettingRow> data) {
    auto* reset =
        new shared::IconButton("setting-reset", "icons/rotate-ccw.svg", i18n::localize("settings.view.reset"), row);
    QSizePolicy keep = reset->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    reset->setSizePolicy(keep);
    if (data)
      reset->on_click([row_data = std::move(data)] {
        SettingRow copy = *row_data;
        reset_row(copy);
      });
    return reset;
  }

  // The button takes its room, the row's last item, and its place in the keys' order,
  // right after the row's own controls.
  static void show_reset(LiveRow& live) {
    if (const auto* element = std::get_if<SettingElement>(&live.row->control); element && element->own_reset) return;
    const bool differs = row_differs(*live.row);
    if (!live.reset) {
      if (!differs) return;
      // The row's last widget that takes the focus: Qt orders nothing after one that takes none.
      QWidget* before = nullptr;
      for (QWidget* w = live.line->nextInFocusChain(); w != live.line && live.line->isAncestorOf(w);
           w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus) before = w;
      live.reset = make_reset_button(live.line, live.row);
      auto* line = static_cast<QHBoxLayout*>(live.line->layout());
      delete line->takeAt(line->count() - 1);
      line->addWidget(live.reset, 0, Qt::AlignVCenter);
      if (before) QWidget::setTabOrder(before, live.reset);
    }
    live.reset->setVisible(differs);
  }

  // The handlers copy the setter first: calling it refreshes the page, which replaces
  // the row's data while the call runs.
  QWidget* make_control(QWidget* row, LiveRow& live) {
    auto setting = live.row;
    if (auto* c = std::get_if<SwitchControl>(&setting->control)) {
      auto* toggle = new shared::Switch("setting-switch", QString(), row);
      toggle->setChecked(c->get && c->get());
      toggle->on_toggle([setting](bool on) {
        if (auto set = std::get<SwitchControl>(setting->control).set) set(on);
      });
      return toggle;
    }
    if (auto* c = std::get_if<DropdownControl>(&setting->control)) {
      std::vector<QString> labels;
      for (const auto& o : c->options) labels.push_back(qt_text(o.label));
      auto* select = new shared::Select("setting-select", std::move(labels), option_index(*c), QString(), row);
      // In a narrow tab an option longer than the page elides rather than push the page past
      // its view; the open list shows every option whole.
      select->setMinimumWidth(std::min(select->minimumSizeHint().width(), shared::kit_style().px(10)));
      select->on_change([setting](int index) {
        const auto& d = std::get<DropdownControl>(setting->control);
        if (index < 0 || std::size_t(index) >= d.options.size()) return;
        const std::string value = d.options[std::size_t(index)].value;
        if (auto set = d.set) set(value);
      });
      return select;
    }
    if (auto* c = std::get_if<NumberControl>(&setting->control)) {
      auto* number = new shared::NumberInput("setting-number", c->minimum, c->maximum, c->step, row);
      number->set_number(c->get ? c->get() : c->default_value);
      number->on_change([setting](double value) {
        if (auto set = std::get<NumberControl>(setting->control).set) set(value);
      });
      return number;
    }
    const auto& element = std::get<SettingElement>(setting->control);
    auto* slot = new QWidget(row);
    ui::set_element_id(slot, "setting-element");
    auto* holder = new QVBoxLayout(slot);
    holder->setContentsMargins(0, 0, 0, 0);
    live.slot = slot;
    if (!element.editor && element.make) {
      if (QWidget* made = element.make()) holder->addWidget(made);
    }
    return slot;
  }

  void refresh(std::vector<Section>& sections) {
    std::size_t at = 0, group_at = 0;
    for (auto& section : sections) {
      for (auto& group : section.groups) {
        if (group_at < group_descriptions_.size())
          show_group_description(group_descriptions_[group_at], group.description);
        ++group_at;
        for (auto& row : group.rows) {
          if (at < live_.size()) read_back(live_[at], std::move(row));
          ++at;
        }
      }
    }
  }

  void read_back(LiveRow& live, SettingRow row) {
    *live.row = std::move(row);
    lend_editor(*live.row);
    const SettingRow& setting = *live.row;
    if (const auto* c = std::get_if<SwitchControl>(&setting.control)) {
      auto* toggle = static_cast<shared::Switch*>(live.control);
      QSignalBlocker quiet(toggle);
      toggle->setChecked(c->get && c->get());
      toggle->update();
    } else if (const auto* d = std::get_if<DropdownControl>(&setting.control)) {
      auto* select = static_cast<shared::Select*>(live.control);
      QSignalBlocker quiet(select);
      select->setCurrentIndex(option_index(*d));
    } else if (const auto* n = std::get_if<NumberControl>(&setting.control)) {
      auto* number = static_cast<shared::NumberInput*>(live.control);
      if (!number->hasFocus() && n->get) number->set_number(n->get());
    } else {
      refresh_element(live);
    }
    show_row_description(live, setting.description);
    show_reset(live);
  }

  static void refresh_element(const LiveRow& live) {
    const auto* element = std::get_if<SettingElement>(&live.row->control);
    if (!element || !element->refresh) return;
    QWidget* shown = element->editor ? element->editor.data() : nullptr;
    if (!shown && live.slot->layout()->count()) shown = live.slot->layout()->itemAt(0)->widget();
    if (shown) {
      element->refresh(shown);
      take_keys_order(shown, live.line);
    }
  }

  SettingsView& view_;
  std::string signature_;
  std::string drawn_locale_;
  QWidget* content_ = nullptr;
  QBoxLayout* column_ = nullptr;
  std::vector<LiveRow> live_;
  std::vector<GroupDescription> group_descriptions_;
  QSize reset_room_;
};

SettingsView::SettingsView(std::string_view element_id, QWidget* parent) : QWidget(parent) {
  shared::install_kit();
  ui::set_element_id(this, element_id);
  const shared::KitStyle& s = shared::kit_style();
  auto* root = root_ = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* side = side_ = new QWidget(this);
  ui::set_element_id(side, "settings-sidebar");
  side_width_ = s.px(15);
  side->setFixedWidth(side_width_);
  auto* side_column = side_column_ = new QVBoxLayout(side);
  search_ = new shared::TextInput("settings-search", QString(), side);
  search_->addAction(shared::kit_icon("icons/search.svg", "muted.foreground"), QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(true);
  search_->on_change([this](const QString&) { update_search(); });
  side_column->addWidget(search_, 1);
  list_ = new QListWidget(side);
  ui::set_element_id(list_, "settings-categories");
  list_->setProperty("kitView", "list");
  list_->setProperty("kitBare", true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSpacing(1);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side_column->addWidget(list_, 1);
  size_sidebar();
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { choose_category(row); });
  // The category in view, chosen again while searching, ends the search.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    if (!search_->text().isEmpty()) search_->clear();
  });
  root->addWidget(side);

  auto* edge = edge_ = new QFrame(this);
  shared::set_block(edge, "separator");
  edge->setFixedWidth(1);
  root->addWidget(edge);

  stack_ = new QStackedWidget(this);
  root->addWidget(stack_, 1);
  setFocusProxy(search_);
}

SettingsView::~SettingsView() {
  // Editors outlive the view: their owners still hold them.
  for (QWidget* body : bodies_)
    if (body) hand_back_editors_in(body);
  if (results_) hand_back_editors_in(results_);
}

void SettingsView::note_lender(QWidget* editor) {
  std::erase_if(lent_, [](const Lent& l) { return !l.editor; });
  for (const auto& l : lent_)
    if (l.editor == editor) return;
  QWidget* lender = editor->parentWidget();
  lent_.push_back({editor, lender, lender != nullptr});
}

void SettingsView::hand_back_editors_in(QWidget* old_content) {
  for (const auto& l : lent_) {
    if (!l.editor || !old_content->isAncestorOf(l.editor)) continue;
    l.editor->hide();
    // A lender gone meanwhile leaves the editor in the view's keeping, never loose.
    QWidget* home = l.lender ? l.lender.data() : l.had_lender ? this : nullptr;
    l.editor->setParent(home);
  }
}

void SettingsView::set_pages(std::vector<SettingPage> pages) {
  pages_ = std::move(pages);
  if (bodies_.size() != pages_.size()) {
    bodies_.assign(pages_.size(), nullptr);
    builds_.assign(pages_.size(), 0);
  }
  QSignalBlocker quiet(list_);
  while (list_->count() > int(pages_.size())) delete list_->takeItem(list_->count() - 1);
  size_sidebar();
  const int row_height = shared::kit_style().px(2);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (int(i) >= list_->count()) new QListWidgetItem(list_);
    QListWidgetItem* item = list_->item(int(i));
    item->setSizeHint(QSize(0, row_height));
    item->setText(pages_[i].title);
    item->setIcon(shared::kit_icon(pages_[i].icon, "muted.foreground"));
    item->setData(Qt::UserRole, qt_text(pages_[i].id));
  }
  if (categories_) {
    QSignalBlocker quiet_select(categories_);
    categories_->set_options(category_titles(), current_);
  }
  fit_sidebar();
  search_->setPlaceholderText(i18n::localize("settings.view.search"));
  // Made again, when next needed, only when the language changed.
  if (no_matches_ && i18n::localize("settings.view.no_matches") != no_matches_title_) {
    stack_->removeWidget(no_matches_);
    no_matches_->deleteLater();
    no_matches_ = nullptr;
  }
  current_ = std::clamp(current_, 0, std::max(0, int(pages_.size()) - 1));
  select_in_list(current_);
  update_search();
}

void SettingsView::show_category(int index) {
  if (index < 0 || index >= int(pages_.size())) return;
  current_ = index;
  {
    QSignalBlocker quiet(search_);
    search_->clear();
  }
  select_in_list(index);
  show_current();
  if (Body* body = bodies_[std::size_t(index)]) body->verticalScrollBar()->setValue(0);
}

void SettingsView::focus_search() {
  search_->setFocus(Qt::OtherFocusReason);
  search_->selectAll();
}

void SettingsView::on_category_shown(std::function<void(int)> handler) {
  on_shown_ = std::move(handler);
}

// The sidebar's spacing and the list's icons follow the interface's size in force, as the
// rows do, and not the size the view was made at.
void SettingsView::size_sidebar() {
  const shared::KitStyle& s = shared::kit_style();
  side_column_->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  side_column_->setSpacing(s.px(0.5));
  list_->setIconSize(QSize(s.px(1), s.px(1)));
}

// Wide enough for the longest category title of the language in force, within bounds. The
// items are measured as the list's style draws them (the list's font, its icon size, the
// margins around both, the item's border): a fixed allowance for that room came short at a
// small interface font size and shortened the longest title.
void SettingsView::fit_sidebar() {
  const shared::KitStyle& s = shared::kit_style();
  QStyleOptionViewItem item;
  item.initFrom(list_);
  item.widget = list_;
  item.font = list_->font();
  item.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  item.decorationSize = list_->iconSize();
  item.decorationPosition = QStyleOptionViewItem::Left;
  item.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  int widest = 0;
  for (int i = 0; i < list_->count(); ++i) {
    item.text = list_->item(i)->text();
    item.icon = list_->item(i)->icon();
    widest = std::max(widest, list_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), list_).width());
  }
  const QMargins margins = side_column_->contentsMargins();
  const int needed = widest + 2 * (list_->spacing() + list_->frameWidth()) + margins.left() + margins.right();
  side_width_ = std::clamp(needed, s.px(15), s.px(22));
  if (!narrow_) side_->setFixedWidth(side_width_);
  // A hidden view has no width of its own yet: it fits when shown.
  if (isVisible()) fit_to_width();
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_to_width();
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit_to_width();
}

// The list stands beside the page while the page keeps the room its rows need to stand
// beside their controls; narrower, the search and the categories go above the page, side
// by side while both have room.
void SettingsView::fit_to_width() {
  const shared::KitStyle& s = shared::kit_style();
  const bool narrow = width() < side_width_ + 1 + s.px(24);
  if (narrow != narrow_) arrange(narrow);
  side_column_->setDirection(narrow && width() >= s.px(32) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void SettingsView::arrange(bool narrow) {
  narrow_ = narrow;
  root_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  if (narrow) {
    side_->setMinimumWidth(0);
    side_->setMaximumWidth(QWIDGETSIZE_MAX);
    edge_->setMinimumWidth(0);
    edge_->setMaximumWidth(QWIDGETSIZE_MAX);
    edge_->setFixedHeight(1);
  } else {
    side_->setFixedWidth(side_width_);
    edge_->setMinimumHeight(0);
    edge_->setMaximumHeight(QWIDGETSIZE_MAX);
    edge_->setFixedWidth(1);
  }
  if (narrow && !categories_) make_categories();
  list_->setVisible(!narrow);
  if (categories_) categories_->setVisible(narrow);
  for (Body* body : bodies_)
    if (body) body->fit_margins();
  if (results_) results_->fit_margins();
}

// Made when the view first stands narrow: most sessions never see it.
void SettingsView::make_categories() {
  categories_ = new shared::Select("settings-category-select", category_titles(), current_, {}, side_);
  categories_->on_change([this](int row) { choose_category(row); });
  categories_->installEventFilter(this);
  // As in the list: the category in view, chosen again while searching, ends the search.
  connect(categories_, &QComboBox::activated, this, [this](int) {
    if (!search_->text().isEmpty()) search_->clear();
  });
  side_column_->addWidget(categories_, 1);
  QWidget::setTabOrder(search_, categories_);
  if (!search_->text().trimmed().isEmpty()) mark_no_category();
}

std::vector<QString> SettingsView::category_titles() const {
  std::vector<QString> titles;
  for (const auto& page : pages_) titles.push_back(page.title);
  return titles;
}

void SettingsView::choose_category(int row) {
  if (row < 0 || (row == current_ && search_->text().isEmpty())) return;
  current_ = row;
  select_in_list(row);
  if (!search_->text().isEmpty()) {
    search_->clear();  // shows the page
    return;
  }
  show_current();
}

void SettingsView::select_in_list(int index) {
  QSignalBlocker quiet(list_);
  list_->setCurrentRow(index);
  if (!categories_) return;
  QSignalBlocker quiet_select(categories_);
  categories_->setCurrentIndex(index);
}

// Search results hold rows of every category: neither the list nor the drop-down marks one.
// The list keeps its current row, unmarked, so that its arrows go on from the category last
// shown.
void SettingsView::mark_no_category() {
  {
    QSignalBlocker quiet(list_);
    list_->clearSelection();
  }
  if (!categories_) return;
  QSignalBlocker quiet_select(categories_);
  categories_->setCurrentIndex(-1);
}

// The drop-down's arrows and wheel, too, go on from the category last shown while it marks none.
bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == categories_ && categories_->currentIndex() < 0 && current_ < categories_->count()) {
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (event->type() == QEvent::Wheel || (key && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))) {
      QSignalBlocker quiet(categories_);
      categories_->setCurrentIndex(current_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsView::show_current() {
  if (pages_.empty()) return;
  const auto at = std::size_t(current_);
  const SettingPage& page = pages_[at];
  if (!bodies_[at]) {
    bodies_[at] = new Body("settings-page-" + page.id, *this, stack_);
    stack_->addWidget(bodies_[at]);
  }
  if (bodies_[at]->apply({Section{page.title, page.icon, page.groups}}, true)) ++builds_[at];
  bodies_[at]->reclaim_editors();
  stack_->setCurrentWidget(bodies_[at]);
  if (on_shown_) on_shown_(current_);
}

// Made on the first search that finds nothing: most sessions never see it.
void SettingsView::show_no_matches() {
  if (!no_matches_) {
    no_matches_title_ = i18n::localize("settings.view.no_matches");
    no_matches_ = new shared::EmptyState("settings-no-matches", "icons/search.svg", no_matches_title_,
                                         i18n::localize("settings.view.no_matches_hint"), stack_);
    // The pages are wide: a short line of help stays on one line.
    no_matches_->keep_description_whole();
    stack_->addWidget(no_matches_);
  }
  stack_->setCurrentWidget(no_matches_);
}

void SettingsView::update_search() {
  const QString text = search_->text();
  if (text.trimmed().isEmpty()) {
    select_in_list(current_);
    show_current();
    return;
  }
  mark_no_category();
  const QString query = text.toLower();
  std::vector<Section> sections;
  for (const auto& page : pages_) {
    Section section{page.title, page.icon, {}};
    for (const auto& group : page.groups) {
      // Only a row's own texts find it; a group shows with the rows found in it.
      SettingGroup found{group.title, group.description, {}};
      for (const auto& row : group.rows)
        if (row_matches(row, query)) found.rows.push_back(row);
      if (!found.rows.empty()) section.groups.push_back(std::move(found));
    }
    if (!section.groups.empty()) sections.push_back(std::move(section));
  }
  if (sections.empty()) {
    show_no_matches();
    return;
  }
  // Made on the first search that finds something, because even hidden it would be styled.
  if (!results_) {
    results_ = new Body("settings-search-results", *this, stack_);
    stack_->addWidget(results_);
  }
  results_->apply(std::move(sections));
  stack_->setCurrentWidget(results_);
}

}  // namespace korvane::settings_panel
