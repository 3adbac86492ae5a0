#include "shared/plain_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QStyle>
#include <QStringView>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/shown_text.h"

namespace korvane::shared {
namespace {

class WrappedLabel : public QLabel {
 public:
  explicit WrappedLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

  int heightForWidth(int width) const final {
    const Layout now{text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap()};
    if (!(now == layout_)) {
      layout_ = now;
      heights_.clear();
    }
    for (const auto& [w, h] : heights_)
      if (w == width) return h;
    const int height = measure(width);
    if (heights_.size() == kKept) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
  }

 protected:
  virtual int measure(int width) const { return QLabel::heightForWidth(width); }

 private:
  // What the height depends on besides the width.
  struct Layout {
    QString text;
    QFont font;
    QMargins margins;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    bool wrap = false;
    bool operator==(const Layout&) const = default;
  };
  static constexpr std::size_t kKept = 4;
  mutable Layout layout_;
  mutable std::vector<std::pair<int, int>> heights_;
};

// A word too long for a line (an address, a path) is broken after one of its "/", "." or "-"
// where one falls on the line, as such a word reads best, and anywhere only where none does:
// each gets a zero-width break after it. A word that fits keeps its marks unbroken ("e.g.").
QString with_inner_breaks(const QString& text, const QFontMetricsF& metrics, qreal width) {
  const auto breaks_after = [](QChar c) { return c == u'/' || c == u'.' || c == u'-'; };
  QString out;
  out.reserve(text.size());
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    const QStringView word = QStringView(text).mid(start, end - start);
    const bool too_long = !word.isEmpty() && metrics.horizontalAdvance(word.toString()) > width;
    for (qsizetype i = 0; i < word.size(); ++i) {
      out += word[i];
      if (too_long && breaks_after(word[i]) && i + 1 < word.size() && !breaks_after(word[i + 1])) out += QChar(0x200B);
    }
    if (end < text.size()) out += text[end];
    start = end + 1;
  }
  return out;
}

// A wrapped label that breaks a word too long for its line anywhere inside it (a path, an
// address), where a plain one would run the word on past its edge and cut it there.
class BreakingLabel : public WrappedLabel {
 public:
  using WrappedLabel::WrappedLabel;

  // A word no longer sets the least width: any width shows it, over lines.
  QSize minimumSizeHint() const override {
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), fontMetrics().maxWidth() + chrome_width()));
    return hint;
  }

 protected:
  int measure(int width) const override {
    if (selectable()) {
      settle_document();
      return QLabel::heightForWidth(width);
    }
    if (text().isEmpty()) return QLabel::heightForWidth(width);
    auto layout = lay_out(width - chrome_width());
    return int(std::ceil(layout->boundingRect().height())) + chrome_height();
  }

  void paintEvent(QPaintEvent* event) override {
    if (selectable()) {
      settle_document();
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect inner = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    auto layout = lay_out(inner.width());
    const qreal height = layout->boundingRect().height();
    qreal top = inner.top();
    if (alignment() & Qt::AlignVCenter) top += (inner.height() - height) / 2;
    if (alignment() & Qt::AlignBottom) top += inner.height() - height;
    painter.setPen(palette().color(foregroundRole()));
    layout->draw(&painter, QPointF(inner.left(), top));
  }

 private:
  bool selectable() const {
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  int chrome_width() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
  }
  int chrome_height() const {
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
  }

  QTextOption option() const {
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
  }

  std::unique_ptr<QTextLayout> lay_out(int width) const {
    // A layout ends lines only at line separators.
    QString shown = with_inner_breaks(text(), QFontMetricsF(font(), this), width);
    shown.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(shown, font(), this);
    layout->setTextOption(option());
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(std::max(width, 1));
      line.setPosition({0, y});
      y += line.height();
    }
    layout->endLayout();
    return layout;
  }

  // A selectable label lays its text out in a document of its own, which it sets to wrap at
  // word boundaries whenever its text, font or margins change: a first measure lets it, and
  // its wrapping is then widened to break long words too.
  void settle_document() const {
    (void)QLabel::heightForWidth(std::max(width(), 1));
    auto* document = findChild<QTextDocument*>();
    if (!document) return;
    QTextOption now = document->defaultTextOption();
    if (now.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    now.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(now);
  }
};

// The least width holds the text's longest word of Latin letters and digits whole.
class WholeWordsLabel : public WrappedLabel {
 public:
  using WrappedLabel::WrappedLabel;

  QSize minimumSizeHint() const override { return holding_word(QLabel::minimumSizeHint()); }
  // A dialog takes its width from what its content asks for.
  QSize sizeHint() const override { return holding_word(QLabel::sizeHint()); }

 private:
  static constexpr int kLongestWord = 64;

  QSize holding_word(QSize hint) const {
    // Measured in the font the kit's sheet gives it, which a layout may ask for before it is drawn.
    ensurePolished();
    const QMargins m = contentsMargins();
    const int most = fontMetrics().averageCharWidth() * kLongestWord;
    hint.setWidth(std::max(hint.width(), std::min(longest_word(), most) + m.left() + m.right() + 2 * margin()));
    return hint;
  }

  // Japanese and Chinese break between their letters, and their full-width marks end a word.
  static bool ends_word(QChar c) { return c.isSpace() || c.unicode() >= 0x2E80; }

  // Rounded up and a pixel over: a line as wide as the word to a fraction still breaks it.
  int longest_word() const {
    const QFontMetricsF metrics(font());
    const QString shown = text();
    int widest = 0;
    for (qsizetype start = 0; start < shown.size();) {
      qsizetype end = start;
      while (end < shown.size() && !ends_word(shown[end])) ++end;
      if (end > start)
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(shown.mid(start, end - start)))) + 1);
      start = end + 1;
    }
    return widest;
  }
};

}  // namespace

QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  set_plain_text(label, text);
  return label;
}

QLabel* wrapped_label(const QString& text, QWidget* parent) {
  auto* label = new WrappedLabel(parent);
  set_plain_text(label, text);
  return label;
}

QLabel* breaking_label(const QString& text, QWidget* parent) {
  auto* label = new BreakingLabel(parent);
  set_plain_text(label, text);
  return label;
}

QLabel* whole_words_label(const QString& text, QWidget* parent) {
  auto* label = new WholeWordsLabel(parent);
  set_plain_text(label, text);
  return label;
}

void set_plain_text(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

QString plain_tooltip(const QString& text) {
  if (text.isEmpty()) return {};
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void set_plain_tooltip(QWidget* widget, const QString& text) {
  widget->setToolTip(plain_tooltip(text));
}

QString escape_mnemonic(QString text) {
  return text.replace(u'&', QStringLiteral("&&"));
}

QString remote_text(std::string_view text) {
  // Nothing to set apart, so the empty text is returned just as QString::fromUtf8 makes it,
  // which the views that test it expect.
  if (text.empty()) return QString::fromUtf8(text.data(), 0);
  const std::string shown = base::shown_text(text);
  // U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE; the escapes above
  // leave no isolate of the text's own to end ours early.
  return QChar(0x2068) + QString::fromUtf8(shown.data(), qsizetype(shown.size())) + QChar(0x2069);
}

}  // namespace korvane::shared
