#include "shared/plain_text.h"

#include <QLabel>
#include <QTextDocument>
#include <utility>
#include <vector>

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

}  // namespace korvane::shared
