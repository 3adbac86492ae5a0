// The details view's Commands tab: the kubectl lines for the resource, each to copy.
#include "kubernetes/details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "kubernetes/details_parts.h"
#include "kubernetes/status.h"
#include "shared/button.h"
#include "shared/detail_row.h"
#include "shared/kit_style.h"
#include "shared/select.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::kubernetes {
namespace {

// The key is both the i18n key of the title and the tail of the widget ids, so no two entries may
// share one. It is a view that owns nothing: give it string literals, as below. The line is owned,
// because the copy button's handler takes its own copy of it.
struct CommandEntry {
  std::string_view key;
  std::string line;
};

// A pod gets five lines or two. If logs_command yields nothing for either form, the exec line is
// dropped too, although it is built without logs_command.
std::vector<CommandEntry> command_entries(std::string_view context, const ResourceRef& ref, LogOptions options) {
  std::vector<CommandEntry> entries{{"k8s.command.describe", resource_command(context, ref, "describe")},
                                    {"k8s.command.yaml", resource_command(context, ref, "get", "-o yaml")}};
  if (ref.kind != ResourceKind::Pod) return entries;
  auto logs = logs_command(context, ref, options, false);
  auto follow = logs_command(context, ref, options, true);
  if (!logs || !follow) return entries;
  entries.push_back({"k8s.command.logs", std::move(*logs)});
  entries.push_back({"k8s.command.follow", std::move(*follow)});
  // Name, namespace and container are quoted one by one, so that a shell reads each as a single
  // word. For pod web in prod with container side the line ends in exec -it 'web'
  // --namespace='prod' --container='side' -- /bin/sh.
  entries.push_back({"k8s.command.exec", kubectl_context_prefix(context) + " exec -it " + single_quote(ref.name) +
                                             " --namespace=" + single_quote(ref.namespace_) +
                                             " --container=" + single_quote(options.container) + " -- /bin/sh"});
  return entries;
}

using Kind = app::KubernetesCommandKind;

}  // namespace

void KubernetesDetails::render_commands_tab() {
  const auto& s = shared::kit_style();
  auto* column = fresh_column(commands_scroll_, 0.75);
  QWidget* page = commands_scroll_->widget();
  if (resource_.kind == ResourceKind::Pod) {
    // The pod lines follow this container, the same choice as the Logs tab's.
    std::vector<QString> names;
    // Stays empty when log_container_ is not among the names. The size taken before the push is
    // the index: with names web and side and side chosen, one name is stored at the match, so
    // chosen is 1.
    std::optional<int> chosen;
    if (resource_json_)
      for (const auto& name : container_names(*resource_json_)) {
        if (name == log_container_) chosen = int(names.size());
        names.push_back(QString::fromUtf8(name));
      }
    auto* row = new QHBoxLayout;
    row->setSpacing(s.px(0.5));
    auto* label = note_label(i18n::localize("k8s.container"), "small", page);
    label->setWordWrap(false);
    shared::set_tone(label, "");
    auto* picker = new shared::Select("k8s-container", names, chosen, QString(), page);
    picker->setAccessibleName(label->text());
    // Before the pod's JSON has arrived there are no names, and the picker is shown disabled.
    picker->setEnabled(!names.empty());
    label->setBuddy(picker);
    // The item's text is sent, not its index, so the receiver needs no knowledge of this list's
    // order.
    picker->on_change([this, picker](int index) {
      dispatch({Kind::SelectContainer, {picker->itemText(index).toStdString()}, std::nullopt});
    });
    row->addWidget(label);
    row->addWidget(picker, 1);
    column->addLayout(row);
  }
  column->addWidget(note_label(i18n::localize("k8s.command_note"), "small", page));
  // The four options are the ones start_log_retrieval passes, in the same order, so the logs line
  // shown here matches what the Logs tab reads.
  for (const auto& entry :
       command_entries(context_, resource_, {log_container_, log_since_, log_tail_, log_previous_})) {
    auto* row = new QVBoxLayout;
    row->setSpacing(s.px(0.25));
    auto* title = new QHBoxLayout;
    title->addWidget(note_label(i18n::localize(entry.key), "small", page), 1);
    auto* copy = new shared::IconButton("k8s-copy:" + std::string(entry.key), "icons/copy.svg",
                                        i18n::localize("history.menu.copy"), page);
    copy->setAccessibleName(i18n::localize("history.menu.copy") + QStringLiteral(" \u00B7 ") +
                            i18n::localize(entry.key));
    // A command line: the workspace says "Command copied".
    copy->on_click([self = QPointer<KubernetesDetails>(this), line = entry.line] {
      // The action waits for the next turn of the event loop, when the click has been fully
      // handled; a render set off by it could otherwise delete the button inside its own handler.
      // With self as the timer's context, the call is dropped if the view goes first.
      QTimer::singleShot(0, self, [self, line] {
        if (self) ui::dispatch_action(self, app::action_value(app::ActionId::CopyCommand, app::Text{line}));
      });
    });
    title->addWidget(copy);
    row->addLayout(title);
    QFrame* box = shared::render_text_block("k8s-command:" + std::string(entry.key), QString::fromUtf8(entry.line));
    shared::set_mono(box);
    // The text block comes back as one frame, so its labels are looked up inside it. Wrapping
    // keeps a long command within the page's width.
    for (auto* label : box->findChildren<QLabel*>()) {
      shared::set_mono(label);
      label->setWordWrap(true);
      label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    row->addWidget(box);
    column->addLayout(row);
  }
  column->addStretch(1);
}

}  // namespace korvane::kubernetes
