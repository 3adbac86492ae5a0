// The details view's Details tab: the copy hint, the key properties and metadata of the
// resource, and the pods it relates to.
#include "kubernetes/details.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "kubernetes/details_parts.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "kubernetes/copy_menu.h"
#include "shared/detail_row.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

}  // namespace

// Builds the tab anew from overview_rows_ and the related pods. The widgets are not updated in
// place, so a change to these fields shows after the next render.
void KubernetesDetails::render_details_tab() {
  const auto& s = shared::kit_style();
  auto* column = fresh_column(details_scroll_, 0.75);
  QWidget* page = details_scroll_->widget();
  // Takes in all of overview_rows_, also those the sections below leave out while
  // show_all_properties_ is off. Each row becomes its label, a colon and its value, as in
  // "Containers and images: web: nginx:1.25".
  QString summary;
  for (const auto& row : overview_rows_) {
    if (!summary.isEmpty()) summary += QLatin1Char('\n');
    summary += i18n::localize(row.label_key) + QStringLiteral(": ") + QString::fromUtf8(row.value);
  }
  auto* hint_row = new QHBoxLayout;
  hint_row->setSpacing(s.px(0.5));
  hint_row->addWidget(note_label(i18n::localize("k8s.copy_hint"), "xsmall", page), 1);
  auto* copy = copy_text_menu("k8s-copy-overview", summary.toStdString(), this);
  copy->set_caption(i18n::localize("k8s.copy_overview"));
  // Before the first rows arrive the summary is empty, and there is nothing to copy.
  copy->setEnabled(!summary.isEmpty());
  hint_row->addWidget(copy);
  column->addLayout(hint_row);
  // The loader stands in for missing rows; during a reload the earlier rows stay and no loader is
  // added here.
  if (loading_ && overview_rows_.empty()) column->addWidget(new shared::ReadingRow("k8s-details-reading", 0.75, page));
  for (const auto section : {OverviewSection::KeyProperties, OverviewSection::Metadata}) {
    const auto rows = overview_section_rows(overview_rows_, section, show_all_properties_);
    // A section without rows gets neither a heading nor an empty box.
    if (rows.empty()) continue;
    auto* block = new QVBoxLayout;
    block->setSpacing(s.px(0.375));
    block->addWidget(
        note_label(i18n::localize(section == OverviewSection::KeyProperties ? "k8s.key_properties" : "k8s.metadata"),
                   "small", page));
    auto* box = new QFrame(page);
    box->setObjectName("k8s-overview-box");
    box->setProperty("kitBlock", "box");
    auto* box_column = new QVBoxLayout(box);
    // Keeps the rows and dividers off the outermost pixel of the box on each side.
    box_column->setContentsMargins(1, 1, 1, 1);
    box_column->setSpacing(0);
    for (const auto& row : rows) {
      // Compares addresses, not contents, so equal rows are still divided; this needs the loop to
      // go by reference. Three rows get two dividers.
      if (&row != &rows.front()) box_column->addWidget(row_divider(box));
      const std::string id = "k8s-overview:" + row.label_key;
      QWidget* line = shared::render_detail_row(id, i18n::localize(row.label_key), QString::fromUtf8(row.value));
      line->setContextMenuPolicy(Qt::CustomContextMenu);
      // The handler owns copies of the id and the value, because rows ends with this pass of the
      // loop while the line lives on. The line is also the connection's context, so both go
      // together.
      QObject::connect(line, &QWidget::customContextMenuRequested, line,
                       [this, line, id, value = row.value](const QPoint& at) {
                         auto* menu = new shared::Menu("context-menu-" + id, line);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         copy_text_context_menu(*menu, value, this);
                         menu->popup(line->mapToGlobal(at));
                       });
      box_column->addWidget(line);
    }
    block->addWidget(box);
    column->addLayout(block);
  }
  auto* more = new shared::Button("k8s-more-properties",
                                  i18n::localize(show_all_properties_ ? "k8s.fewer_properties" : "k8s.more_properties"),
                                  shared::ButtonVariant::Ghost, page);
  more->set_size(shared::ButtonSize::Small);
  // The click just sends the request; the caption changes when a later render finds
  // show_all_properties_ switched.
  more->on_click([this] { dispatch({Kind::ToggleAllProperties, {}, std::nullopt}); });
  column->addWidget(more, 0, Qt::AlignLeft);
  render_related_pods(column, page, true);
  column->addStretch(1);
}

// Passes false for details_tab, so that the block appears even without a selector or pods and can
// say why there is nothing to choose.
void KubernetesDetails::render_pod_choice_tab() {
  auto* column = fresh_column(pod_choice_scroll_, 0.75);
  column->addWidget(note_label(i18n::localize("k8s.choose_pod"), "small", pod_choice_scroll_->widget()));
  render_related_pods(column, pod_choice_scroll_->widget(), false);
  column->addStretch(1);
}

// Shared by the two tabs. An error, a note that there are no pods, and the list exclude one
// another, in that order of precedence; the loader is independent and can stand above any list
// from an earlier read.
void KubernetesDetails::render_related_pods(QVBoxLayout* column, QWidget* page, bool details_tab) {
  // On the Details tab a resource with neither a selector nor pods gets no block at all, not even
  // its loader or error.
  if (details_tab && !pod_selector_ && related_pods_.empty()) return;
  const auto& s = shared::kit_style();
  auto* block = new QVBoxLayout;
  block->setSpacing(s.px(0.375));
  if (resource_.kind != ResourceKind::Pod)
    block->addWidget(note_label(i18n::localize("k8s.related_pods"), "small", page));
  if (related_pods_loading_ || loading_) block->addWidget(new shared::ReadingRow("k8s-pods-reading", 0.75, page));
  // Tested first, so an error hides pods that are still in related_pods_.
  if (related_pods_error_) {
    auto* error = shared::wrapped_label(QString::fromUtf8(*related_pods_error_), page);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::set_element_id(error, "k8s-pods-error");
    shared::set_tone(error, "danger");
    shared::set_text_size(error, "small");
    block->addWidget(error);
  } else if (related_pods_.empty() && !related_pods_loading_ && !loading_) {
    // Reached when nothing is loading, so the note is not shown too early. It tells a selector
    // that found no pods from a resource that has no selector.
    block->addWidget(note_label(i18n::localize(pod_selector_ ? "k8s.no_pods" : "k8s.no_selector"), "small", page));
  } else if (!related_pods_.empty()) {
    auto* box = new QFrame(page);
    ui::set_element_id(box, "k8s-related-pods");
    box->setProperty("kitBlock", "box");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (const ResourceRow& pod : related_pods_) {
      if (&pod != &related_pods_.front()) rows->addWidget(row_divider(box));
      auto* line = new QHBoxLayout;
      line->setContentsMargins(0, 0, s.px(0.5), 0);
      // The dot is added only with a summary: pod web reads "web" without one.
      const QString text = pod.summary.empty() ? QString::fromUtf8(pod.name)
                                               : QString::fromUtf8(pod.name) + QStringLiteral(" \u00B7 ") +
                                                     QString::fromUtf8(pod.summary);
      auto* open = new shared::Button("k8s-related:" + pod.name, text, shared::ButtonVariant::Ghost, box);
      open->setProperty("kitChoice", true);  // a row's text starts at its left edge
      // The status is drawn in a badge of its own, so it is added to the button's accessible name
      // for a screen reader that is on the button.
      open->setAccessibleName(pod.status ? text + QStringLiteral(" \u00B7 ") + QString::fromUtf8(pod.status->text)
                                         : text);
      // The name is copied into the handler, since related_pods_ can be replaced while the button
      // still exists.
      open->on_click([this, name = pod.name] { dispatch({Kind::OpenRelatedPod, {name}, std::nullopt}); });
      line->addWidget(open, 1);
      if (pod.status)
        line->addWidget(new shared::Badge("k8s-related-status:" + pod.name, QString::fromUtf8(pod.status->text),
                                          badge_variant(pod.status->tone), box),
                        0, Qt::AlignVCenter);
      rows->addLayout(line);
    }
    block->addWidget(box);
  }
  column->addLayout(block);
}

}  // namespace korvane::kubernetes
