/*
 * Turns the entries of the service list into painted cards and group headers, and gives the same
 * content as text and ids for accessibility and lookup. The model answers for each row from a
 * snapshot, where an entry is either a header or the index of a unit. The buttons are not widgets:
 * one function works out their commands and rectangles from the unit's state and the row, and
 * painting, tooltips and the model's button names all use it. The delegate casts the index's model
 * straight to ServiceListModel, so a proxy model can't be put between it and the view.
 */
#include "services/service_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "tool_panel/card_painter.h"

namespace korvane::services {
namespace {

// Rem sizes of a card and a header.
constexpr double kPad = 0.75, kGap = 0.25, kTitle = 1.25, kLine = 1.05, kTag = 1.25, kOuter = 0.5, kButton = 1.75;
// A header: 1 rem above its line, 0.25 rem below, 1 rem at each side, 0.5 rem between label and count.
constexpr double kHeader = 2.5, kHeaderTop = 1.0, kHeaderBottom = 0.25, kHeaderSide = 1.0, kHeaderGap = 0.5;

// The group's label, then the number of services shown under it in the muted colour.
void paint_header(QPainter* p, const QStyleOptionViewItem& option, const QString& label, std::size_t count) {
  const auto& s = shared::kit_style();
  // Of the 2.5 rem row, 1 rem above and 0.25 rem below are left free, which leaves 1.25 rem for
  // the text.
  QRect line = option.rect.adjusted(s.px(kHeaderSide), s.px(kHeaderTop), -s.px(kHeaderSide), -s.px(kHeaderBottom));
  p->setFont(shared::kit_font(option.font, 0.875, QFont::DemiBold));
  p->setPen(s.color("foreground"));
  QRect drawn;
  p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label, &drawn);
  // The count starts where the label really ended, so it follows a translation of any length.
  // QRect::right() is the last pixel inside the rectangle, hence the extra 1 before the gap.
  line.setLeft(drawn.right() + 1 + s.px(kHeaderGap));
  p->setFont(shared::kit_font(option.font, 0.75));
  p->setPen(s.color("muted.foreground"));
  p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(count));
}

}  // namespace

// Reloading shares the tone of Active, and the two states in transition share the warning. A state
// without a case of its own, such as Inactive, is muted.
std::string_view active_state_tone(UnitActiveState state) {
  switch (state) {
    case UnitActiveState::Active:
    case UnitActiveState::Reloading: return "success";
    case UnitActiveState::Failed: return "danger";
    case UnitActiveState::Activating:
    case UnitActiveState::Deactivating: return "warning";
    default: return "muted";
  }
}

// Gives the card's text as one line for accessibility, for example "nginx.service · A high
// performance web server · Active · Enabled". An empty description or a unit file state without a
// label is left out, so no separator stands alone.
QString row_label(const ServiceUnit& unit) {
  QStringList parts{shared::remote_text(unit.id)};
  if (!unit.description.empty()) parts << shared::remote_text(unit.description);
  parts << QString::fromStdString(active_state_label(unit.active));
  if (const auto boot = unit_file_state_label(unit.unit_file_state)) parts << QString::fromStdString(*boot);
  return parts.join(QStringLiteral(" \u00B7 "));
}

std::string_view command_icon(ServiceCommand command) {
  switch (command) {
    case ServiceCommand::Start: return "icons/play.svg";
    case ServiceCommand::Stop: return "icons/square.svg";
    case ServiceCommand::Restart: return "icons/rotate-cw.svg";
    case ServiceCommand::Enable: return "icons/circle-check.svg";
    case ServiceCommand::Disable: return "icons/ban.svg";
  }
  // Every case above returns, so this is reached only for a value outside the listed commands.
  return "icons/play.svg";
}

// A button without a command is the one that opens the details.
QString button_label(const RowButton& button) {
  if (button.command) return QString::fromStdString(service_command_label(*button.command));
  return i18n::localize("tools.details_and_logs");
}

// Null for a row outside the list, for a header and while there is no snapshot, so callers use it
// to tell cards from headers. The pointer leads into the snapshot and must not be kept beyond it.
const ServiceUnit* ServiceListModel::unit_at(int row) const {
  const auto* entry = entry_at(row);
  if (!entry || entry->kind != ListEntry::Kind::Unit || !snapshot()) return nullptr;
  return &snapshot()->units[entry->unit];
}

Qt::ItemFlags ServiceListModel::flags(const QModelIndex& index) const {
  // Only services can be selected. A header stays enabled but takes no selection.
  if (unit_at(index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return Qt::ItemIsEnabled;
}

QVariant ServiceListModel::data(const QModelIndex& index, int role) const {
  const auto* entry = entry_at(index.row());
  if (!entry) return {};
  // Headers are answered completely here, before anything is read from the snapshot, because their
  // entry carries a count and no unit.
  if (entry->kind != ListEntry::Kind::Unit) {
    const bool custom = entry->kind == ListEntry::Kind::CustomHeader;
    const QString label = i18n::localize(custom ? "services.group.custom" : "services.group.system");
    switch (role) {
      case Qt::DisplayRole: return label;
      // The count is painted apart from the label and is missing from the display text, so it is
      // added here, as in "Custom services 1".
      case Qt::AccessibleTextRole: return label + QLatin1Char(' ') + QString::number(entry->count);
      case ElementIdRole: return QString(custom ? "services-group:custom" : "services-group:system");
      default: return {};
    }
  }
  const auto& unit = snapshot()->units[entry->unit];
  const QString id = QString::fromStdString(unit.id);
  switch (role) {
    case Qt::DisplayRole: return shared::remote_text(unit.id);
    case Qt::AccessibleTextRole: return row_label(unit);
    case ElementIdRole: return "service:" + id;
    case ButtonIdsRole: {
      QStringList ids;
      // The order has to match ServiceRowDelegate::buttons, state commands first and details last,
      // because ids, names and rectangles are matched by position.
      for (const auto command : state_commands(unit.active))
        ids << "service-" + QString::fromUtf8(service_command_verb(command)) + ":" + id;
      ids << "service-more:" + id;
      return ids;
    }
    case ButtonNamesRole: {
      QStringList names;
      // The names don't depend on geometry, so an empty rectangle is enough and the computed
      // positions are ignored.
      for (const auto& button : ServiceRowDelegate::buttons(unit, {})) names << button_label(button);
      return names;
    }
    // The buttons' names, for a reader that walks the list rather than the painted card.
    case Qt::AccessibleDescriptionRole: {
      QStringList names;
      for (const auto& button : ServiceRowDelegate::buttons(unit, {})) names << button_label(button);
      return names.join(QStringLiteral(", "));
    }
    default: return {};
  }
}

// A card comes to 0.5 + 1.5 + 1.25 + 1.05 + 1.25 + 0.5 + 0.125 = 6.175 rem. Each part is converted
// to pixels by itself, as paint does when it steps down the card, so that rounding can't make the
// two disagree. A new line in paint needs its height added here.
QSize ServiceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& s = shared::kit_style();
  const auto* model = static_cast<const ServiceListModel*>(index.model());
  if (!model->unit_at(index.row())) return {option.rect.width(), s.px(kHeader)};
  return {option.rect.width(),
          s.px(kOuter) + s.px(kPad) * 2 + s.px(kTitle) + s.px(kLine) + s.px(kTag) + s.px(kGap) * 2 + s.px(0.125)};
}

std::vector<RowButton> ServiceRowDelegate::buttons(const ServiceUnit& unit, const QRect& rect) {
  const auto& s = shared::kit_style();
  const QRect card = rect.adjusted(s.px(0.75), s.px(kOuter), -s.px(0.75), 0);
  const int size = s.px(kButton);
  std::vector<RowButton> out;
  // The rectangles stay empty in this pass, because the position of the first button depends on
  // how many there are.
  for (const auto command : state_commands(unit.active)) out.push_back({command, {}});
  out.push_back({std::nullopt, {}});
  // The row of buttons is aligned to the right. With a 16 px rem, a row 420 px wide and three
  // buttons, the card ends at pixel 407 and the buttons take 3 × 28 + 2 × 4 = 92 px, so x is 407 -
  // 12 - 92 + 1 = 304. The last button then ends at 395, exactly the padding short of the edge.
  int x = card.right() - s.px(kPad) - size * int(out.size()) - s.px(kGap) * int(out.size() - 1) + 1;
  const int y = card.center().y() - size / 2;
  for (auto& button : out) {
    button.rect = QRect(x, y, size, size);
    x += size + s.px(kGap);
  }
  return out;
}

void ServiceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const ServiceListModel*>(index.model());
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const ServiceUnit* unit = model->unit_at(index.row());
  if (!unit) {
    if (const ListEntry* header = model->entry_at(index.row()))
      paint_header(painter, option, index.data(Qt::DisplayRole).toString(), header->count);
    // This early return needs its own restore, to balance the save above.
    painter->restore();
    return;
  }
  // Must stay the same rectangle as the one in buttons(), or the buttons would be drawn off the
  // card's centre and padding.
  const QRect card = option.rect.adjusted(s.px(0.75), s.px(kOuter), -s.px(0.75), 0);
  const bool hover = option.state & QStyle::State_MouseOver;
  tool_panel::paint_card(*painter, card, option, tool_panel::CardHover::Edge);

  // The buttons on the right keep their room.
  const auto buttons = ServiceRowDelegate::buttons(*unit, option.rect);
  for (const auto& button : buttons) {
    // Only Start and Stop have a colour of their own. An empty tone marks the neutral buttons,
    // Restart and details, in the choices below.
    const QString tone = !button.command                            ? QString()
                         : *button.command == ServiceCommand::Start ? "success"
                         : *button.command == ServiceCommand::Stop  ? "danger"
                                                                    : QString();
    // The style option says only that the pointer is over the row, so the button under it is found
    // from the cursor's position at the time of painting. Without a widget to map to, a point
    // outside the row is used.
    const bool over =
        hover && button.rect.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1));
    const QColor color = tone.isEmpty() ? s.color("foreground") : shared::tone_color(tone.toStdString());
    painter->setPen(Qt::NoPen);
    // A neutral button has no background until the pointer is on it, while a coloured one goes
    // from a tenth to a fifth of its colour.
    painter->setBrush(tone.isEmpty()
                          ? (over ? s.color("accent.background", s.color("border")) : QColor(Qt::transparent))
                          : shared::with_alpha(color, over ? 0.2 : 0.1));
    painter->drawRoundedRect(QRectF(button.rect), s.radius, s.radius);
    const int icon = s.px(1);
    const std::string_view path = button.command ? command_icon(*button.command) : "icons/ellipsis.svg";
    // The joined string is a temporary that lives until the end of this full expression, so the
    // pointer from c_str() holds for the call but could not be stored for later.
    const QIcon glyph =
        shared::kit_icon(path, tone.isEmpty() ? "foreground" : (tone.toStdString() + ".background").c_str());
    glyph.paint(painter, QRect(button.rect.center().x() - icon / 2, button.rect.center().y() - icon / 2, icon, icon));
  }

  const QRect inner = card.adjusted(s.px(kPad), s.px(kPad), -s.px(kPad), -s.px(kPad));
  // The list of buttons is never empty, since details is always added, so front() is valid. In the
  // 420 px example the text ends at 304 - 12 = 292, and from the inner left edge at 24 that leaves
  // 268 px.
  const int text_right = buttons.front().rect.left() - s.px(0.75);
  // In a very narrow panel the buttons can reach past the left edge, and the width then stops at 0
  // instead of going negative.
  const int width = std::max(0, text_right - inner.left());
  int y = inner.top();
  const QColor fg = s.color("card.foreground", s.color("foreground"));
  const QColor muted = s.color("muted.foreground");
  const QColor state = shared::tone_color(active_state_tone(unit->active));

  const int title = s.px(kTitle);
  const int dot = s.px(0.5);
  painter->setPen(Qt::NoPen);
  painter->setBrush(state);
  // The dot is centred on the title line: with a 16 px rem it is 8 px in a 20 px line, so it sits
  // 6 px down. Name, description and tags all start 1 rem in, clear of it.
  painter->drawEllipse(QRect(inner.left(), y + (title - dot) / 2, dot, dot));
  painter->setFont(shared::kit_font(option.font, 0.875, QFont::Medium));
  painter->setPen(fg);
  const QRect name(inner.left() + s.px(1), y, std::max(0, width - s.px(1)), title);
  // The text is shortened with the painter's current metrics, so the font has to be set before
  // this call.
  painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(shared::remote_text(unit->id), Qt::ElideRight, name.width()));
  y += title + s.px(kGap);

  const int line = s.px(kLine);
  painter->setFont(shared::kit_font(option.font, 0.75));
  painter->setPen(muted);
  // The card says in words that there is no description, whereas row_label just leaves it out.
  const QString description = unit->description.empty() ? i18n::localize("services.panel.no_description")
                                                        : shared::remote_text(unit->description);
  const QRect body(inner.left() + s.px(1), y, std::max(0, width - s.px(1)), line);
  painter->drawText(body, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(description, Qt::ElideRight, body.width()));
  y += line + s.px(kGap) + s.px(0.125);

  painter->setFont(shared::kit_font(option.font, 0.6875, QFont::Medium));
  int x = inner.left() + s.px(1);
  // The tag's width moves x on, so the second tag starts 0.25 rem after the first, however long
  // the state's label is.
  x += shared::paint_row_tag(*painter, x, y, s.px(kTag), QString::fromStdString(active_state_label(unit->active)),
                             shared::tinted_tag(state)) +
       s.px(0.25);
  // A unit file state without a label gets no tag. The colour goes by prefix, so "enabled-runtime"
  // is shown as success just like "enabled".
  if (const auto boot = unit_file_state_label(unit->unit_file_state))
    shared::paint_row_tag(
        *painter, x, y, s.px(kTag), QString::fromStdString(*boot),
        shared::tinted_tag(shared::tone_color(unit->unit_file_state.starts_with("enabled") ? "success" : "muted")));
  painter->restore();
}

bool ServiceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const auto* model = static_cast<const ServiceListModel*>(index.model());
  const ServiceUnit* unit = index.isValid() ? model->unit_at(index.row()) : nullptr;
  // Other help events, headers and the empty space below the rows, where the index is invalid, are
  // left to Qt's default handling.
  if (event->type() != QEvent::ToolTip || !unit) return QStyledItemDelegate::helpEvent(event, view, option, index);
  for (const auto& button : buttons(*unit, option.rect))
    if (button.rect.contains(event->pos())) {
      // Passing the button's rectangle, in viewport coordinates, makes Qt drop the tip once the
      // pointer leaves that button, so it can't linger over the next one.
      QToolTip::showText(event->globalPos(), button_label(button), view->viewport(), button.rect);
      return true;
    }
  // On the card but beside its buttons, a tip still showing is taken down, and the event counts as
  // handled.
  QToolTip::hideText();
  return true;
}

}  // namespace korvane::services
