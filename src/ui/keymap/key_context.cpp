#include "ui/keymap/key_context.h"

#include <QVariant>
#include <QWidget>

namespace korvane::ui {

void set_key_context(QWidget* view, std::string_view context) {
  view->setProperty(kKeyContextProperty,
                    QString::fromUtf8(context.data(), static_cast<qsizetype>(context.size())));
}

std::vector<std::string> key_context_chain(const QWidget* focused) {
  std::vector<std::string> chain;
  for (auto* w = focused; w; w = w->parentWidget()) {
    const auto value = w->property(kKeyContextProperty);
    if (value.isValid() && !value.toString().isEmpty()) chain.push_back(value.toString().toStdString());
  }
  return chain;
}

}  // namespace korvane::ui
