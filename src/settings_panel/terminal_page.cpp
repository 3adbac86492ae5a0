/*
 * Builds the Terminal page of the settings as five groups of rows: font, interaction, sidebar
 * tools, notifications and local terminal. The rows hold closures that share one store: a getter
 * reads the current snapshot, a setter writes through change(), and a row's changed and reset
 * decide about and undo a departure from the default. Widgets are built by factories handed to the
 * rows, so building the page makes descriptions first and controls later. A second closure, where
 * a row has one, brings a widget already on screen up to date with the store.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/changes.h"
#include "settings_panel/local_shell_editor.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/sidebar_tools.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/segmented_control.h"
#include "terminal/qt/font_preview.h"
#include "ui/element_id.h"
#include "tool_panel/sidebar_tool.h"

namespace korvane::settings_panel {
namespace {

using settings::AppSettings;

// The family list: the theme's monospace family first unless the list has it already.
DropdownControl family_field(StoreRef store, const std::string& default_family, const FontFamilies& families) {
  DropdownControl c;
  // A null list counts as an empty one, so the dropdown then offers the default alone. The names
  // are copied because the insertion below must not touch the list the caller shares.
  std::vector<std::string> names = families ? *families : std::vector<std::string>{};
  // With default B, the list {A, C} becomes {B, A, C}, while {A, B} keeps its order and B is only
  // labelled in its place. Either way the default is there to be chosen.
  if (std::find(names.begin(), names.end(), default_family) == names.end()) names.insert(names.begin(), default_family);
  for (const std::string& name : names) {
    std::string label = name;
    if (name == default_family) label = i18n::localize("settings.default_option", {{"value", name}}).toStdString();
    // The raw name is the value and the localized text only its label, so the setter can compare
    // what it gets with default_family in every language.
    c.options.push_back({name, label});
  }
  c.default_value = default_family;
  // The default is captured by value: these closures run long after the reference passed to this
  // function may have ended.
  c.get = [store, default_family] {
    const auto& family = snapshot_of(store)->terminal_font.family;
    // A stored name that is not installed is shown as the default, but nothing is written here, so
    // the choice comes back once the font is installed.
    if (family && QFontDatabase::hasFamily(QString::fromStdString(*family))) return *family;
    return default_family;
  };
  c.set = [store, default_family](const std::string& name) {
    std::optional<std::string> stored;
    if (name != default_family) stored = name;  // the default keeps following the theme
    change(store, [&](AppSettings& s) { s.terminal_font.family = stored; });
  };
  return c;
}

// Shown as its shortest decimal, not the double expansion of the stored float.
double line_height_value(float stored) {
  // The stored float nearest to 1.54 widens to 1.5399999618530273. Going through the text "1.54"
  // and parsing that as a double gives 1.54 again.
  const std::string text = shortest_decimal(stored);
  double value = 0;
  // from_chars ignores the locale, so a decimal comma in the user's language cannot cut the number
  // short. Text it could not parse would leave the value at 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The control works in doubles and the store in floats. Setting 1.6 stores the nearest float, and
// reading it back through line_height_value gives 1.6, so the number does not drift on a round
// trip.
NumberControl line_height_field(StoreRef store) {
  return number_field(
      std::move(store), 1.0, 2.0, 0.1,
      [](const AppSettings& a) { return line_height_value(a.terminal_font.line_height); },
      [](AppSettings& s, double value) { s.terminal_font.line_height = float(value); });
}

// Returns a widget without a parent, which whoever asked for it must take over. The caption and
// the framed box are children of it and go with it.
QWidget* font_preview(settings::AppContext& context) {
  const shared::KitStyle& s = shared::kit_style();
  auto* column_widget = new QWidget;
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(0.5));
  auto* caption = shared::plain_label(i18n::localize("settings.preview"), column_widget);
  shared::set_text_size(caption, "small");
  column->addWidget(caption);
  auto* box = new QFrame(column_widget);
  shared::set_block(box, "box");
  auto* inside = new QVBoxLayout(box);
  // One pixel on each side keeps the preview from covering the frame's own edge.
  inside->setContentsMargins(1, 1, 1, 1);
  inside->addWidget(
      new terminal::TerminalFontPreview("terminal-font-preview", terminal::font_preview_rows(), &context, box));
  column->addWidget(box);
  return column_widget;
}

// A small cell of 0.75 × 1 rem with the cursor's shape in its proportions (block, underline,
// bar), filled in the text colour when chosen and muted otherwise.
QIcon cursor_shape(int style, bool chosen) {
  const auto& kit = shared::kit_style();
  const qreal rem = kit.px(1);
  // Without an application object there is no ratio to ask for, and the icon is drawn at 1:1.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  const QSizeF cell(0.75 * rem, rem);
  // The pixmap is sized in device pixels and then told its ratio, so all painting below stays in
  // logical units. With a rem of 16 and a ratio of 2 it has 24 × 32 pixels and is painted as 12 ×
  // 16.
  QPixmap pixmap((cell * ratio).toSize());
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's pixels are undefined, so it is cleared before a shape that covers only part of
  // it is drawn.
  pixmap.fill(Qt::transparent);
  // Width and height in rem, indexed by style, which must be 0, 1 or 2 in the order block,
  // underline, bar. At a rem of 16 they are 8 × 12, 8 × 2 and 2 × 12.
  static constexpr double kShapes[3][2] = {{0.5, 0.75}, {0.5, 0.125}, {0.125, 0.75}};
  const QSizeF shape(kShapes[style][0] * rem, kShapes[style][1] * rem);
  // Centres a character box of 0.75 rem in the cell. At a rem of 16 the box runs from 2 to 14, so
  // the underline, 2 high, starts at 2 + 12 - 2 = 12.
  const qreal top = (cell.height() - 0.75 * rem) / 2;
  // The underline sits at the foot of the character box, the others fill it from the top.
  const qreal y = style == 1 ? top + 0.75 * rem - shape.height() : top;
  QPainter paint(&pixmap);
  paint.fillRect(QRectF(QPointF((cell.width() - shape.width()) / 2, y), shape),
                 kit.color(chosen ? "foreground" : "muted.foreground"));
  // Painting has to end before the pixmap is handed to the icon.
  paint.end();
  return QIcon(pixmap);
}

QWidget* cursor_style_choice(StoreRef store) {
  // The order of the labels must match both the values of CursorStyle and the rows of kShapes,
  // since one index serves all three.
  std::vector<shared::SegmentOption> options;
  for (const char* key :
       {"settings.cursor_style.block", "settings.cursor_style.underline", "settings.cursor_style.beam"})
    options.push_back({i18n::localize(key), {}, false});
  const int selected = int(snapshot_of(store)->terminal_interaction.cursor_style);
  auto* choice =
      new shared::SegmentedControl("terminal-cursor-style", std::move(options), selected, [store](int index) {
        // An index that stands for no style gives an empty result and leaves the store as it is.
        if (auto style = settings::cursor_style_from_segment(index))
          change(store, [&](AppSettings& s) { s.terminal_interaction.cursor_style = *style; });
      });
  const int rem = shared::kit_style().px(1);
  for (int i = 0; i < 3; ++i) {
    QPushButton* button = choice->option_button(i);
    // The same 3:4 proportions as the cell in cursor_shape, so the icon is not scaled.
    button->setIconSize(QSize(rem * 3 / 4, rem));
    button->setIcon(cursor_shape(i, button->isChecked()));
    // The colour is part of the pixmap, so a button needs a new icon whenever its checked state
    // flips, by a click or from code. Naming the button as context ends the connection with it,
    // and the captured pointer is not used afterwards.
    QObject::connect(button, &QPushButton::toggled, button,
                     [button, i](bool on) { button->setIcon(cursor_shape(i, on)); });
  }
  return choice;
}

// The tiles move between the rows on every change: the editor is drawn again, and the
// tile that had the focus gets it back in its new place.
// What the tiles were drawn from: the tools' flags and the language.
QString drawn_from(const StoreRef& store) {
  // The localized text makes the key differ after a language switch that changes it. With the text
  // "Shown" and gpu switched on as the single entry, the key is "Showngpu+"; switching gpu off
  // makes it "Showngpu-".
  QString key = i18n::localize("settings.sidebar_tools.shown");
  for (const auto& [name, shown] : snapshot_of(store)->sidebar_tools)
    key += QString::fromStdString(name) + (shown ? u'+' : u'-');
  return key;
}

void redraw_sidebar_tools(QWidget* holder, const StoreRef& store) {
  const QString drawn = drawn_from(store);
  // A refresh that concerns neither the tools nor the language stops here, so the tiles, their
  // focus and a press in progress are left alone.
  if (holder->property("drawnFrom").toString() == drawn) return;
  // Recorded before the rebuilding, so a refresh that arrives in the middle of it finds the key
  // current and does not start a second one.
  holder->setProperty("drawnFrom", drawn);
  // The focus is read before the old editor is hidden, because hiding moves it elsewhere. Only the
  // object name is kept: the old tile goes away, and the new one is found by the same name.
  QWidget* focused = QApplication::focusWidget();
  const QString focused_id = focused && holder->isAncestorOf(focused) ? focused->objectName() : QString();
  if (QLayoutItem* old = holder->layout()->takeAt(0)) {
    // The tile whose click led here is still running, so it leaves the page now and is
    // deleted later.
    old->widget()->hide();
    // Out of the holder at once, so a search of the page by object name finds the new tile and not
    // the one waiting for deletion.
    old->widget()->setParent(nullptr);
    old->widget()->deleteLater();
    // takeAt hands over the layout item, which is separate from its widget, so the item is deleted
    // here.
    delete old;
  }
  QWidget* editor = render_sidebar_tools_editor(store, holder);
  holder->layout()->addWidget(editor);
  // The name is empty when the focus was outside the holder, and then the redrawing does not pull
  // it in.
  if (!focused_id.isEmpty())
    if (auto* again = editor->findChild<QWidget*>(focused_id)) again->setFocus(Qt::OtherFocusReason);
}

QStringList sidebar_tools_keywords() {
  // The tools' own names join the keywords, so a search for one tool finds the row that holds all
  // the tiles. The loop relies on the values of SidebarTool running from 0 without gaps.
  QStringList words = keywords_of("settings.sidebar_tools.keywords");
  for (int i = 0; i < settings::kSidebarToolCount; ++i)
    words.push_back(tool_panel::tool_kind_label(settings::SidebarTool(i)));
  return words;
}

// The member pointer picks the flag, and getter and setter use the same one, so a row cannot read
// one notification setting and write another.
SettingRow notification_row(StoreRef store, std::string_view title, std::string_view description,
                            bool settings::NotificationSettings::*flag) {
  return titled_row(title, description, {},
                    switch_field(
                        store, [flag](const AppSettings& s) { return s.notifications.*flag; },
                        [flag](AppSettings& s, bool on) { s.notifications.*flag = on; }));
}

}  // namespace

Groups build_terminal_page(SettingsPanel& panel, const settings::AppContext* context) {
  const StoreRef store = panel.settings_store();
  settings::AppContext& ctx = context_or_default(context);
  // Copied once while the page is built: the family row keeps this default for as long as its
  // closures live.
  const std::string default_family = ctx.kit.mono_font_family;
  // Made when its row first is, because the page may never be opened.
  auto shells = [kept = QPointer<SettingsPanel>(&panel)]() -> LocalShellEditor* {
    // The guarded pointer turns null when the panel is destroyed, so a closure that outlives the
    // panel gets no editor instead of a dangling one.
    SettingsPanel* const owner = kept.data();
    if (!owner) return nullptr;
    return kept_editor<LocalShellEditor>(*owner, "local-shell-editor",
                                         [&] { return new LocalShellEditor(owner->settings_store(), owner); });
  };

  Groups groups;
  SettingGroup font{i18n::localize("settings.terminal.font"), {}, {}};
  font.rows.push_back(titled_row("settings.terminal.family", "settings.terminal.family_description", {},
                                 family_field(store, default_family, panel.font_families())));
  // Whole sizes from 10 to 28, both included, make 19 choices.
  font.rows.push_back(titled_row("settings.terminal.size", "settings.terminal.size_description", {},
                                 number_choice_field(
                                     store, 10, 28, [](const AppSettings& s) { return s.terminal_font.size; },
                                     [](AppSettings& s, float v) { s.terminal_font.size = v; })));
  font.rows.push_back(titled_row("settings.terminal.line_height", "settings.terminal.line_height_description", {},
                                 line_height_field(store)));
  SettingRow preview;
  // This row has no title to take a key from, so key and search keywords are set by hand.
  preview.key = "terminal-font-preview";
  preview.keywords = keywords_of("settings.terminal.preview_keywords");
  // The context is captured by reference and read only when the preview is made, so it must live
  // as long as this row can be built.
  preview.control = made_element([&ctx] { return font_preview(ctx); });
  font.rows.push_back(std::move(preview));
  groups.push_back(std::move(font));

  SettingGroup interaction{i18n::localize("settings.interaction.title"), {}, {}};
  interaction.rows.push_back(
      titled_row("settings.interaction.copy_on_select", "settings.interaction.copy_on_select_description", {},
                 switch_field(
                     store, [](const AppSettings& s) { return s.terminal_interaction.copy_on_select; },
                     [](AppSettings& s, bool on) { s.terminal_interaction.copy_on_select = on; })));
  interaction.rows.push_back(
      titled_row("settings.interaction.right_click", "settings.interaction.right_click_description", {},
                 click_action_field(
                     store, [](const AppSettings& s) { return s.terminal_interaction.right_click; },
                     [](AppSettings& s, settings::ClickAction a) { s.terminal_interaction.right_click = a; })));
  interaction.rows.push_back(
      titled_row("settings.interaction.middle_click", "settings.interaction.middle_click_description", {},
                 click_action_field(
                     store, [](const AppSettings& s) { return s.terminal_interaction.middle_click; },
                     [](AppSettings& s, settings::ClickAction a) { s.terminal_interaction.middle_click = a; })));
  auto cursor = titled_row("settings.interaction.cursor_style", "settings.interaction.cursor_style_description", {},
                           made_element([store] { return cursor_style_choice(store); },
                                        [store](QWidget* shown) {
                                          // The cast holds because the closure above makes a
                                          // SegmentedControl. Reset writes only to the store, so
                                          // this is what moves the selection back on a control
                                          // already shown.
                                          static_cast<shared::SegmentedControl*>(shown)->set_selected(
                                              int(snapshot_of(store)->terminal_interaction.cursor_style));
                                        }));
  // The default is spelled out here and in reset below. The two must name the same style, or the
  // row would still count as changed after a reset.
  cursor.changed = [store] {
    return snapshot_of(store)->terminal_interaction.cursor_style != settings::CursorStyle::Block;
  };
  cursor.reset = [store] {
    change(store, [](AppSettings& s) { s.terminal_interaction.cursor_style = settings::CursorStyle::Block; });
  };
  interaction.rows.push_back(std::move(cursor));
  interaction.rows.push_back(
      titled_row("settings.interaction.cursor_blinking", {}, {},
                 switch_field(
                     store, [](const AppSettings& s) { return s.terminal_interaction.cursor_blinking; },
                     [](AppSettings& s, bool on) { s.terminal_interaction.cursor_blinking = on; })));
  groups.push_back(std::move(interaction));

  SettingGroup tools{
      i18n::localize("settings.sidebar_tools.title"), i18n::localize("settings.sidebar_tools.description"), {}};
  SettingRow tiles;
  tiles.key = "sidebar-tools";
  tiles.keywords = sidebar_tools_keywords();
  tiles.control = made_element(
      [store] {
        // The holder stays for the life of the element while the editor inside it is replaced, so
        // a redraw started from a tile never destroys the widget the row holds.
        auto* holder = new QWidget;
        (new QVBoxLayout(holder))->setContentsMargins(0, 0, 0, 0);
        // The editor must be the first item of this layout, because redraw_sidebar_tools takes
        // item 0 as the old one.
        holder->layout()->addWidget(render_sidebar_tools_editor(store, holder));
        // Without this the first refresh would find no key and rebuild tiles that are already
        // right.
        holder->setProperty("drawnFrom", drawn_from(store));
        return holder;
      },
      [store](QWidget* holder) { redraw_sidebar_tools(holder, store); });
  tiles.changed = [store] { return !settings::sidebar_tools_are_default(snapshot_of(store)->sidebar_tools); };
  tiles.reset = [store] { change(store, [](AppSettings& s) { settings::reset_sidebar_tools(s.sidebar_tools); }); };
  tools.rows.push_back(std::move(tiles));
  groups.push_back(std::move(tools));

  SettingGroup notices{
      i18n::localize("settings.notifications.title"), i18n::localize("settings.notifications.description"), {}};
  notices.rows.push_back(notification_row(store, "settings.notifications.programs",
                                          "settings.notifications.programs_description",
                                          &settings::NotificationSettings::programs));
  notices.rows.push_back(notification_row(store, "settings.notifications.bell",
                                          "settings.notifications.bell_description",
                                          &settings::NotificationSettings::bell));
  groups.push_back(std::move(notices));

  SettingGroup local{i18n::localize("settings.local_terminal.title"), {}, {}};
  SettingElement shell_element;
  shell_element.lend = shells;
  // The editor is lent by the closure above, which makes the cast hold. Its texts are renewed in
  // place, so the widget itself is kept.
  shell_element.refresh = [](QWidget* shown) { static_cast<LocalShellEditor*>(shown)->refresh_texts(); };
  auto shell = titled_row("settings.local_terminal.shell", "settings.local_terminal.shell_description",
                          "settings.local_terminal.keywords", shell_element);
  // Any stored value counts as a change, even an empty string; only a missing one means the
  // automatic shell.
  shell.changed = [store] { return snapshot_of(store)->local_terminal.shell.has_value(); };
  // Reset goes through the editor and not straight to the store, so the text in its input is
  // cleared along with the setting. Once the panel is gone there is no editor and nothing happens.
  shell.reset = [shells] {
    if (auto* editor = shells()) editor->set_shell(std::nullopt);
  };
  local.rows.push_back(std::move(shell));
  local.rows.push_back(titled_row("settings.local_terminal.keep_output",
                                  "settings.local_terminal.keep_output_description",
                                  "settings.local_terminal.keep_output_keywords",
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.local_terminal.keep_output; },
                                      [](AppSettings& s, bool on) { s.local_terminal.keep_output = on; })));
  groups.push_back(std::move(local));
  return groups;
}

}  // namespace korvane::settings_panel
