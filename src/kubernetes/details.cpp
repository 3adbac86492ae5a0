#include "kubernetes/details.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

QLabel* value_label(const QString& text, std::string_view id, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setWordWrap(true);
  ui::set_element_id(label, id);
  return label;
}

}  // namespace

KubernetesDetails::KubernetesDetails(ResourceRef resource, std::string context, QWidget* parent)
    : QWidget(parent), resource_(std::move(resource)), context_(std::move(context)) {
  ui::set_element_id(this, "k8s-details");
  const auto& s = shared::kit_style();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(s.px(1));
  grid->setVerticalSpacing(s.px(0.5));
  const KindInfo& kind = kind_info(resource_.kind);
  const QString kind_name = kind.label.empty() ? QStringLiteral("Node") : QString::fromUtf8(kind.label);
  const std::pair<const char*, QString> rows[] = {
      {"k8s.kind", kind_name},
      {"k8s.namespace", QString::fromStdString(resource_.namespace_.empty() ? "\u2014" : resource_.namespace_)},
      {"k8s.name", QString::fromStdString(resource_.name)},
      {"k8s.context", QString::fromStdString(context_)},
      {"k8s.command.describe", QString::fromStdString(resource_command(context_, resource_, "describe"))},
      {"k8s.command.yaml", QString::fromStdString(resource_command(context_, resource_, "get", "-o yaml"))},
  };
  int at = 0;
  for (const auto& [key, value] : rows) {
    auto* name = new QLabel(i18n::localize(key), this);
    shared::set_tone(name, "muted");
    shared::set_text_size(name, "small");
    grid->addWidget(name, at, 0, Qt::AlignTop);
    grid->addWidget(value_label(value, std::string("k8s-details-") + std::to_string(at), this), at, 1, Qt::AlignTop);
    ++at;
  }
  grid->setColumnStretch(1, 1);
}

shared::Dialog* open_details_dialog(KubernetesDetails* details, QWidget* window, std::function<void()> closed) {
  const QString title = QStringLiteral("Kubernetes \u00B7 ") + QString::fromStdString(details->resource().name);
  auto* dialog = new shared::Dialog("k8s-detail-dialog", title, window);
  dialog->set_content(details);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const auto& s = shared::kit_style();
  if (window) {
    dialog->setFixedWidth(std::min(s.px(58), window->width() * 94 / 100));
    dialog->setMaximumHeight(window->height() * 9 / 10);
  }
  QObject::connect(dialog, &QObject::destroyed, [closed] { closed(); });
  dialog->show();
  return dialog;
}

}  // namespace korvane::kubernetes
