/*
 * Turns a process entry into the texts and the painted card of the panel's list. The figure, state
 * and label helpers depend on the entry alone, and the accessible label and the painter both use
 * them, so what is spoken and what is drawn agree. The painter takes the entry straight from the
 * model and asks for the command line through its role. Names, users and arguments come from the
 * host and pass through remote_text before they are drawn or spoken. The height constants tie
 * sizeHint to paint: one adds them up, the other walks down by them.
 */
#include "processes/process_rows.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "i18n/i18n.h"
#include "processes/command_lines.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"
#include "tool_panel/card_painter.h"

namespace korvane::processes {
namespace {

// Stands in for a figure or a user that the entry does not have.
const QString kDash = QStringLiteral("\u2014");

// One decimal, with a point whatever the locale, since QString::number formats in the C locale:
// 3.44 gives "3.4%".
QString percent_text(float value) {
  return QString::number(double(value), 'f', 1) + "%";
}

// Qt refuses a pixel size of zero or less, hence the floor of 1 at very small scales.
QFont sized(QFont font, double rem, int weight = QFont::Normal) {
  font.setPixelSize(std::max(1, shared::kit_style().px(rem)));
  font.setWeight(QFont::Weight(weight));
  return font;
}

// The style hint lets Qt pick another fixed-width font where the kit's family is not installed.
QFont mono(double rem) {
  QFont font(shared::kit_style().mono_family);
  font.setStyleHint(QFont::Monospace);
  return sized(font, rem);
}

// Line heights of a card, in rem.
constexpr double kPad = 0.75, kGap = 0.25, kLine1 = 1.25, kLine = 1.05, kBar = 0.375, kTop = 0.5;

}  // namespace

// The switch has no default, so a compiler can warn when a new state is added without a label;
// Misc leaves the switch and takes the last line.
QString process_state_label(ProcessState state) {
  switch (state) {
    case ProcessState::Running: return i18n::localize("processes.state.running");
    case ProcessState::Sleeping: return i18n::localize("processes.state.sleeping");
    case ProcessState::Uninterruptible: return i18n::localize("processes.state.uninterruptible");
    case ProcessState::Stopped: return i18n::localize("processes.state.stopped");
    case ProcessState::Zombie: return i18n::localize("processes.state.zombie");
    case ProcessState::Idle: return i18n::localize("processes.state.idle");
    case ProcessState::Misc: break;
  }
  return i18n::localize("processes.state.misc");
}

// Sleeping, Idle and Misc share the muted tone through the default, and so would a state added
// later.
std::string_view process_state_tone(ProcessState state) {
  switch (state) {
    case ProcessState::Running: return "success";
    case ProcessState::Uninterruptible:
    case ProcessState::Stopped: return "warning";
    case ProcessState::Zombie: return "danger";
    default: return "muted";
  }
}

QString memory_figure(const ProcessEntry& e) {
  return shared::format_byte_size(e.memory) + QStringLiteral(" \u00B7 ") + percent_text(e.memory_percent);
}

// An absent CPU figure reads as a dash, not as "0.0%", which would claim a measured idle process.
QString cpu_figure(const ProcessEntry& e) {
  return e.cpu_percent ? percent_text(*e.cpu_percent) : kDash;
}

// A missing user is given as a dash so that the sentence keeps its shape. The figures come from
// the same helpers as the drawn card.
QString card_label(const ProcessEntry& e) {
  return i18n::localize("processes.card.label",
                        {{"name", shared::remote_text(e.name).toStdString()},
                         {"pid", std::to_string(e.pid)},
                         {"state", process_state_label(e.state).toStdString()},
                         {"user", e.user ? shared::remote_text(*e.user).toStdString() : "\u2014"},
                         {"memory", memory_figure(e).toStdString()},
                         {"cpu", cpu_figure(e).toStdString()}});
}

// A row outside the snapshot yields an empty variant, as does a role not handled here.
QVariant ProcessListModel::data(const QModelIndex& index, int role) const {
  const ProcessEntry* e = entry_at(index.row());
  if (!e) return {};
  switch (role) {
    case Qt::DisplayRole: return shared::remote_text(e->name);
    case Qt::AccessibleTextRole: return card_label(*e);
    case PidRole: return QVariant::fromValue(e->pid);
    case CommandLineRole: {
      // The start time is part of the key because a host reuses pids: a new process with an old
      // pid does not inherit the former one's command line.
      const auto found = command_lines_.find({e->pid, e->start_ticks});
      if (found == command_lines_.end()) return {};
      return QString::fromStdString(arguments_after_program(found->second));
    }
    default: return {};
  }
}

QSize ProcessCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto& s = shared::kit_style();
  const int height = s.px(kTop) + s.px(kPad) * 2 + s.px(kLine1) + s.px(kLine) * 2 + s.px(kBar) + s.px(kGap) * 3;
  return {option.rect.width(), height};
}

void ProcessCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast is unchecked, so the delegate may only serve a view set directly on a
  // ProcessListModel; a proxy model in between would break it.
  const auto* model = static_cast<const ProcessListModel*>(index.model());
  const ProcessEntry* e = model->entry_at(index.row());
  if (!e) return;
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The space between cards is the kTop strip above each one; the bottom edge is not inset, so
  // sizeHint counts that strip once.
  const QRect card = option.rect.adjusted(s.px(0.75), s.px(kTop), -s.px(0.75), 0);
  tool_panel::paint_card(*painter, card, option, tool_panel::CardHover::Edge);

  const QRect inner = card.adjusted(s.px(kPad), s.px(kPad), -s.px(kPad), -s.px(kPad));
  int y = inner.top();
  const QColor muted = s.color("muted.foreground");
  const QColor fg = s.color("card.foreground", s.color("foreground"));

  // Line 1: state dot, name, PID.
  const int line1 = s.px(kLine1);
  const int dot = s.px(0.5);
  painter->setPen(Qt::NoPen);
  painter->setBrush(shared::tone_color(process_state_tone(e->state)));
  painter->drawEllipse(QRect(inner.left(), y + (line1 - dot) / 2, dot, dot));
  const QString pid = "PID " + QString::number(e->pid);
  painter->setFont(mono(0.75));
  // Measured while the mono font is set on the painter, because the name's room on the left
  // depends on it.
  const int pid_width = painter->fontMetrics().horizontalAdvance(pid);
  painter->setPen(muted);
  // QRect::right() is the last pixel inside, so starting pid_width before it and adding 1 to the
  // width ends the box exactly on the inner edge.
  painter->drawText(QRect(inner.right() - pid_width, y, pid_width + 1, line1), Qt::AlignRight | Qt::AlignVCenter, pid);
  painter->setFont(sized(s.font_family.isEmpty() ? option.font : QFont(s.font_family), 0.875, QFont::Medium));
  // The 1 rem taken off is half a rem after the dot and half a rem before the PID.
  const QRect name_box(inner.left() + dot + s.px(0.5), y, inner.width() - dot - s.px(1) - pid_width, line1);
  painter->setPen(fg);
  const QString name = shared::remote_text(e->name);
  const QString given = index.data(CommandLineRole).toString();
  const QString arguments = given.isEmpty() ? QString() : shared::remote_text(given.toStdString());
  // A name that repeats is followed by its arguments, in the muted colour, which give way
  // first; the name keeps at least half the room.
  const int name_width = arguments.isEmpty()
                             ? name_box.width()
                             : std::min(painter->fontMetrics().horizontalAdvance(name), name_box.width() / 2 + 1);
  // In a 200 px box with arguments, a 40 px name takes 40 and leaves the rest to them, while a 150
  // px name is cut to 101. Without arguments the name has the whole box.
  painter->drawText(QRect(name_box.left(), y, name_width, line1), Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(name, Qt::ElideRight, name_width));
  if (!arguments.isEmpty()) {
    painter->setFont(sized(s.font_family.isEmpty() ? option.font : QFont(s.font_family), 0.75));
    painter->setPen(muted);
    const QRect rest(name_box.left() + name_width + s.px(0.375), y, name_box.width() - name_width - s.px(0.375), line1);
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(arguments, Qt::ElideRight, rest.width()));
  }
  y += line1 + s.px(kGap);

  // Line 2: user and start time.
  const int line = s.px(kLine);
  painter->setFont(sized(s.font_family.isEmpty() ? option.font : QFont(s.font_family), 0.75));
  painter->setPen(muted);
  const QString who = (e->user ? shared::remote_text(*e->user) : kDash) + QStringLiteral(" \u00B7 ") +
                      QString::fromStdString(format_start_time(e->started));
  painter->drawText(QRect(inner.left(), y, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(who, Qt::ElideRight, inner.width()));
  y += line + s.px(kGap);

  // Line 3: memory, then CPU (the CPU group keeps its room).
  const QString cpu_label = "CPU ";
  const QString cpu = cpu_figure(*e);
  const QString memory_label = i18n::localize("processes.memory") + " ";
  const QString memory = memory_figure(*e);
  const QFontMetrics label_metrics(painter->font());
  const QFontMetrics mono_metrics(mono(0.75));
  const int cpu_width = label_metrics.horizontalAdvance(cpu_label) + mono_metrics.horizontalAdvance(cpu);
  int x = inner.left();
  // The CPU group is measured first and memory gets what is left: 300 px inside, 70 for CPU and a
  // gap of 8 leave 222. The floor of 0 keeps a very narrow card from asking for negative widths.
  const int memory_room = std::max(0, inner.width() - cpu_width - s.px(0.5));
  const QString memory_shown = label_metrics.elidedText(memory_label, Qt::ElideRight, memory_room);
  painter->drawText(QRect(x, y, memory_room, line), Qt::AlignLeft | Qt::AlignVCenter, memory_shown);
  x += label_metrics.horizontalAdvance(memory_shown);
  painter->setFont(mono(0.75));
  painter->setPen(shared::tone_color("info"));
  // The label is served first, so when room runs out the memory figure is shortened before the
  // label is.
  const int figure_room = std::max(0, inner.left() + memory_room - x);
  painter->drawText(QRect(x, y, figure_room, line), Qt::AlignLeft | Qt::AlignVCenter,
                    mono_metrics.elidedText(memory, Qt::ElideRight, figure_room));
  // Counted from the room, not from the end of the memory text, so a longer or shorter memory
  // figure does not shift the CPU group.
  x = inner.left() + memory_room + s.px(0.5);
  painter->setFont(sized(s.font_family.isEmpty() ? option.font : QFont(s.font_family), 0.75));
  painter->setPen(muted);
  painter->drawText(QRect(x, y, cpu_width, line), Qt::AlignLeft | Qt::AlignVCenter, cpu_label);
  x += label_metrics.horizontalAdvance(cpu_label);
  painter->setFont(mono(0.75));
  painter->setPen(shared::tone_color("warning"));
  painter->drawText(QRect(x, y, inner.right() - x + 1, line), Qt::AlignLeft | Qt::AlignVCenter, cpu);
  y += line + s.px(kGap);

  // Line 4: the memory bar.
  const int bar = s.px(kBar);
  const QRectF track(inner.left(), y, inner.width(), bar);
  painter->setPen(Qt::NoPen);
  painter->setBrush(s.color("muted.background", s.color("border")));
  painter->drawRoundedRect(track, bar / 2.0, bar / 2.0);
  // The clamp keeps a share above 100 % from drawing past the track.
  const double share = std::clamp(double(e->memory_percent), 0.0, 100.0) / 100.0;
  if (share > 0) {
    painter->setBrush(shared::tone_color("info"));
    // The fill is at least as wide as it is high, so its round ends keep their shape: on a 300 px
    // track with a 6 px bar, 0.5 % would be 1.5 px and is drawn as 6. A share of zero draws no
    // fill at all.
    painter->drawRoundedRect(QRectF(track.left(), track.top(), std::max(track.width() * share, double(bar)), bar),
                             bar / 2.0, bar / 2.0);
  }
  painter->restore();
}

}  // namespace korvane::processes
