#include "settings_panel/sync_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/sync_time.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "sync_service/error_text.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

using app::ActionId;
namespace attention = sync_service::attention;
namespace run = sync_service::run;

template <class... F>
struct Overloads : F... {
  using F::operator()...;
};
template <class... F>
Overloads(F...) -> Overloads<F...>;

StatusLine attention_line(const sync_service::SyncAttention& a) {
  return std::visit(
      Overloads{
          [](const attention::NeedsPassword&) {
            return StatusLine{i18n::localize("settings.sync.attention.needs_password"), "warning",
                              "settings.sync.enter_password"};
          },
          [](const attention::VaultReplaced&) {
            return StatusLine{i18n::localize("settings.sync.attention.vault_replaced"), "warning",
                              "settings.sync.rejoin"};
          },
          [](const attention::Removed&) {
            return StatusLine{i18n::localize("settings.sync.attention.removed"), "warning", "settings.sync.rejoin"};
          },
          [](const attention::MassDelete& m) {
            return StatusLine{i18n::localize(i18n::plural_key("settings.sync.attention.mass_delete", m.count),
                                             {{"count", std::to_string(m.count)}}),
                              "warning", "settings.sync.review"};
          },
          [](const attention::LoginRefused&) {
            return StatusLine{i18n::localize("settings.sync.attention.login_refused"), "warning",
                              "settings.sync.sign_in"};
          },
          [](const attention::LoginInClear&) {
            return StatusLine{i18n::localize("settings.sync.attention.login_in_clear"), "warning",
                              "settings.sync.review"};
          },
      },
      a);
}

StatusLine state_line(const sync_service::SyncRunState& state) {
  constexpr std::string_view sync_now = "settings.sync.sync_now";
  return std::visit(
      Overloads{
          [&](const run::Failed& f) {
            return StatusLine{i18n::localize("settings.sync.failed",
                                             {{"reason", sync_service::status_error_text(f.error).toStdString()}}),
                              "danger", sync_now};
          },
          [&](const run::Syncing&) {
            return StatusLine{i18n::localize("settings.sync.syncing"), "muted", sync_now};
          },
          [&](const run::Synced& s) {
            return StatusLine{i18n::localize("settings.sync.synced", {{"time", format_sync_time(s.at_ms)}}), "muted",
                              sync_now};
          },
          [&](const auto&) {
            return StatusLine{i18n::localize("settings.sync.waiting"), "muted", sync_now};
          },
      },
      state);
}

shared::Button* dispatching(std::string_view id, const QString& label, shared::ButtonVariant variant,
                            ui::ActionValue value, QWidget* parent) {
  return settings_panel::dispatch_button(
      id, label, variant, [value = std::move(value)] { return value; }, parent);
}

QWidget* make_status_row(const StatusRowCopies& copies, const ActionCheck& handles) {
  const StatusLine line = sync_status_line(copies);
  auto* row = new QWidget;
  ui::set_element_id(row, "sync-status-row");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(0.75));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(shared::kit_style().px(0.25));
  texts->addWidget(shared::plain_label(i18n::localize("settings.sync.status"), row));
  auto* status = shared::wrapped_label(line.text, row);
  ui::set_element_id(status, "sync-status");
  shared::set_text_size(status, "small");
  shared::set_tone(status, line.tone);
  texts->addWidget(status);
  layout->addLayout(texts, 1);
  shared::Button* button = nullptr;
  if (copies.attention) {
    if (handles(ActionId::ReviewSync))
      button = dispatching("review-sync", i18n::localize(line.button_label), shared::ButtonVariant::Primary,
                           app::action_value(ActionId::ReviewSync), row);
  } else if (handles(ActionId::SyncNow)) {
    button = dispatching("sync-now", i18n::localize(line.button_label), shared::ButtonVariant::Outline,
                         app::action_value(ActionId::SyncNow), row);
    const bool syncing = std::holds_alternative<run::Syncing>(copies.state);
    button->set_icon(syncing ? "icons/loader-circle.svg" : "icons/refresh-cw.svg");
    button->setEnabled(!syncing && !copies.busy && copies.available);
  }
  if (button) layout->addWidget(button, 0, Qt::AlignVCenter);
  return row;
}

QWidget* make_value_row(const std::string& id, const QString& title, const QString& value) {
  auto* row = new QWidget;
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(0.25));
  layout->addWidget(shared::plain_label(title, row));
  auto* shown = shared::wrapped_label(value, row);
  ui::set_element_id(shown, id);
  shared::set_mono(shown);
  shared::set_tone(shown, "muted");
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(shown);
  return row;
}

std::string status_key(const StatusLine& line, const StatusRowCopies& copies) {
  return "sync-status-" + line.text.toStdString() + (copies.attention ? "-attention" : "") +
         (copies.busy ? "-busy" : "") + (copies.available ? "" : "-unavailable");
}

}  // namespace

StatusLine sync_status_line(const StatusRowCopies& copies) {
  return copies.attention ? attention_line(*copies.attention) : state_line(copies.state);
}

SettingRow status_item(StatusRowCopies copies, ActionCheck handles) {
  SettingRow row;
  row.key = status_key(sync_status_line(copies), copies);
  SettingElement element;
  element.make = [copies = std::move(copies), handles = std::move(handles)] {
    return make_status_row(copies, handles);
  };
  row.control = std::move(element);
  return row;
}

SettingRow value_item(std::string_view id, const QString& title, const QString& value) {
  SettingRow row;
  row.key = std::string(id) + "-" + value.toStdString();
  SettingElement element;
  element.make = [id = std::string(id), title, value] { return make_value_row(id, title, value); };
  row.control = std::move(element);
  return row;
}

SettingRow device_item(const sync_service::SyncDevice& device, bool busy, ActionCheck handles) {
  SettingRow row;
  const std::string id = "remove-sync-device-" + device.id;
  row.key = id + (busy ? "-busy" : "");
  row.title = QString::fromStdString(device.name);
  const std::string platform = sync_service::platform_label(device.platform);
  // A device that has made no change yet shows no time, since 1970 would be no answer.
  row.description =
      device.synced_ms > 0
          ? i18n::localize(
                "settings.sync.device_detail",
                {{"platform", platform}, {"version", device.app}, {"time", format_sync_time(device.synced_ms)}})
          : i18n::localize("settings.sync.device_detail_untimed", {{"platform", platform}, {"version", device.app}});
  // The last round could not read this device's file: what it shows may be stale.
  if (device.problem) {
    row.description +=
        QStringLiteral("\n") + i18n::localize("settings.sync.device_unreadable", {{"reason", *device.problem}});
    row.key += "-unreadable";
  }
  SettingElement element;
  const bool shown = handles(ActionId::RemoveSyncDevice);
  element.make = [id, device_id = device.id, busy, shown]() -> QWidget* {
    if (!shown) return new QWidget;
    auto* button = dispatching(id, i18n::localize("settings.sync.remove"), shared::ButtonVariant::Outline,
                               app::action_value(ActionId::RemoveSyncDevice, app::Text{device_id}), nullptr);
    button->setEnabled(!busy);
    return button;
  };
  row.control = std::move(element);
  return row;
}

}  // namespace korvane::settings_panel
