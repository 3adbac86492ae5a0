/*
 * Turns the flat list's rows into what the view shows: their text and accessible names, their
 * buttons with the actions these carry, their height and their painting. The model finds a row,
 * then follows its kind and index into the current inventory. Button rectangles are not stored:
 * they are worked out from the row's rectangle on each call, so painting and tooltips agree only
 * while both pass the same rectangle. Commands under way are kept apart from the inventory, by
 * container id, and take the place of a container's state and hold its buttons until the map is
 * replaced. Height and card geometry are computed separately and have to change together.
 */
#include "docker/docker_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"

namespace korvane::docker {
namespace {

using app::ActionId;
using Kind = DockerListItem::Kind;

// Rem sizes: the item's outer pad, a card's pad, its lines, a button.
constexpr double kSide = 0.75, kTop = 0.5, kPad = 0.75, kTitle = 1.25, kLine = 1.05, kGap = 0.125, kButton = 1.75,
                 kNest = 1.5;

ContainerCommand op_command(ContainerCommand c) {
  return c;
}

// The command crosses into the app's own enum by number, so the two enums must give their values
// the same numbers. The target is 1 for a whole project and 0 for a single container, as the
// model's buttons pass it.
ui::ActionValue control_action(std::uint32_t target, const std::string& name, std::vector<std::string> ids,
                               ContainerCommand command) {
  return app::action_value(
      ActionId::ControlContainers,
      app::ContainerControl{target, name, std::move(ids),
                            app::ContainerOperation(static_cast<std::uint8_t>(op_command(command)))});
}

// The kind crosses by number here too, which ties the order of the two DockerObjectKind enums
// together.
ui::ActionValue show_action(DockerObjectKind kind, const std::string& id) {
  return app::action_value(ActionId::ShowDockerObject,
                           app::DockerObject{app::DockerObjectKind(static_cast<std::uint8_t>(kind)), id});
}

// The first button depends on the state, Stop for something active and Start otherwise, and
// Restart follows. The key keeps ids apart between a project and a container of the same name: an
// active project "web" gets docker-stop:project:web, a container "web" gets docker-stop:web.
std::vector<RowButton> control_buttons(const std::string& key, std::uint32_t target, const std::string& name,
                                       const std::vector<std::string>& ids, bool active) {
  std::vector<RowButton> out;
  for (const auto command : {active ? ContainerCommand::Stop : ContainerCommand::Start, ContainerCommand::Restart}) {
    const auto tone = command == ContainerCommand::Start  ? std::string_view("success")
                      : command == ContainerCommand::Stop ? std::string_view("danger")
                                                          : std::string_view();
    // The two empty fields at the end are the rectangle, which place_buttons fills in later, and
    // the name, which when empty makes the tooltip serve as the accessible name.
    out.push_back({"docker-" + std::string(container_command_verb(command)) + ":" + key,
                   command_icon(command),
                   tone,
                   QString::fromUtf8(container_command_label(command)),
                   true,
                   control_action(target, name, ids, command),
                   {},
                   {}});
  }
  return out;
}

// A project holds positions in the inventory's container list, so both arguments must come from
// the same snapshot.
std::vector<std::string> member_ids(const DockerInventory& inv, const ComposeProject& p) {
  std::vector<std::string> ids;
  for (const auto i : p.containers) ids.push_back(inv.containers[i].id);
  return ids;
}

// The default branch takes the index as a network's. Project, header and container rows must be
// handled before this is called, or their index would be applied to the wrong list.
DockerObjectRow object_row_of(const DockerInventory& inv, const DockerListItem& item) {
  switch (item.kind) {
    case Kind::VolumeRow: return volume_row(inv.volumes[item.index]);
    case Kind::ImageRow: return image_row(inv.images[item.index]);
    default: return network_row(inv.networks[item.index]);
  }
}

// The prefix tells the kinds apart. Image names can serve as ids because build_inventory keeps
// just one image per name.
std::string object_element_id(const DockerInventory& inv, const DockerListItem& item) {
  switch (item.kind) {
    case Kind::VolumeRow: return "docker-volume:" + inv.volumes[item.index].name;
    case Kind::ImageRow: return "docker-image:" + inv.images[item.index].name;
    default: return "docker-network:" + inv.networks[item.index].name;
  }
}

std::string container_subtitle(const DockerContainer& c) {
  return c.ports.empty() ? c.image : c.ports;
}

// The card's rectangle inside the row: the item's pad around it; a nested container sits
// inside its project's box.
QRect card_rect(const DockerListRow& row, const QRect& rect, bool last) {
  const auto& s = shared::kit_style();
  // A nested row has no gap above it, so that its part of the project's frame joins the row
  // before.
  const int top = row.nested ? 0 : s.px(kTop);
  // The last row keeps extra space below its card; sizeHint adds the same amount to the height.
  const int bottom = last ? s.px(kSide) : 0;
  return rect.adjusted(s.px(kSide), top, -s.px(kSide), -bottom);
}

void place_buttons(std::vector<RowButton>& buttons, const QRect& card) {
  const auto& s = shared::kit_style();
  const int size = s.px(kButton);
  // Buttons are aligned to the right, and the 1 is there because QRect::right() is the last pixel
  // inside. With right 299, pad 12, size 28 and gap 4, two buttons start at 299 - 12 - 56 - 4 + 1
  // = 228 and cover 228 to 255 and 260 to 287, which is 12 short of 299.
  int x = card.right() - s.px(kPad) - size * int(buttons.size()) - s.px(0.25) * int(buttons.size() - 1) + 1;
  for (auto& b : buttons) {
    b.rect = QRect(x, card.center().y() - size / 2, size, size);
    x += size + s.px(0.25);
  }
}

// What a row says while its command is under way.
QString pending_label(ContainerCommand command) {
  // Anything but a restart reads as stopping, so a start put into the pending map would carry the
  // wrong words.
  return i18n::localize(command == ContainerCommand::Restart ? "docker.state.restarting" : "docker.state.stopping");
}

// Control buttons have no name of their own, so replacing the tooltip changes what a screen reader
// hears as well.
void hold(std::vector<RowButton>& buttons, ContainerCommand command) {
  for (auto& b : buttons) {
    b.enabled = false;
    b.tooltip = pending_label(command);
  }
}

}  // namespace

// The switch has no default, so a compiler can warn when a state is added without a tone. Created
// and Exited fall through to muted.
std::string_view state_tone(ContainerState state) {
  switch (state) {
    case ContainerState::Running: return "success";
    case ContainerState::Paused:
    case ContainerState::Restarting:
    case ContainerState::Removing: return "warning";
    case ContainerState::Dead: return "danger";
    case ContainerState::Created:
    case ContainerState::Exited: break;
  }
  return "muted";
}

std::string_view project_tone(std::size_t running, std::size_t total) {
  // Zero is tested first, otherwise a project with 0 of 0 would count as fully running. With three
  // containers, 0 gives muted, 2 gives warning and 3 gives success.
  if (running == 0) return "muted";
  return running == total ? "success" : "warning";
}

std::string_view command_icon(ContainerCommand command) {
  switch (command) {
    case ContainerCommand::Start: return "icons/play.svg";
    case ContainerCommand::Stop: return "icons/square.svg";
    case ContainerCommand::Restart: break;
  }
  return "icons/rotate-cw.svg";
}

// A click may come for a row that is gone or before there is an inventory; both give no action, as
// the header does. A project toggles, while the other rows open the details of their object.
std::optional<ui::ActionValue> DockerListModel::row_action(int index) const {
  const auto* row = row_at(index);
  if (!row || !inventory()) return std::nullopt;
  const auto& inv = *inventory();
  switch (row->item.kind) {
    case Kind::ProjectRow:
      // The name goes into the action, not the index, so the action still means the same project
      // after a new snapshot has moved the rows.
      return app::action_value(ActionId::ToggleDockerProject, app::Text{inv.projects[row->item.index].name});
    case Kind::StandaloneHeader: return std::nullopt;
    case Kind::ContainerRow: return show_action(DockerObjectKind::Container, inv.containers[row->item.index].id);
    default: {
      const auto object = object_row_of(inv, row->item);
      return show_action(object.kind, object.id);
    }
  }
}

// Of the buttons built here only delete sets a name, because its tooltip may hold the reason for a
// refusal instead of what the button does.
QString accessible_name(const RowButton& button) {
  return button.name.isEmpty() ? button.tooltip : button.name;
}

// The buttons are built anew on each call. Callers that need geometry must pass the row's full
// rectangle; data passes an empty one because ids and names do not depend on it.
std::vector<RowButton> DockerListModel::buttons(int index, const QRect& rect) const {
  const auto* row = row_at(index);
  if (!row || !inventory()) return {};
  const auto& inv = *inventory();
  std::vector<RowButton> out;
  switch (row->item.kind) {
    case Kind::StandaloneHeader: return {};
    case Kind::ProjectRow: {
      const auto& p = inv.projects[row->item.index];
      // One active member is enough to offer Stop, and the command carries every member's id: with
      // 1 of 3 running, Stop is sent for all three.
      out = control_buttons("project:" + p.name, 1, p.name, member_ids(inv, p), p.running > 0);
      // A single member under way holds the whole project's buttons. When several are, the last
      // one in the project's order decides the tooltip.
      for (const auto i : p.containers)
        if (const auto* command = pending(inv.containers[i].id)) hold(out, *command);
      break;
    }
    case Kind::ContainerRow: {
      const auto& c = inv.containers[row->item.index];
      out = control_buttons(c.name, 0, c.name, {c.id}, is_active(c.state));
      if (const auto* command = pending(c.id)) hold(out, *command);
      // Added after the hold, so the details and logs stay reachable while a command is running.
      out.push_back({"docker-more:" + c.name,
                     "icons/ellipsis.svg",
                     {},
                     i18n::localize("tools.details_and_logs"),
                     true,
                     show_action(DockerObjectKind::Container, c.id),
                     {},
                     {}});
      break;
    }
    default: {
      const auto object = object_row_of(inv, row->item);
      // A refusal disables the button and becomes its tooltip. The action is filled in either way,
      // so a click handler has to look at enabled before dispatching it.
      out.push_back(
          {object_element_id(inv, row->item) + "-remove",
           "icons/trash.svg",
           {},
           object.delete_refusal ? QString::fromUtf8(*object.delete_refusal) : i18n::localize("common.delete"),
           !object.delete_refusal,
           app::action_value(ActionId::RemoveDockerObject,
                             app::DockerRemoval{app::DockerObjectKind(static_cast<std::uint8_t>(object.kind)),
                                                object.id, object.title}),
           {},
           i18n::localize("common.delete")});
    }
  }
  QRect card = card_rect(*row, rect, index + 1 == rowCount());
  if (row->nested) card.setLeft(card.left() + shared::kit_style().px(kNest));
  place_buttons(out, card);
  return out;
}

void DockerListModel::set_pending(std::map<std::string, ContainerCommand> pending) {
  // An unchanged map sends no signal, which spares the view a repaint when the same set is
  // reported again.
  if (pending == pending_) return;
  pending_ = std::move(pending);
  // All rows are announced, since a pending container changes its project's row as well as its
  // own. An empty list has no first or last index to name.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// The pointer leads into the pending map and must not be kept past the next set_pending. Null
// means no command is under way for that id.
const ContainerCommand* DockerListModel::pending(const std::string& id) const {
  const auto found = pending_.find(id);
  return found == pending_.end() ? nullptr : &found->second;
}

// The header stays enabled but cannot be selected, so selection passes it by; a row that is not
// found gets the same flags.
Qt::ItemFlags DockerListModel::flags(const QModelIndex& index) const {
  const auto* row = row_at(index.row());
  if (row && row->item.kind != Kind::StandaloneHeader) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return Qt::ItemIsEnabled;
}

QVariant DockerListModel::data(const QModelIndex& index, int role) const {
  const auto* row = row_at(index.row());
  if (!row || !inventory()) return {};
  const auto& inv = *inventory();
  const auto& item = row->item;
  const QString dot = QStringLiteral(" \u00B7 ");
  // The button roles are answered before the switch on kind because they work alike for every row.
  if (role == ButtonIdsRole) {
    QStringList ids;
    for (const auto& b : buttons(index.row(), {})) ids << QString::fromUtf8(b.id);
    return ids;
  }
  if (role == ButtonNamesRole || role == Qt::AccessibleDescriptionRole) {
    // The description carries them for a reader that walks the list rather than the painted row.
    QStringList names;
    for (const auto& b : buttons(index.row(), {})) names << accessible_name(b);
    if (role == ButtonNamesRole) return names;
    // A row without buttons gives no description at all, not an empty string.
    return names.isEmpty() ? QVariant() : QVariant(names.join(QStringLiteral(", ")));
  }
  switch (item.kind) {
    case Kind::StandaloneHeader:
      if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return i18n::localize("docker.panel.standalone");
      if (role == ElementIdRole) return QStringLiteral("docker-standalone");
      return {};
    case Kind::ProjectRow: {
      const auto& p = inv.projects[item.index];
      if (role == Qt::DisplayRole) return shared::remote_text(p.name);
      // Text for display goes through remote_text, while element ids are built from the name as it
      // came.
      if (role == ElementIdRole) return QString::fromUtf8("docker-project-line:" + p.name);
      if (role == Qt::AccessibleTextRole)
        return shared::remote_text(p.name) + dot +
               i18n::localize("docker.project.running",
                              {{"running", std::to_string(p.running)}, {"total", std::to_string(p.containers.size())}});
      return {};
    }
    case Kind::ContainerRow: {
      const auto& c = inv.containers[item.index];
      if (role == Qt::DisplayRole) return shared::remote_text(c.name);
      if (role == ElementIdRole) return QString::fromUtf8("docker-container:" + c.name);
      if (role == Qt::AccessibleTextRole) {
        // The command under way replaces the state in the spoken text, just as it does in the
        // painted row.
        const auto* command = pending(c.id);
        return shared::remote_text(c.name) + dot +
               (command ? pending_label(*command) : QString::fromUtf8(container_state_label(c.state))) + dot +
               shared::remote_text(container_subtitle(c));
      }
      return {};
    }
    default: {
      const auto object = object_row_of(inv, item);
      if (role == Qt::DisplayRole) return shared::remote_text(object.title);
      if (role == ElementIdRole) return QString::fromUtf8(object_element_id(inv, item));
      if (role == Qt::AccessibleTextRole) {
        QStringList parts{shared::remote_text(object.title)};
        // Missing parts are left out before joining, so no separator stands alone: a title with a
        // badge and no detail reads as two parts with one dot.
        if (!object.detail_text.empty()) parts << shared::remote_text(object.detail_text);
        if (object.badge) parts << QString::fromUtf8(*object.badge);
        return parts.join(dot);
      }
      return {};
    }
  }
}

QSize DockerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& s = shared::kit_style();
  // The cast is unchecked, here and in the other delegate methods. The view must sit directly on a
  // DockerListModel; an index from a proxy model would be read as the wrong type.
  const auto* model = static_cast<const DockerListModel*>(index.model());
  const auto* row = model->row_at(index.row());
  // This matches the space card_rect takes off the last card. Without it that card would be
  // shorter than its content needs.
  const int last = index.row() + 1 == model->rowCount() ? s.px(kSide) : 0;
  if (!row) return {option.rect.width(), 0};
  // With 12 for the pad, 20 for the title, 2 for the gap and 17 for the line this is 24 + 20 + 2 +
  // 17 = 63 pixels.
  const int two_lines = s.px(kPad) * 2 + s.px(kTitle) + s.px(kGap) + s.px(kLine);
  switch (row->item.kind) {
    case Kind::StandaloneHeader: return {option.rect.width(), s.px(kTop) + s.px(1.25) + last};
    case Kind::ProjectRow: {
      // A project gets its second line only when its working directory is known, the same
      // condition under which paint sets a subtitle.
      const bool dir = model->inventory()->projects[row->item.index].working_dir.has_value();
      const int one_line = s.px(kPad) * 2 + s.px(kTitle);
      return {option.rect.width(), s.px(kTop) + (dir ? two_lines : one_line) + last};
    }
    default: return {option.rect.width(), (row->nested ? 0 : s.px(kTop)) + two_lines + last};
  }
}

// The frame comes first, then the buttons, then the text, because the room for the text ends where
// the first button begins.
void DockerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const DockerListModel*>(index.model());
  const auto* row = model->row_at(index.row());
  if (!row || !model->inventory()) return;
  const auto& inv = *model->inventory();
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The frames below are drawn past the row on purpose, and this clip is what keeps them out of
  // the neighbouring rows.
  painter->setClipRect(option.rect);
  const QColor fg = s.color("card.foreground", s.color("foreground"));
  const QColor muted = s.color("muted.foreground");
  const bool last = index.row() + 1 == model->rowCount();

  if (row->item.kind == Kind::StandaloneHeader) {
    painter->setFont(shared::kit_font(option.font, 0.75, QFont::DemiBold));
    painter->setPen(muted);
    painter->drawText(option.rect.adjusted(s.px(kSide) + s.px(0.25), s.px(kTop), -s.px(kSide), 0),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    // The early return has to undo the save above, or the header's font, pen and clip would leak
    // into the next row.
    painter->restore();
    return;
  }

  const QRect card = card_rect(*row, option.rect, last);
  const bool hover = option.state & QStyle::State_MouseOver;
  const bool current = option.state & QStyle::State_HasFocus;
  const QColor border = current ? s.color("ring", s.color("primary.background")) : s.color("border");
  // A project's box runs through its header and its containers' rows: each row draws its
  // part of one rounded frame and the clip cuts the rest.
  const int r = int(s.radius) + 2;
  // Half a pixel inwards puts the one-pixel pen on the pixels' centres, which keeps straight edges
  // sharp and inside the card.
  QRectF frame = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool open_project = row->item.kind == Kind::ProjectRow && row->item.expanded;
  // Moving the edge out by 2 * r takes the rounded corners beyond the clip. With a radius of 8, r
  // is 10 and the bottom goes 20 pixels down, so only straight sides are left in this row.
  if (open_project) frame.setBottom(frame.bottom() + 2 * r);
  if (row->nested) {
    frame.setTop(frame.top() - 2 * r);
    // The last container keeps its bottom edge in view and so closes the project's box.
    if (!row->last_in_project) frame.setBottom(frame.bottom() + 2 * r);
  }
  // A nested row draws a piece of the shared frame, and the focus colour there would mark a
  // fragment of the project's box. Its focus ring is drawn separately below.
  painter->setPen(QPen(row->nested ? s.color("border") : border, 1));
  QColor fill = s.color("card.background", s.color("background"));
  if (hover && row->item.kind == Kind::ContainerRow && !row->nested) fill = s.color("list.hover.background", fill);
  painter->setBrush(fill);
  painter->drawRoundedRect(frame, s.radius, s.radius);
  QRect inner = card.adjusted(s.px(kPad), s.px(kPad), -s.px(kPad), -s.px(kPad));
  if (row->nested) {
    painter->setPen(QPen(s.color("border"), 1));
    // The thin line along the top divides a nested container from the row above, as the shared
    // frame has no edge there.
    painter->drawLine(QPointF(card.left() + 0.5, card.top() + 0.5), QPointF(card.right() - 0.5, card.top() + 0.5));
    inner.setLeft(inner.left() + s.px(kNest));
    if (current) {
      painter->setPen(QPen(border, 2));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(card).adjusted(s.px(kNest) - s.px(0.5), 2, -2, -2), s.radius, s.radius);
    }
  }

  const auto buttons = model->buttons(index.row(), option.rect);
  const QPoint pointer = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
  for (const auto& b : buttons) {
    // A held button does not light up under the pointer, even while the row itself is hovered.
    const bool over = hover && b.enabled && b.rect.contains(pointer);
    const QColor color = b.tone.empty() ? s.color("secondary.foreground", fg) : shared::tone_color(b.tone);
    painter->setPen(Qt::NoPen);
    painter->setBrush(b.tone.empty()
                          ? (over ? s.color("accent.background", s.color("border")) : QColor(Qt::transparent))
                          : shared::with_alpha(color, over ? 0.2 : 0.1));
    painter->drawRoundedRect(QRectF(b.rect), s.radius, s.radius);
    const int icon = s.px(1);
    const std::string colour_key = b.tone.empty() ? "secondary.foreground" : std::string(b.tone) + ".background";
    // Only the icon fades for a disabled button. The opacity goes back to 1 afterwards, since it
    // would otherwise apply to the remaining buttons and the text.
    painter->setOpacity(b.enabled ? 1.0 : 0.4);
    shared::kit_icon(b.icon, colour_key.c_str())
        .paint(painter, QRect(b.rect.center().x() - icon / 2, b.rect.center().y() - icon / 2, icon, icon));
    painter->setOpacity(1.0);
  }

  // The first button is the leftmost, because place_buttons sets them out from left to right.
  const int right = buttons.empty() ? inner.right() : buttons.front().rect.left() - s.px(0.5);
  // A running position: the chevron and the dot each move it on, and both the title and the
  // subtitle start where it ends up.
  int x = inner.left();
  const int title_h = s.px(kTitle);
  // Takes x by reference and advances it past the dot. In a title 20 high a dot of 8 sits (20 - 8)
  // / 2 = 6 below the top.
  const auto dot = [&](std::string_view tone) {
    const int d = s.px(0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shared::tone_color(tone));
    painter->drawEllipse(QRect(x, inner.top() + (title_h - d) / 2, d, d));
    x += d + s.px(0.5);
  };
  // A subtitle that is not assigned stays a null QString, which is how the second line is left out
  // further down.
  QString title, subtitle;
  std::optional<QString> tag;
  QColor tag_color = muted;
  bool secondary_tag = false;
  switch (row->item.kind) {
    case Kind::ProjectRow: {
      const auto& p = inv.projects[row->item.index];
      const int icon = s.px(1);
      shared::kit_icon(row->item.expanded ? "icons/chevron-down.svg" : "icons/chevron-right.svg", "muted.foreground")
          .paint(painter, QRect(x, inner.top() + (title_h - icon) / 2, icon, icon));
      x += icon + s.px(0.5);
      dot(project_tone(p.running, p.containers.size()));
      title = shared::remote_text(p.name);
      if (p.working_dir) subtitle = shared::remote_text(*p.working_dir);
      tag = QString::number(p.running) + "/" + QString::number(p.containers.size());
      secondary_tag = true;
      break;
    }
    case Kind::ContainerRow: {
      const auto& c = inv.containers[row->item.index];
      const auto* command = model->pending(c.id);
      // A pending command wins over the state, so the dot agrees with the tag beside the title.
      dot(command ? "warning" : state_tone(c.state));
      title = shared::remote_text(c.name);
      subtitle = shared::remote_text(container_subtitle(c));
      // The busy sign: the command under way, until the host shows its outcome.
      if (command) {
        tag = pending_label(*command);
        tag_color = shared::tone_color("warning");
      }
      break;
    }
    default: {
      const auto object = object_row_of(inv, row->item);
      title = shared::remote_text(object.title);
      subtitle = shared::remote_text(object.detail_text);
      if (object.badge) tag = QString::fromUtf8(*object.badge);
      tag_color = object.badge_muted ? muted : shared::tone_color("success");
    }
  }
  painter->setFont(shared::kit_font(option.font, 0.75, QFont::Medium));
  // Measured while the tag's own font is set, because the painter's metrics follow its current
  // font. The additions make room for the tag's padding and the gap before it.
  const int tag_w = tag ? painter->fontMetrics().horizontalAdvance(*tag) + s.px(0.75) + s.px(0.5) : 0;
  painter->setFont(shared::kit_font(option.font, 0.875, QFont::Medium));
  painter->setPen(fg);
  // With right at 400, x at 60 and a tag of 50, the title may take 290. In a very narrow row the
  // difference goes negative and is held at 0.
  const int title_room = std::max(0, right - x - tag_w);
  const QString shown = painter->fontMetrics().elidedText(title, Qt::ElideRight, title_room);
  painter->drawText(QRect(x, inner.top(), title_room, title_h), Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (tag) {
    // The tag follows the title as shown, not the end of its room, so it stays beside a short
    // name. The width must be read before the font changes on the next line.
    const int tx = x + painter->fontMetrics().horizontalAdvance(shown) + s.px(0.5);
    painter->setFont(shared::kit_font(option.font, 0.75, QFont::Medium));
    const int th = s.px(1.125);
    const int ty = inner.top() + (title_h - th) / 2;
    if (secondary_tag)
      shared::paint_row_tag(
          *painter, tx, ty, th, *tag,
          {s.color("secondary.background", s.color("border")), s.color("secondary.foreground", fg), s.color("border")});
    else
      shared::paint_row_tag(*painter, tx, ty, th, *tag, shared::tinted_tag(tag_color));
  }
  if (!subtitle.isNull()) {
    painter->setFont(shared::kit_font(option.font, 0.75));
    painter->setPen(muted);
    // The second line has no tag and may run up to the buttons.
    const QRect line(x, inner.top() + title_h + s.px(kGap), std::max(0, right - x), s.px(kLine));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(subtitle, Qt::ElideRight, line.width()));
  }
  painter->restore();
}

// Tooltip requests over a valid row are answered here, and other events go to the base class.
bool DockerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const auto* model = static_cast<const DockerListModel*>(index.model());
  // A disabled delete still answers: its tooltip is why it is disabled.
  for (const auto& button : model->buttons(index.row(), option.rect))
    if (button.rect.contains(event->pos())) {
      // Given the button's rectangle, Qt hides the tip once the pointer leaves that button.
      QToolTip::showText(event->globalPos(), shared::plain_tooltip(button.tooltip), view->viewport(), button.rect);
      return true;
    }
  // Between buttons there is nothing to say, so a tip still showing from a button is taken down
  // and the event counts as handled.
  QToolTip::hideText();
  return true;
}

}  // namespace korvane::docker
