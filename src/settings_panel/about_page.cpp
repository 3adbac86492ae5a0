/*
 * Builds the three groups of a settings page: updates, privacy and product. Setting rows read and
 * change the store through a reference they lock at each use, while buttons only dispatch app
 * actions and leave the work to whoever handles them. The status row is built from a snapshot of
 * the update state; later snapshots are applied to the same widgets by sync_status as long as the
 * row's key, which follows the kind of button, stays the same.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "i18n/i18n.h"
#include "settings_panel/about_texts.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/progress.h"
#include "shared/rendering.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "build_info/build_info.h"
#include "update/update_status.h"

namespace korvane::settings_panel {
namespace {

using settings::AppSettings;
using update::UpdateButton;

shared::Button* action_button(std::string_view id, const QString& label, app::ActionId action, QWidget* parent) {
  auto* button = new shared::Button(id, label, shared::ButtonVariant::Outline, parent);
  // The handler holds the button through a QPointer, which turns null when the button is
  // destroyed, so a late click does not dispatch from a dead widget.
  QPointer<shared::Button> from(button);
  button->on_click([from, action] {
    if (from) ui::dispatch_action(from, app::action_value(action));
  });
  return button;
}

std::string_view tone_name(update::StatusTone tone) {
  switch (tone) {
    case update::StatusTone::Warning: return "warning";
    case update::StatusTone::Error: return "danger";
    case update::StatusTone::Neutral: break;
  }
  // Neutral, and a value outside the enum, end up here.
  return "muted";
}

QString status_text(const update::StatusText& text) {
  i18n::Args args;
  for (const auto& [name, value] : text.args) args.emplace_back(name, value);
  return i18n::localize(text.key, args);
}

// Picks the one button that fits the update state, or null when the rule asks for none. A first
// download and a retry share id and action and differ only in their label.
shared::Button* update_action(const update::UpdateButtonRule& rule, QWidget* parent) {
  switch (rule.button) {
    case UpdateButton::ShowUpdate:
      return action_button("show-update", i18n::localize("settings.about.restart"), app::ActionId::ShowUpdate, parent);
    case UpdateButton::OpenDownloadPage:
      return action_button("open-download-page", i18n::localize("settings.about.download_page"),
                           app::ActionId::OpenDownloadPage, parent);
    case UpdateButton::DownloadUpdate:
      return action_button("download-update", i18n::localize("settings.about.download"), app::ActionId::DownloadUpdate,
                           parent);
    case UpdateButton::RetryDownload:
      return action_button("download-update", i18n::localize("settings.about.retry_download"),
                           app::ActionId::DownloadUpdate, parent);
    case UpdateButton::CheckForUpdates: {
      auto* check = action_button("check-for-updates", i18n::localize("settings.about.check"),
                                  app::ActionId::CheckForUpdates, parent);
      check->set_icon("icons/refresh-cw.svg");
      return check;
    }
    case UpdateButton::None: break;
  }
  return nullptr;
}

// The parts of the status row that follow the snapshot without a new row.
void sync_status(QWidget* row, const update::UpdateStatusSnapshot& snapshot) {
  const auto text = update::update_status_text(snapshot);
  // Widgets are found by element id, so the ids set in make_status_row must match the ones used
  // here. Each lookup may find nothing: the spinner, for one, exists only beside the check button.
  if (auto* status = ui::find_element<QLabel>(row, "update-status")) {
    status->setText(status_text(text));
    shared::set_tone(status, tone_name(text.tone));
  }
  const auto rule = update::update_button(snapshot);
  // Applies to all buttons below the row, which is enough because the row gets at most one.
  // Another button added here would be enabled and disabled along with it.
  for (auto* button : row->findChildren<shared::Button*>()) button->setEnabled(rule.enabled);
  if (auto* spinner = ui::find_element<QWidget>(row, "update-checking")) spinner->setVisible(rule.loading);
}

QWidget* make_status_row(const update::UpdateStatusSnapshot& snapshot) {
  const auto& style = shared::kit_style();
  // Created without a parent; whoever calls this has to place the row and so take it over.
  auto* row = new QWidget;
  ui::set_element_id(row, "update-status-row");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(style.px(0.75));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(style.px(0.25));
  auto* version_line = new QHBoxLayout;
  version_line->setSpacing(style.px(0.5));
  version_line->addWidget(shared::plain_label(i18n::localize("settings.about.version"), row));
  auto* version = shared::plain_label("v" + QString::fromUtf8(build_info().version), row);
  ui::set_element_id(version, "about-version");
  shared::set_mono(version);
  shared::set_tone(version, "muted");
  version->setToolTip(about_build_line());
  version_line->addWidget(version);
  version_line->addStretch(1);
  texts->addLayout(version_line);
  // Left empty on purpose: sync_status fills in text and tone below, so the first showing and
  // later refreshes go through the same code.
  auto* status = shared::wrapped_label(QString(), row);
  ui::set_element_id(status, "update-status");
  texts->addWidget(status);
  // The stretch gives the texts all spare width, which keeps spinner and button at the far end.
  line->addLayout(texts, 1);
  const auto rule = update::update_button(snapshot);
  if (rule.button == UpdateButton::CheckForUpdates) {
    auto* spinner = new shared::Spinner("update-checking", 1, row);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
  }
  if (auto* button = update_action(rule, row)) line->addWidget(button, 0, Qt::AlignVCenter);
  // Has to come after the children are in place, because it searches the row for them.
  sync_status(row, snapshot);
  return row;
}

// Two snapshots with the same kind of button give the same key. Changes in text, tone, enabled
// state or loading do not alter it and are left to the row's refresh.
std::string row_key(const update::UpdateStatusSnapshot& snapshot) {
  const auto rule = update::update_button(snapshot);
  return "update-status-" + std::to_string(int(rule.button)) + "-" +
         std::to_string(int(rule.button == UpdateButton::RetryDownload));
}

SettingGroup updates_group(SettingsPanel& panel, const StoreRef& store) {
  const auto snapshot = panel.update_status().snapshot();
  SettingGroup group{i18n::localize("settings.about.updates"), {}, {}};
  SettingElement status;
  // Captures the snapshot that the key below is made from, so key and button agree even if the
  // update state moves on before the row is made.
  status.make = [snapshot] { return make_status_row(snapshot); };
  QPointer<SettingsPanel> from(&panel);
  // Reads a new snapshot at each call instead of the captured one, and does nothing once the panel
  // is gone.
  status.refresh = [from](QWidget* shown) {
    if (from) sync_status(shown, from->update_status().snapshot());
  };
  // Another button is another row: the page is made anew when the rule changes.
  group.rows.push_back({row_key(snapshot), {}, {}, keywords_of("settings.about.version_keywords"), status, {}, {}});

  DropdownControl channel;
  channel.options = {{"stable", update_channel_label(settings::UpdateChannel::Stable).toStdString()},
                     {"beta", update_channel_label(settings::UpdateChannel::Beta).toStdString()}};
  channel.default_value = "stable";
  // The dropdown works with the option ids, not the labels. A store that no longer exists reads as
  // "stable", the same as the default value.
  channel.get = [store] {
    auto held = store.lock();
    return held && held->record().update.channel == settings::UpdateChannel::Beta ? "beta" : "stable";
  };
  channel.set = [store](const std::string& value) {
    // Without this check an unknown id would fall through the choice below and switch the user to
    // the stable channel.
    if (value != "stable" && value != "beta") return;
    const auto chosen = value == "beta" ? settings::UpdateChannel::Beta : settings::UpdateChannel::Stable;
    if (auto held = store.lock()) settings::update_settings(*held, [&](AppSettings& s) { s.update.channel = chosen; });
  };
  group.rows.push_back(titled_row("settings.about.channel", "settings.about.channel_description", {}, channel));
  // The two functions are the reading and the writing side of one field and must name the same
  // one, or the switch would show one setting and change another.
  group.rows.push_back(titled_row("settings.about.automatic", "settings.about.automatic_description", {},
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.update.automatic; },
                                      [](AppSettings& s, bool on) { s.update.automatic = on; })));
  return group;
}

SettingGroup privacy_group(const StoreRef& store) {
  SettingGroup group{i18n::localize("settings.about.privacy"), {}, {}};
  group.rows.push_back(titled_row("settings.about.analytics", "settings.about.analytics_description", {},
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.analytics.enabled; },
                                      [](AppSettings& s, bool on) { s.analytics.enabled = on; })));
  return group;
}

SettingGroup product_group() {
  // The product name is a literal, so it is the same in every language.
  SettingGroup group{QStringLiteral("Korvane"), {}, {}};
  SettingElement website;
  website.make = [] {
    // The button has no parent yet, like the status row, since make runs without knowing where the
    // widget will go.
    auto* button = action_button("open-website", QString::fromUtf8(kWebsiteHost), app::ActionId::OpenWebsite, nullptr);
    button->set_icon("icons/external-link.svg");
    return button;
  };
  group.rows.push_back(titled_row("settings.about.website", "settings.about.website_description", {}, website));
  return group;
}

}  // namespace

// Takes its facts as arguments instead of asking the system, so each combination can be tried on
// any machine. Both common names for 64-bit ARM are accepted, and every other architecture is
// shown as x64. For "aarch64", not portable and with software rendering, the result is "Linux ·
// ARM64 · " followed by the localized rendering note.
QString about_platform_text(std::string_view architecture, bool portable, bool software_rendering) {
  const bool arm = architecture == "arm64" || architecture == "aarch64";
  QString text =
      portable ? i18n::localize(arm ? "update.platform.linux_arm64_portable" : "update.platform.linux_x64_portable")
               : QString::fromUtf8(arm ? "Linux · ARM64" : "Linux · x64");
  if (software_rendering) text += QString::fromUtf8(" · ") + i18n::localize("settings.about.software_rendering");
  return text;
}

// Gathers the facts about the running machine and joins them with the build label; the status row
// shows the result as the tooltip of the version number.
QString about_build_line() {
  const QString platform = about_platform_text(QSysInfo::currentCpuArchitecture().toStdString(),
                                               startup::portable_root().has_value(), shared::software_rendering());
  const std::string build = build_label(build_info());
  const std::string where = platform.toStdString();
  return i18n::localize("settings.about.build", {{"build", build}, {"platform", where}});
}

// "Beta" is not translated; any other channel gets the localized stable label. The dropdown takes
// its option labels from here, so the names agree wherever this function is used.
QString update_channel_label(settings::UpdateChannel channel) {
  return channel == settings::UpdateChannel::Beta ? QStringLiteral("Beta") : i18n::localize("settings.channel.stable");
}

Groups build_about_page(SettingsPanel& panel, const settings::AppContext*) {
  // The callbacks built below copy this reference and lock it when they run, so a page that
  // outlives the store does not keep it alive.
  const StoreRef store = panel.settings_store();
  return {updates_group(panel, store), privacy_group(store), product_group()};
}

}  // namespace korvane::settings_panel
