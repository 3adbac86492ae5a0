/*
 * Builds the style sheet text for the kit's widgets from a template of rules and one KitStyle.
 * kit_sheet decodes the template and passes it to fill, which walks it once from front to back and
 * swaps each "$...$" token for a size, radius, font family or colour of that snapshot. Nothing is
 * kept between calls, so a changed theme needs a new sheet, which the hook in install_kit builds.
 * The rules select on dynamic properties such as kitText and kitBlock, which the setters in
 * kit_style.cpp write; a name changed on one side has to change on the other.
 */
#include "shared/kit_sheet.h"

namespace korvane::shared {
namespace {

// Writes a colour in the form Qt style sheets read: channels as integers of 0..255, alpha as a
// fraction of 0..1. Red with an alpha of 128 out of 255 becomes "rgba(255, 0, 0, 0.502)".
QString css(const QColor& c) {
  // Each arg fills the lowest place marker left, so the calls must stay in the order red, green,
  // blue, alpha. Without an L in the marker, arg writes numbers in the C locale, so the alpha gets
  // a point on every system; a decimal comma would read as one more argument. Fixed notation keeps
  // a tiny alpha from being written with an exponent.
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// "$key$" is the kit colour of key, "$rem:R$" R rem in pixels, "$radius$" and "$radius.lg$"
// the corner radii, "$mono$" the monospace family.
QString fill(QString text, const KitStyle& s) {
  // Tokens are found by pairing dollar signs in order of appearance; at is where the next search
  // begins. In "border-radius: $radius$;" the signs stand at 15 and 22, the token is the 6
  // characters from 16, and with a radius of 6 the 8 characters from 15 become "6px", which leaves
  // at on 18, the semicolon.
  qsizetype at = 0;
  while ((at = text.indexOf(u'$', at)) >= 0) {
    // Starts one further on, or it would find the opening sign again. There is no escape: "$$" is
    // a token with an empty name, not a literal dollar, and one odd sign would shift every pair
    // after it.
    const qsizetype end = text.indexOf(u'$', at + 1);
    // A last sign without a partner stays in the text, along with all that follows it.
    if (end < 0) break;
    const QString token = text.mid(at + 1, end - at - 1);
    QString value;
    // The fixed names are tested before the colours, so a theme colour whose key is "radius",
    // "radius.lg" or "mono", or begins with "rem:", cannot be reached from the rules.
    if (token.startsWith(QStringLiteral("rem:"))) {
      // Sizes become whole pixels here, since px rounds: at 14 pixels per rem, "rem:1.25" is 17.5
      // and gives "18px", "rem:0.875" is 12.25 and gives "12px". A number that does not parse
      // counts as 0 and gives "0px" without any message.
      value = QString::number(s.px(token.mid(4).toDouble())) + QStringLiteral("px");
    } else if (token == QStringLiteral("radius")) {
      // Unlike the rem sizes, the radii are written as the snapshot holds them: 6.5 gives "6.5px".
      value = QString::number(s.radius) + QStringLiteral("px");
    } else if (token == QStringLiteral("radius.lg")) {
      value = QString::number(s.radius_lg) + QStringLiteral("px");
    } else if (token == QStringLiteral("mono")) {
      // The quotes make a family name with spaces one string for the style sheet parser. They come
      // with the value, so a rule must not put its own around the token.
      value = QStringLiteral("\"%1\"").arg(s.mono_family);
    } else {
      // Whatever is left is taken as a colour key. One that the snapshot lacks comes out as opaque
      // magenta, "rgba(255, 0, 255, 1.000)", so the rule stays well formed and a misspelt key
      // shows on screen. The compiler cannot catch one, as the tokens are plain text to it.
      value = css(s.color(token.toStdString(), Qt::magenta));
    }
    // Both signs go with the token, hence end - at + 1 characters. Later positions shift by the
    // change in length, so end must not be used after this.
    text.replace(at, end - at + 1, value);
    // The search goes on behind the inserted value, so a dollar sign in a font family's name is
    // not read as a token.
    at += value.size();
  }
  return text;
}

// The raw string lets the rules hold quotes and brackets unescaped. fill does not know style sheet
// comments, so a dollar sign in one counts too and has to be paired. Of two matching rules that
// are equally specific the later wins, and the order here relies on it: kitSize="small" follows
// the general kitButton rule to override its height, and the button's :disabled rule follows its
// :hover rules. Equal min-height and max-height fix a control's height. Borders that start as 1px
// transparent hold their room, so focus changes a colour and moves nothing.
constexpr char kRules[] = R"css(
/* text roles */
QLabel[kitText="headline"] { font-size: $rem:1.25$; font-weight: 600; }
QLabel[kitText="title"] { font-size: $rem:1.125$; font-weight: 600; }
QLabel[kitText="heading"] { font-size: $rem:0.875$; font-weight: 600; }
QLabel[kitText="small"] { font-size: $rem:0.875$; }
QLabel[kitText="xsmall"] { font-size: $rem:0.75$; }
QLabel[kitTone="muted"], QToolButton[kitTone="muted"] { color: $muted.foreground$; }
QLabel[kitTone="danger"] { color: $danger.background$; }
QLabel[kitTone="warning"] { color: $warning.background$; }
QLabel[kitTone="success"] { color: $success.background$; }
QLabel[kitTone="info"] { color: $info.background$; }
QLabel[kitMono="true"] { font-family: $mono$; }
QLabel[kitStrong="true"] { font-weight: 600; }

/* buttons */
/* The border is the focus mark: no dotted frame inside it. */
QPushButton[kitButton] { border: 1px solid transparent; border-radius: $radius$; padding: 0 $rem:0.75$;
  min-height: $rem:2$; max-height: $rem:2$; font-weight: 500; outline: none; }
QPushButton[kitSize="small"] { min-height: $rem:1.625$; max-height: $rem:1.625$; padding: 0 $rem:0.5$;
  font-size: $rem:0.875$; }
QPushButton[kitButton="primary"] { background: $primary.background$; color: $primary.foreground$; }
QPushButton[kitButton="primary"]:hover { background: $primary.hover$; }
QPushButton[kitButton="secondary"] { background: $secondary.background$; color: $secondary.foreground$; }
QPushButton[kitButton="secondary"]:hover { background: $secondary.hover$; }
/* Filled with the window's colour, so that the outline stays visible on muted surfaces such as a
   dialog's footer, whose colour is the border's in the dark theme. */
QPushButton[kitButton="outline"] { background: $background$; color: $foreground$; border-color: $border$; }
QPushButton[kitButton="outline"]:hover, QPushButton[kitButton="ghost"]:hover { background: $accent.background$;
  color: $accent.foreground$; }
QPushButton[kitButton="ghost"] { background: transparent; color: $foreground$; }
/* A ghost button that stands for a state (a mode that is on) shows it as selected. */
QPushButton[kitButton="ghost"]:checked { background: $list.active.background$; color: $foreground$; }
/* Under the pointer it still changes, also where the theme's hover and selected colours are one. */
QPushButton[kitButton="ghost"]:checked:hover { background: $secondary.hover$; }
QPushButton[kitButton="danger"] { background: $danger.background$; color: $danger.foreground$; }
QPushButton[kitButton="danger"]:hover { background: $base.red$; }
QPushButton[kitButton]:focus { border-color: $ring$; }
QPushButton[kitButton="primary"]:focus, QPushButton[kitButton="danger"]:focus { border-color: $ring$; }
QPushButton[kitChoice="true"] { text-align: left; }
QPushButton[kitChoice="true"][kitPlaceholder="true"], QPushButton[kitChoice="true"][kitPlaceholder="true"]:hover {
  color: $muted.foreground$; }
/* A card of two lines (a relationship graph's node): as tall as its text. */
QPushButton[kitButton][kitCard="true"] { min-height: $rem:3$; max-height: $rem:5$; padding: $rem:0.375$ $rem:0.75$; }
/* The card of the item in view among others like it (a relation graph's current resource). */
QPushButton[kitCurrent="true"] { border-color: $ring$; background: $accent.background$; }
/* A disabled button keeps its shape on every surface: the window's fill inside an edge, as the
   outline, since a muted fill is the dialog footer's own colour. */
QPushButton[kitButton]:disabled { background: $background$; color: $muted.foreground$; border-color: $border$; }
QToolButton[kitButton="icon"] { border: 1px solid transparent; border-radius: $radius$; padding: $rem:0.25$;
  background: transparent; }
QToolButton[kitButton="icon"]:hover { background: $accent.background$; }
QToolButton[kitButton="icon"]:pressed, QToolButton[kitButton="icon"]:checked { background: $list.active.background$; }
QToolButton[kitButton="icon"]:focus { border-color: $ring$; }

/* inputs */
QLineEdit[kitInput], QPlainTextEdit[kitInput], QComboBox[kitSelect] { background: $background$; color: $foreground$;
  border: 1px solid $input$; border-radius: $radius$; selection-background-color: $selection$;
  selection-color: $foreground$; }
QLineEdit[kitInput], QComboBox[kitSelect] { min-height: $rem:1.875$; max-height: $rem:1.875$; padding: 0 $rem:0.5$; }
QPlainTextEdit[kitInput] { padding: $rem:0.25$; }
QLineEdit[kitInput]:focus, QPlainTextEdit[kitInput]:focus, QComboBox[kitSelect]:focus { border-color: $ring$; }
QLineEdit[kitInput]:disabled, QPlainTextEdit[kitInput]:disabled, QComboBox[kitSelect]:disabled {
  background: $muted.background$; color: $muted.foreground$; }
/* Also with the focus: the ring does not hide that what was typed is wrong. */
QLineEdit[kitInvalid="true"], QPlainTextEdit[kitInvalid="true"], QComboBox[kitInvalid="true"],
  QLineEdit[kitInvalid="true"]:focus, QPlainTextEdit[kitInvalid="true"]:focus,
  QComboBox[kitInvalid="true"]:focus { border-color: $danger.background$; }
QLineEdit[kitMono="true"], QPlainTextEdit[kitMono="true"] { font-family: $mono$; }
QPlainTextEdit[kitCode="true"] { background: $background$; color: $foreground$; border: none; font-family: $mono$;
  selection-background-color: $selection$; selection-color: $foreground$; }
QPlainTextEdit[kitCode="true"]:disabled { color: $muted.foreground$; }
QComboBox[kitSelect]:hover { background: $accent.background$; }
QAbstractSpinBox[kitInput] { background: $background$; color: $foreground$; border: 1px solid $input$;
  border-radius: $radius$; min-height: $rem:1.875$; max-height: $rem:1.875$; padding: 0 $rem:0.25$ 0 $rem:0.5$;
  selection-background-color: $selection$; selection-color: $foreground$; }
QAbstractSpinBox[kitInput]:focus { border-color: $ring$; }
QComboBox[kitSelect]::drop-down { border: none; width: $rem:1.5$; }
QComboBox QAbstractItemView { background: $popover.background$; color: $popover.foreground$;
  border: 1px solid $border$; padding: $rem:0.25$; outline: 0;
  selection-background-color: $accent.background$; selection-color: $accent.foreground$; }

/* menus, popovers and tooltips */
/* A menu's text colour comes from its palette (qt_theme.cpp), not from here: a colour here
   would win over an entry's own tone (a danger entry's red label). */
QMenu { background: $popover.background$; border: 1px solid $border$; padding: $rem:0.25$; }
QMenu::item { padding: $rem:0.3125$ $rem:1.5$ $rem:0.3125$ $rem:1.75$; border-radius: $radius$; }
QMenu::item:selected { background: $accent.background$; color: $accent.foreground$; }
QMenu::item:disabled { color: $muted.foreground$; background: transparent; }
QMenu::separator { height: 1px; background: $border$; margin: $rem:0.25$ $rem:0.25$; }
QMenu::indicator { width: $rem:1$; height: $rem:1$; left: $rem:0.375$; }
QFrame[kitBlock="popover"] { background: $popover.background$; color: $popover.foreground$;
  border: 1px solid $border$; border-radius: $radius.lg$; }
QToolTip { background: $popover.background$; color: $popover.foreground$; border: 1px solid $border$;
  padding: $rem:0.25$ $rem:0.5$; }

/* dialogs */
QDialog[kitDialog="true"] { background: $background$; border: 1px solid $border$; }
QWidget[kitBlock="dialog-footer"] { border-top: 1px solid $border$; background: $muted.background$; }

/* toasts */
QFrame[kitBlock="toast"] { background: $popover.background$; color: $popover.foreground$; border: 1px solid $border$;
  border-radius: $radius.lg$; }
QFrame[kitBlock="toast"][kitToast="error"] { border-left: 3px solid $danger.background$; }
QFrame[kitBlock="toast"][kitToast="warning"] { border-left: 3px solid $warning.background$; }
QFrame[kitBlock="toast"][kitToast="success"] { border-left: 3px solid $success.background$; }
QFrame[kitBlock="toast"][kitToast="info"] { border-left: 3px solid $info.background$; }

/* tabs */
QTabBar[kitTabs="true"] { background: $tab.background$; }
QTabBar[kitTabs="true"]::tab { background: $tab.background$; color: $tab.foreground$; border: none;
  border-bottom: 2px solid transparent; padding: $rem:0.375$ $rem:0.75$; min-height: $rem:1.5$; }
QTabBar[kitTabs="true"]::tab:hover { color: $tab.active.foreground$; }
QTabBar[kitTabs="true"]::tab:selected { background: $tab.active.background$; color: $tab.active.foreground$;
  border-bottom-color: $primary.background$; }
QTabBar[kitTabs="true"]::tab:focus { color: $tab.active.foreground$; }
QTabWidget[kitTabs="true"]::pane { border: none; border-top: 1px solid $border$; }

/* lists, tables and trees */
QAbstractItemView[kitView] { background: $list.background$; color: $foreground$; border: 1px solid $border$;
  border-radius: $radius$; outline: 0; gridline-color: $border$;
  selection-background-color: $list.active.background$; selection-color: $foreground$; }
QAbstractItemView[kitView]:focus { border-color: $ring$; }
/* A drag that the view would take is over it. */
QAbstractItemView[kitView][kitDropTarget="true"] { background: $accent.background$; }
QAbstractItemView[kitView]::item:hover { background: $list.hover.background$; }
/* Its delegates draw the pointer's look themselves. */
QAbstractItemView[kitView][kitRowHover="false"]::item:hover:!selected { background: transparent; }
QAbstractItemView[kitView]::item:selected { background: $list.active.background$; color: $foreground$; }
QAbstractItemView[kitBare="true"] { border: none; border-radius: 0; }
/* A bare list has no edge to show that it holds the keys: its current row takes the ring. */
QListView[kitView="list"][kitBare="true"]::item { border: 1px solid transparent; border-radius: $radius$; }
QListView[kitView="list"][kitBare="true"]::item:focus { border-color: $ring$; }
/* The titles' font is the header's own, not the section's: the header measures and cuts them
   with it. */
QHeaderView { font-weight: 500; }
QHeaderView[kitText="xsmall"] { font-size: $rem:0.75$; }
QHeaderView::section { background: $muted.background$; color: $muted.foreground$; border: none;
  border-bottom: 1px solid $border$; border-right: 1px solid $border$; padding: 0 $rem:0.5$;
  min-height: $rem:1.75$; }
/* The sort arrow takes its own room at the title's end, so a right-aligned title stops short
   of it instead of running under it. */
QHeaderView::up-arrow, QHeaderView::down-arrow { subcontrol-origin: content; subcontrol-position: center right;
  width: $rem:0.75$; height: $rem:0.75$; }
QTableCornerButton::section { background: $muted.background$; border: none; }

/* scroll bars */
QScrollBar:vertical { background: transparent; width: $rem:0.625$; margin: 0; }
QScrollBar:horizontal { background: transparent; height: $rem:0.625$; margin: 0; }
QScrollBar::handle:vertical { background: $scrollbar.thumb.background$; border-radius: 3px; min-height: $rem:1.5$;
  margin: 2px; }
QScrollBar::handle:horizontal { background: $scrollbar.thumb.background$; border-radius: 3px; min-width: $rem:1.5$;
  margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollArea[kitScroll="true"] { background: transparent; border: none; }
/* The content only, through the viewport's name: a selector matches from its right end and
   reads attributes first, so an attribute on the far end was looked up for every widget. */
QScrollArea[kitScroll="true"] > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }

/* blocks */
QFrame[kitBlock="text-block"] { background: $muted.background$; border: 1px solid $border$; border-radius: $radius$; }
QFrame[kitBlock="tile"] { background: $background$; border: 1px solid $border$; border-radius: $radius.lg$; }
QFrame[kitBlock="box"] { border: 1px solid $border$; border-radius: $radius$; }
QFrame[kitBlock="dashed-box"] { border: 1px dashed $border$; border-radius: $radius$; }
QFrame[kitBlock="box"][kitDropTarget="true"], QFrame[kitBlock="dashed-box"][kitDropTarget="true"] {
  border-color: $ring$; background: $accent.background$; }
QFrame[kitBlock="tool-tile"] { border: 1px solid transparent; border-radius: $radius$; }
QFrame[kitBlock="tool-tile"]:hover { background: $accent.background$; }
QFrame[kitBlock="tool-tile"]:focus { border-color: $ring$; }
QFrame[kitBlock="separator"] { background: $border$; border: none; }
QWidget[kitBlock="segmented"] { background: $muted.background$; border-radius: $radius$; }
QPushButton[kitSegment] { border: 1px solid transparent; border-radius: $radius$; background: transparent;
  color: $muted.foreground$; padding: 0 $rem:0.625$; min-height: $rem:1.625$; max-height: $rem:1.625$; }
QPushButton[kitSegment]:hover { color: $foreground$; }
QPushButton[kitSegment]:checked { background: $background$; color: $foreground$; border-color: $border$; }
QPushButton[kitSegment]:focus { border-color: $ring$; }
QPushButton[kitSegment]:disabled { color: $muted.foreground$; background: transparent; }
)css";

}  // namespace

// Reads only the snapshot it is given, not the one in force. The hook in install_kit stores the
// new snapshot first and then passes that same object, which keeps styled and painted widgets on
// the same colours.
QString kit_sheet(const KitStyle& style) {
  // Decoding makes a fresh QString each time, which fill takes by value and edits, so the template
  // stays whole for the next theme.
  return fill(QString::fromUtf8(kRules), style);
}

}  // namespace korvane::shared
