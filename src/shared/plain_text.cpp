#include "shared/plain_text.h"

#include <QLabel>
#include <QTextDocument>
#include <utility>
#include <vector>

#include "base/shown_text.h"

namespace korvane::shared {
namespace {

class WrappedLabel : public QLabel {
 public:
  explicit WrappedLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

  int heightForWidth(int width) const override {
    const Layout now{text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap()};
    if (!(now == layout_)) {
      layout_ = now;
      heights_.clear();
    }
    for (const auto& [w, h] : heights_)
      if (w == width) return h;
    const int height = QLabel::heightForWidth(width);
    if (heights_.size() == kKept) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
  }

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
