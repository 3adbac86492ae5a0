/*
 * Builds the Appearance page as four setting groups: interface, theme, light background and dark
 * background. Rows hold callbacks over the settings store: a getter reads the present snapshot, a
 * setter goes through `change`, and `changed` with `reset` drive a row's way back to its default.
 * The theme cards are drawn anew inside a lasting holder when what they show differs, and scroll
 * places and focus are handed from the old cards to the new. The background pictures' editor
 * belongs to the panel and outlives a page build, so its rows borrow widgets from it through
 * guarded pointers.
 */
#include <QApplication>
#include <QRadioButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/changes.h"
#include "settings/terminal_themes.h"
#include "settings_panel/background_images.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/theme_picker.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

using settings::AppSettings;

// A select over an enumeration stored by its name; a name it does not know changes nothing.
template <class E, std::size_t N>
DropdownControl named_field(StoreRef store, const std::array<E, N>& values, std::string_view (*name)(E),
                            QString (*label)(E), E AppSettings::*field) {
  // The option's stored text and its shown label are separate: the label is translated once, when
  // the page is built, while `get` and `set` deal in the stored name alone. For the mode row, the
  // texts come from `appearance_name` and the labels from `appearance_option_label`.
  DropdownControl c;
  for (E v : values) c.options.push_back({std::string(name(v)), label(v).toStdString()});
  c.default_value = std::string(name(settings::default_settings().*field));
  c.get = [store, name, field] { return std::string(name(snapshot_of(store).get()->*field)); };
  // The callbacks outlive this call, so the array and the function pointers are captured by value.
  // The text is matched against each value's name, and when none matches the loop ends without
  // touching the store.
  c.set = [store, values, name, field](const std::string& text) {
    for (E v : values)
      if (name(v) == text) return change(store, [&](AppSettings& s) { s.*field = v; });
  };
  return c;
}

// The pickers' row: the cards are made once it stands in the page. Made loose and then
// moved there, forty cards would be styled and laid out twice under the kit's sheet.
class PickersHolder : public QWidget {
 public:
  explicit PickersHolder(std::function<QWidget*(QWidget*)> make) : make_(std::move(make)) {
    (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  // Qt sends ParentChange after the new parent is set, so `parentWidget()` is already the page's
  // widget here. A move to no parent leaves the maker in place for the next one.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ParentChange && make_ && parentWidget()) {
      // The maker is emptied before it runs, so a later move, or one caused while the cards are
      // being made, cannot add a second set.
      const auto make = std::exchange(make_, nullptr);
      layout()->addWidget(make(this));
    }
    return QWidget::event(event);
  }

 private:
  // Empty once the cards have been made.
  std::function<QWidget*(QWidget*)> make_;
};

// The list's visible part may itself lie partly outside the page's: each scrolling
// ancestor, the list's first, brings the card into its view.
void show_whole(QWidget* card) {
  // The order from inside out matters: scrolling the inner list moves the card within the page,
  // and the page's own scrolling must start from that new position.
  for (QWidget* above = card->parentWidget(); above; above = above->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(above)) area->ensureWidgetVisible(card, 0, 0);
}

// Choosing a theme draws the cards again: the focus stays on the list's chosen card and
// each list keeps its place, so the keys go on working and the list does not jump to its top.
void carry_focus_and_scroll(QWidget* old, QWidget* fresh) {
  // Must run while both sets of cards exist. The two lists, light and dark, are found by the same
  // ids in the old and the new widget.
  for (bool dark : {false, true}) {
    const std::string id = scheme_element_id("terminal-themes-scroll", dark);
    auto* from = ui::find_element<QScrollArea>(old, id);
    auto* to = ui::find_element<QScrollArea>(fresh, id);
    if (!from || !to) continue;
    const int place = from->verticalScrollBar()->value();
    // A fresh list has no scroll range before its layout, and `setValue` clamps to the range, so
    // setting the place now would leave it at 0. The timer is bound to `to` and does nothing if
    // that list is gone by then.
    QTimer::singleShot(0, to, [to, place] { to->verticalScrollBar()->setValue(place); });
  }
  // The chosen card of the list that had the focus takes it: a click, Space or an arrow
  // key chose it, and an arrow key moves the focus only after choosing.
  QWidget* focused = QApplication::focusWidget();
  // When the focus is elsewhere, as after a reset or a change from another row, the new cards must
  // not take it.
  if (!focused || !old->isAncestorOf(focused)) return;
  for (bool dark : {false, true}) {
    const std::string id = scheme_element_id("terminal-theme-group", dark);
    QWidget* from = ui::find_element(old, id);
    QWidget* to = ui::find_element(fresh, id);
    // Only the list that held the focus passes it on, so an arrow key in the dark list does not
    // land on the light list's chosen card.
    if (!from || !to || !from->isAncestorOf(focused)) continue;
    for (auto* card : to->findChildren<QRadioButton*>())
      if (card->isChecked()) {
        fresh->show();  // a hidden widget takes no focus
        card->setFocus(Qt::OtherFocusReason);
        // Do this after the list's place is back, because an arrow key may have chosen a card
        // outside it.
        QTimer::singleShot(0, card, [card] { show_whole(card); });
      }
  }
}

// Language names are the same whatever language is in use, so a reader can find their own; only
// the System choice is translated. The final return is for a value outside the enumeration.
QString language_option_label(settings::UiLanguage language) {
  switch (language) {
    case settings::UiLanguage::System: return i18n::localize("settings.choice.system");
    case settings::UiLanguage::ZhCn: return QStringLiteral("简体中文");
    case settings::UiLanguage::En: return QStringLiteral("English");
    case settings::UiLanguage::Ja: return QStringLiteral("日本語");
  }
  return {};
}

// Dark and Light come from the page's own texts, and System shares its text with the language row.
QString appearance_option_label(settings::Appearance appearance) {
  switch (appearance) {
    case settings::Appearance::Dark: return i18n::localize("settings.appearance.dark");
    case settings::Appearance::Light: return i18n::localize("settings.appearance.light");
    case settings::Appearance::System: return i18n::localize("settings.choice.system");
  }
  return {};
}

SettingGroup interface_group(const StoreRef& store) {
  using settings::Appearance;
  using settings::UiLanguage;
  SettingGroup group{i18n::localize("settings.appearance.interface"), {}, {}};
  group.rows.push_back(
      titled_row("settings.appearance.language", {}, {},
                 named_field(store, std::array{UiLanguage::System, UiLanguage::ZhCn, UiLanguage::En, UiLanguage::Ja},
                             settings::ui_language_name, language_option_label, &AppSettings::language)));
  group.rows.push_back(
      titled_row("settings.appearance.mode", {}, {},
                 named_field(store, std::array{Appearance::Dark, Appearance::Light, Appearance::System},
                             settings::appearance_name, appearance_option_label, &AppSettings::appearance)));
  // Offers the sizes 12 to 20; a choice is stored as a float.
  group.rows.push_back(titled_row("settings.appearance.font_size", "settings.appearance.font_size_description",
                                  "settings.appearance.font_size_keywords",
                                  number_choice_field(
                                      store, 12, 20, [](const AppSettings& s) { return s.interface.font_size; },
                                      [](AppSettings& s, float v) { s.interface.font_size = v; })));
  group.rows.push_back(titled_row("settings.appearance.compact_mode", "settings.appearance.compact_mode_description",
                                  "settings.appearance.compact_mode_keywords",
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.interface.compact_mode; },
                                      [](AppSettings& s, bool on) { s.interface.compact_mode = on; })));
  return group;
}

// The callbacks below keep the address of `context`, so it must live at least as long as the
// page's rows.
SettingGroup theme_group(const StoreRef& store, const settings::AppContext& context) {
  SettingGroup group{
      i18n::localize("settings.appearance.theme"), i18n::localize("settings.appearance.theme_description"), {}};
  group.rows.push_back(titled_row("settings.theme.app_follows", "settings.theme.app_follows_description", {},
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.terminal_theme.app_follows; },
                                      [](AppSettings& s, bool on) { s.terminal_theme.app_follows = on; })));
  // This row is put together by hand because it has no title. The search therefore finds it
  // through its keywords, which include each theme's display name: typing "Dracula" leads here.
  SettingRow pickers;
  pickers.key = "terminal-theme-pickers";
  pickers.keywords = keywords_of("settings.theme.keywords");
  for (const auto& theme : settings::TERMINAL_THEMES)
    pickers.keywords.push_back(QString::fromUtf8(theme.display_name.data(), qsizetype(theme.display_name.size())));
  // The cards are drawn again when a theme is chosen: the picked card shows as chosen.
  pickers.control = made_element(
      [store, &context] {
        // Made without a parent on purpose: the holder draws its cards when it is placed in the
        // page.
        return new PickersHolder([store, &context](QWidget* holder) {
          return render_terminal_theme_pickers(snapshot_of(store)->terminal_theme, store, context, holder);
        });
      },
      [store, &context](QWidget* holder) {
        // The string below lists what the cards depend on: both theme ids, the language (through
        // one translated word), the mode and the font size. With nord and dracula in dark mode at
        // size 14 it reads "nord/dracula", the word for preview, then "/dark/14".
        const auto themes = snapshot_of(store)->terminal_theme;
        // The cards take the kit's colours and sizes, which a switch of mode or font size changes.
        const QString drawn = QString::fromStdString(themes.light + "/" + themes.dark) +
                              i18n::localize("settings.preview") + (context.kit.dark_mode ? "/dark/" : "/light/") +
                              QString::number(context.kit.font_size);
        // Keeps the present cards, with their focus and scroll place, through changes that do not
        // show in them, such as compact mode.
        if (holder->property("drawnFrom").toString() == drawn) return;
        holder->setProperty("drawnFrom", drawn);
        QWidget* fresh = render_terminal_theme_pickers(themes, store, context, holder);
        // `takeAt` hands over the layout item, which is deleted below; the widget it refers to is
        // a separate object and goes its own way.
        QLayoutItem* old = holder->layout()->takeAt(0);
        holder->layout()->addWidget(fresh);
        if (old) {
          carry_focus_and_scroll(old->widget(), fresh);
          // The old cards may be in the middle of handling the click or key that led here, so they
          // are deleted later, from the event loop. Taking them out of the holder at once keeps a
          // search by id from finding them beside the new ones.
          old->widget()->hide();
          old->widget()->setParent(nullptr);
          old->widget()->deleteLater();
          delete old;
        }
      });
  // Compares the two theme ids and leaves out `app_follows`, which has a row of its own and is
  // kept by this row's reset.
  pickers.changed = [store] {
    const auto defaults = settings::default_terminal_theme();
    const auto& themes = snapshot_of(store)->terminal_theme;
    return themes.light != defaults.light || themes.dark != defaults.dark;
  };
  pickers.reset = [store] { change(store, settings::restore_default_terminal_themes); };
  group.rows.push_back(std::move(pickers));
  return group;
}

// Called once for each scheme. The light and the dark group differ in their texts, in the side of
// the settings they read and in the flag they pass to the shared editor.
SettingGroup background_group(const StoreRef& store, BackgroundImagesEditor* editor, bool dark) {
  SettingGroup group{
      i18n::localize(dark ? "settings.background.dark" : "settings.background.light"),
      i18n::localize(dark ? "settings.background.dark_description" : "settings.background.light_description"),
      {}};
  const QStringList keywords = keywords_of("settings.background.keywords");
  auto side = [dark](const AppSettings& s) -> const settings::BackgroundImageSettings& {
    return dark ? s.terminal_background.dark : s.terminal_background.light;
  };
  auto enabled = titled_row("settings.background.enabled", {}, {},
                            switch_field(
                                store, [side](const AppSettings& s) { return side(s).enabled; },
                                [dark](AppSettings& s, bool on) { settings::background_side(s, dark).enabled = on; }));
  enabled.keywords = keywords;
  group.rows.push_back(std::move(enabled));

  // Becomes null when the editor is destroyed, so row callbacks that run after that do nothing.
  QPointer<BackgroundImagesEditor> kept(editor);
  auto image =
      titled_row("settings.background.image", {}, {},
                 made_element([kept, dark]() -> QWidget* { return kept ? kept->render_image_row(dark) : nullptr; }));
  image.keywords = keywords;
  image.changed = [store, side] { return side(*snapshot_of(store)).image.has_value(); };
  image.reset = [kept, dark] {
    if (kept) kept->clear_image(dark);
  };
  // The row shows the file's name: drawn again when the picture changes.
  image.key += std::string("/") + side(*snapshot_of(store)).image.value_or("");
  // Without a picture the key is "settings.background.image/"; with one, the stored path follows
  // the slash, and another path makes it a different row.
  group.rows.push_back(std::move(image));

  SettingElement slider;
  // The slider and the preview below are widgets the editor supplies, unlike the image row, which
  // is rendered by a callback when needed.
  slider.editor = editor->opacity_row(dark);
  auto opacity = titled_row("settings.background.opacity", "settings.background.opacity_description", {}, slider);
  opacity.keywords = keywords;
  // An exact comparison of floats works here because the reset stores 0.3f itself.
  opacity.changed = [store, side] { return side(*snapshot_of(store)).opacity != 0.3f; };
  opacity.reset = [kept, dark] {
    if (kept) kept->reset_opacity(dark);
  };
  group.rows.push_back(std::move(opacity));

  SettingRow preview;
  // The scheme is part of the key, so the light and dark previews stay distinct though neither has
  // a title.
  preview.key = scheme_element_id("background-preview-row", dark);
  preview.keywords = keywords;
  SettingElement box;
  box.editor = editor->preview(dark);
  preview.control = box;
  group.rows.push_back(std::move(preview));
  return group;
}

}  // namespace

// A null `context` stands for the default one. The order of the groups here is their order on the
// page, and the keys' order follows it.
Groups build_appearance_page(SettingsPanel& panel, const settings::AppContext* context) {
  const StoreRef store = panel.settings_store();
  settings::AppContext& ctx = context_or_default(context);
  // The editor is looked up by name in the panel and created with the panel as its Qt parent, so
  // it survives a page built anew and is destroyed with the panel. It has to exist before the two
  // background groups, which take widgets from it.
  auto* backgrounds = kept_editor<BackgroundImagesEditor>(panel, "background-images-editor", [&] {
    return new BackgroundImagesEditor(panel.settings_store(), ctx, &panel);
  });
  Groups groups;
  groups.push_back(interface_group(store));
  groups.push_back(theme_group(store, ctx));
  groups.push_back(background_group(store, backgrounds, false));
  groups.push_back(background_group(store, backgrounds, true));
  return groups;
}

}  // namespace korvane::settings_panel
