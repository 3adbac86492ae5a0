/*
 * Builds the groups of setting rows for one page, in the order they are pushed. Controls hold a
 * store reference instead of a value: their getters take a fresh snapshot on each call and their
 * setters go through change, so a page built once can read new values back. Two rows carry widgets
 * instead of plain controls: the external editor's, lent from the panel that keeps it, and the
 * icon preview, which is made with the row and later restyled in place.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "explorer/file_icons.h"
#include "explorer/qt/file_icon.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/external_editor_editor.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "shared/flow_layout.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

using settings::AppSettings;

// Counts travel as text: a stored 4 is read back as "4", and a chosen option is parsed by
// parallel_from_option before it is stored. Text that the parser turns down leaves the store
// untouched.
DropdownControl parallel_field(StoreRef store) {
  DropdownControl c;
  for (std::uint32_t n = 1; n <= 10; ++n) c.options.push_back(parallel_transfers_option(n));
  // Written out by hand, where two_words derives its default from default_settings(); a new
  // default has to be entered here as well.
  c.default_value = "3";
  c.get = [store] { return std::to_string(snapshot_of(store)->transfers.parallel); };
  c.set = [store](const std::string& text) {
    if (auto n = settings::parallel_from_option(text))
      change(store, [&](AppSettings& s) { s.transfers.parallel = *n; });
  };
  return c;
}

// A dropdown over two words; any other text changes nothing.
template <class E>
DropdownControl two_words(StoreRef store, E AppSettings::*field, std::pair<E, const char*> first,
                          std::pair<E, const char*> second, const char* first_label, const char* second_label) {
  DropdownControl c;
  c.options = {{first.second, i18n::localize(first_label).toStdString()},
               {second.second, i18n::localize(second_label).toStdString()}};
  // Tests against the second value only, so any value that is not the second reads as the first
  // word. With the pane layout, RemoteLeft gives "remote_left" and everything else "local_left".
  auto word = [first, second](E value) { return std::string(value == second.first ? second.second : first.second); };
  c.default_value = word(settings::default_settings().*field);
  // The member pointer is applied to the raw pointer, since standard smart pointers have no ->*
  // operator. The temporary snapshot lives to the end of the expression, long enough for word to
  // copy the value.
  c.get = [store, field, word] { return word(snapshot_of(store).get()->*field); };
  c.set = [store, field, first, second](const std::string& text) {
    // Compares characters, not addresses, because text is a std::string. For the icon style,
    // "color" fails on the first pair, matches the second and stores Color; the return ends the
    // loop at the match.
    for (const auto& [value, name] : {first, second})
      if (text == name) return change(store, [&](AppSettings& s) { s.*field = value; });
  };
  return c;
}

// Maps the stored enum to the explorer's own; any value but Monochrome draws in colour.
explorer::FileIconStyle icon_style_of(const StoreRef& store) {
  return snapshot_of(store)->file_icon_style == settings::FileIconStyle::Monochrome
             ? explorer::FileIconStyle::Monochrome
             : explorer::FileIconStyle::Color;
}

// The name is only a view, so it must point at text that outlives the sample, as the literals
// below do.
struct PreviewSample {
  std::string_view name;
  explorer::FileIconKind kind;
};
constexpr PreviewSample FILE_ICON_PREVIEW_SAMPLES[] = {
    {".config", explorer::FileIconKind::Folder},  {"logs", explorer::FileIconKind::Folder},
    {"scripts", explorer::FileIconKind::Folder},  {".bashrc", explorer::FileIconKind::File},
    {"deploy.sh", explorer::FileIconKind::File},  {"docker-compose.yml", explorer::FileIconKind::File},
    {"nginx.conf", explorer::FileIconKind::File}, {"backup.tar.gz", explorer::FileIconKind::File},
};

// The entry belongs to parent, and the icon and label to the entry. A hidden entry has its label
// muted, and the flag goes to the icon too.
QWidget* preview_entry(const std::string& id, const QString& label, explorer::FileIconKey key, bool hidden,
                       explorer::FileIconStyle style, QWidget* parent) {
  auto* entry = new QWidget(parent);
  ui::set_element_id(entry, id);
  auto* line = new QHBoxLayout(entry);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(shared::kit_style().px(0.375));
  line->addWidget(new explorer::qt::FileIcon(std::move(key), hidden, style, entry));
  auto* text = shared::plain_label(label, entry);
  shared::set_text_size(text, "small");
  if (hidden) shared::set_tone(text, "muted");
  line->addWidget(text);
  return entry;
}

// The root is returned without a parent, so the caller has to give it an owner. All other widgets
// here hang below it and go with it.
QWidget* render_file_icon_preview(explorer::FileIconStyle style) {
  auto* out = new QWidget;
  auto* column = new QVBoxLayout(out);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  auto* caption = shared::plain_label(i18n::localize("settings.preview"), out);
  shared::set_text_size(caption, "small");
  column->addWidget(caption);
  auto* entries = new QWidget(out);
  ui::set_element_id(entries, "file-icon-preview");
  auto* flow = new shared::FlowLayout(entries, shared::kit_style().px(0.75));
  flow->setContentsMargins(0, 0, 0, 0);
  using explorer::FileIconKind;
  flow->addWidget(preview_entry("preview:folder", i18n::localize("settings.sftp.preview_folder"),
                                {"", FileIconKind::Folder}, false, style, entries));
  flow->addWidget(preview_entry("preview:file", i18n::localize("settings.sftp.preview_file"), {"", FileIconKind::File},
                                false, style, entries));
  for (const auto& sample : FILE_ICON_PREVIEW_SAMPLES) {
    // A std::string is needed to join the name to the id prefix. ".bashrc" becomes
    // "preview:.bashrc" and counts as hidden for its leading dot, while "logs" does not.
    const std::string name(sample.name);
    flow->addWidget(preview_entry("preview:" + name, QString::fromStdString(name), {name, sample.kind},
                                  name.starts_with('.'), style, entries));
  }
  column->addWidget(entries);
  return out;
}

// findChildren searches the whole tree, which matters because the icons sit inside entries, not
// directly under the root. Labels and caption keep the text they were built with.
void set_preview_style(QWidget* shown, explorer::FileIconStyle style) {
  for (auto* icon : shown->findChildren<explorer::qt::FileIcon*>()) icon->set_style(style);
}

}  // namespace

Groups build_sftp_page(SettingsPanel& panel, const settings::AppContext*) {
  const StoreRef store = panel.settings_store();
  // Made when its row first is, because the page may never be opened.
  auto editor = [kept = QPointer<SettingsPanel>(&panel)]() -> ExternalEditorEditor* {
    // The pointer turns null once the panel is destroyed, so a row's function that outlives the
    // panel gets nullptr, not a dangling owner.
    SettingsPanel* const owner = kept.data();
    if (!owner) return nullptr;
    // The factory borrows owner, a local of this call, so it may run only before kept_editor
    // returns.
    return kept_editor<ExternalEditorEditor>(*owner, "external-editor-editor",
                                             [&] { return new ExternalEditorEditor(owner->settings_store(), owner); });
  };
  Groups groups;
  SettingGroup transfers{i18n::localize("settings.sftp.transfers"), {}, {}};
  transfers.rows.push_back(titled_row("settings.sftp.parallel", "settings.sftp.parallel_description",
                                      "settings.sftp.parallel_keywords", parallel_field(store)));
  groups.push_back(std::move(transfers));

  SettingGroup open_files{i18n::localize("settings.sftp.open_files"), {}, {}};
  SettingElement command;
  command.lend = editor;
  // The cast holds only while the widget passed in is the one lend supplied.
  command.refresh = [](QWidget* shown) { static_cast<ExternalEditorEditor*>(shown)->refresh_texts(); };
  auto external = titled_row("settings.external_editor.title", "settings.external_editor.description",
                             "settings.external_editor.keywords", command);
  // Having a stored command at all counts as changed, whatever its text; the default is no
  // command.
  external.changed = [store] { return snapshot_of(store)->external_editor.command.has_value(); };
  // Resets through the editor widget, not the store directly, and so may have to make the editor
  // first. With the panel gone it does nothing.
  external.reset = [editor] {
    if (auto* made = editor()) made->set_command(std::nullopt);
  };
  open_files.rows.push_back(std::move(external));
  groups.push_back(std::move(open_files));

  SettingGroup sidebar{i18n::localize("settings.sftp.file_sidebar"), {}, {}};
  sidebar.rows.push_back(titled_row(
      "settings.sftp.detect_follow", "settings.sftp.detect_follow_description", "settings.sftp.follow_keywords",
      switch_field(
          store, [](const AppSettings& s) { return s.file_sidebar.detect_directory_follow; },
          [](AppSettings& s, bool on) { s.file_sidebar.detect_directory_follow = on; })));
  groups.push_back(std::move(sidebar));

  using settings::FileIconStyle;
  using settings::SftpPaneLayout;
  SettingGroup list{i18n::localize("settings.sftp.file_list"), {}, {}};
  list.rows.push_back(titled_row(
      "settings.sftp.pane_layout", "settings.sftp.pane_layout_description", "settings.sftp.pane_layout_keywords",
      two_words(store, &AppSettings::sftp_pane_layout, std::pair{SftpPaneLayout::LocalLeft, "local_left"},
                std::pair{SftpPaneLayout::RemoteLeft, "remote_left"}, "settings.sftp_pane_layout.local_left",
                "settings.sftp_pane_layout.remote_left")));
  list.rows.push_back(
      titled_row("settings.sftp.icon_style", "settings.sftp.icon_style_description", {},
                 two_words(store, &AppSettings::file_icon_style, std::pair{FileIconStyle::Monochrome, "monochrome"},
                           std::pair{FileIconStyle::Color, "color"}, "settings.file_icons.monochrome",
                           "settings.file_icons.color")));
  // This row has no title, so its keywords are what a search can find it by.
  SettingRow preview;
  preview.key = "file-icon-preview";
  preview.keywords = keywords_of("settings.sftp.keywords");
  // Both functions read the style when called, not when the page is built. After a switch from
  // Color to Monochrome, a refresh restyles the existing icons without building the entries again.
  preview.control = made_element([store] { return render_file_icon_preview(icon_style_of(store)); },
                                 [store](QWidget* shown) { set_preview_style(shown, icon_style_of(store)); });
  list.rows.push_back(std::move(preview));
  groups.push_back(std::move(list));
  return groups;
}

}  // namespace korvane::settings_panel
