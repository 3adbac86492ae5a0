#include "netstat/socket_rows.h"

#include <QPainter>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/plain_text.h"
#include "shared/kit_style.h"
#include "tool_panel/card_painter.h"

namespace korvane::netstat {
namespace {

const QString kDash = QStringLiteral("\u2014");

QFont sized(const QStyleOptionViewItem& option, double rem, int weight = QFont::Normal) {
  const auto& s = shared::kit_style();
  QFont font = s.font_family.isEmpty() ? option.font : QFont(s.font_family);
  font.setPixelSize(std::max(1, s.px(rem)));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont mono(double rem) {
  QFont font(shared::kit_style().mono_family);
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::max(1, shared::kit_style().px(rem)));
  return font;
}

QColor with_alpha(QColor color, double factor) {
  color.setAlphaF(float(color.alphaF() * factor));
  return color;
}

QString protocol_text(SocketProtocol protocol) {
  return protocol == SocketProtocol::Tcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
}

// Heights of a card, in rem.
constexpr double kTop = 0.5, kSide = 0.75, kPad = 0.75, kGap = 0.25, kHeader = 1.25, kLine = 1.05,
                 kProcessMargin = 0.25, kProcessPad = 0.5;

// A tag: the text in a rounded box; returns its width.
int draw_tag(QPainter* p, int x, int y, int height, const QString& text, const QColor& fill, const QColor& border,
             const QColor& color) {
  const auto& s = shared::kit_style();
  const int pad = s.px(0.375);
  const int width = p->fontMetrics().horizontalAdvance(text) + pad * 2;
  const QRectF box(x + 0.5, y + 0.5, width - 1, height - 1);
  p->setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
  p->setBrush(fill);
  p->drawRoundedRect(box, s.radius * 0.66, s.radius * 0.66);
  p->setPen(color);
  p->drawText(QRect(x, y, width, height), Qt::AlignCenter, text);
  return width;
}

// "Label  value…" on one line; the label keeps its width, the value is cut.
void draw_card_line(QPainter* p, const QStyleOptionViewItem& option, QRect line, const QString& label,
                    const QString& value, const QColor& muted, const QColor& fg) {
  const auto& s = shared::kit_style();
  p->setFont(sized(option, 0.75));
  p->setPen(muted);
  const int label_width = p->fontMetrics().horizontalAdvance(label);
  p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label);
  const QRect rest = line.adjusted(label_width + s.px(0.5), 0, 0, 0);
  p->setFont(mono(0.75));
  p->setPen(fg);
  p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
              p->fontMetrics().elidedText(value, Qt::ElideRight, std::max(0, rest.width())));
}

}  // namespace

QString protocol_filter_label(ProtocolFilter filter) {
  switch (filter) {
    case ProtocolFilter::Tcp: return QStringLiteral("TCP");
    case ProtocolFilter::Udp: return QStringLiteral("UDP");
    case ProtocolFilter::All: break;
  }
  return i18n::localize("netstat.filter.all_protocols");
}

QString state_filter_label(StateFilter filter) {
  switch (filter) {
    case StateFilter::All: return i18n::localize("netstat.filter.all_states");
    case StateFilter::Listen: return socket_state_label(SocketState::Listen);
    case StateFilter::Established: return socket_state_label(SocketState::Established);
    case StateFilter::TimeWait: return QStringLiteral("TIME_WAIT");
    case StateFilter::CloseWait: return QStringLiteral("CLOSE_WAIT");
    case StateFilter::Other: break;
  }
  return i18n::localize("netstat.filter.other_states");
}

QString socket_state_label(SocketState state) {
  if (state == SocketState::Listen) return i18n::localize("netstat.state.listen");
  if (state == SocketState::Established) return i18n::localize("netstat.state.established");
  const auto name = canonical_state_name(state);
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString socket_role_label(SocketRole role) {
  switch (role) {
    case SocketRole::Listening: return i18n::localize("netstat.role.listening");
    case SocketRole::Inbound: return i18n::localize("netstat.role.inbound");
    case SocketRole::Outbound: break;
  }
  return i18n::localize("netstat.role.outbound");
}

std::optional<QString> process_label(const SocketRecord& r) {
  if (r.processes.empty()) return std::nullopt;
  const auto& first = r.processes.front();
  if (r.processes.size() == 1)
    return shared::remote_text(first.name) + QStringLiteral(" (PID ") + QString::number(first.pid) + ')';
  return i18n::localize("netstat.process.several", {{"name", shared::remote_text(first.name).toStdString()},
                                                    {"pid", std::to_string(first.pid)},
                                                    {"count", std::to_string(r.processes.size())}});
}

QString card_label(const SocketRecord& r) {
  return i18n::localize("netstat.card.label",
                        {{"protocol", protocol_text(r.protocol).toStdString()},
                         {"state", socket_state_label(r.state).toStdString()},
                         {"local", shared::remote_text(r.local).toStdString()},
                         {"peer", shared::remote_text(r.peer).toStdString()},
                         {"process", process_label(r).value_or(kDash).toStdString()},
                         {"user", r.user ? shared::remote_text(*r.user).toStdString() : "\u2014"}});
}

std::string card_element_id(const SocketRecord& r) {
  return std::string("netstat-socket:") + (r.protocol == SocketProtocol::Tcp ? "tcp " : "udp ") + r.local + " " +
         r.peer;
}

std::string_view socket_state_color(SocketState state) {
  switch (state) {
    case SocketState::Listen: return "success.background";
    case SocketState::Established: return "info.background";
    case SocketState::CloseWait: return "warning.background";
    default: return "muted.foreground";
  }
}

QVariant SocketListModel::data(const QModelIndex& index, int role) const {
  const SocketRecord* r = record_at(index.row());
  if (!r) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(r->local);
    case Qt::AccessibleTextRole: return card_label(*r);
    case ElementIdRole: return QString::fromStdString(card_element_id(*r));
    default: return {};
  }
}

QSize SocketCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const auto& s = shared::kit_style();
  const int height = s.px(kTop) + s.px(kPad) * 2 + s.px(kHeader) + s.px(kLine) * 3 + s.px(kGap) * 3 +
                     s.px(kProcessMargin) + s.px(kProcessPad);
  return {option.rect.width(), height};
}

void SocketCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const SocketListModel*>(index.model());
  const SocketRecord* r = model->record_at(index.row());
  if (!r) return;
  const auto& s = shared::kit_style();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(s.px(kSide), s.px(kTop), -s.px(kSide), 0);
  tool_panel::paint_card(*painter, card, option, tool_panel::CardHover::None);

  const QRect inner = card.adjusted(s.px(kPad), s.px(kPad), -s.px(kPad), -s.px(kPad));
  const QColor muted = s.color("muted.foreground");
  const QColor fg = s.color("group_box.foreground", s.color("card.foreground", s.color("foreground")));
  const QColor state_color = s.color(socket_state_color(r->state), muted);
  int y = inner.top();

  // Header: role icon, protocol tag, state tag, and the role label at the right.
  const int header = s.px(kHeader);
  const int icon = s.px(1);
  static constexpr const char* kIcons[] = {"icons/radio-tower.svg", "icons/arrow-down-left.svg",
                                           "icons/arrow-up-right.svg"};
  shared::kit_icon(kIcons[static_cast<int>(r->role)], socket_state_color(r->state))
      .paint(painter, QRect(inner.left(), y + (header - icon) / 2, icon, icon));
  int x = inner.left() + icon + s.px(0.375);
  painter->setFont(sized(option, 0.7, QFont::Medium));
  const int tag = std::min(header, painter->fontMetrics().height() + s.px(0.25));
  const int tag_y = y + (header - tag) / 2;
  x += draw_tag(painter, x, tag_y, tag, protocol_text(r->protocol), s.color("secondary.background", s.color("border")),
                QColor(), s.color("secondary.foreground", fg)) +
       s.px(0.375);
  x += draw_tag(painter, x, tag_y, tag, socket_state_label(r->state), with_alpha(state_color, 0.12),
                with_alpha(state_color, 0.3), state_color) +
       s.px(0.5);
  // The role label takes only the room the tags leave, cut when a large font or a long
  // translation leaves too little, so that it never runs under the state tag.
  painter->setFont(sized(option, 0.75));
  painter->setPen(muted);
  const QRect role(x, y, std::max(0, inner.right() + 1 - x), header);
  painter->drawText(role, Qt::AlignRight | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(socket_role_label(r->role), Qt::ElideRight, role.width()));
  y += header + s.px(kGap);

  const int line = s.px(kLine);
  draw_card_line(painter, option, QRect(inner.left(), y, inner.width(), line), i18n::localize("netstat.card.local"),
                 shared::remote_text(r->local), muted, fg);
  y += line + s.px(kGap);
  draw_card_line(painter, option, QRect(inner.left(), y, inner.width(), line), i18n::localize("netstat.card.peer"),
                 shared::remote_text(r->peer), muted, fg);
  y += line + s.px(kGap) + s.px(kProcessMargin);

  // Process row under a rule: label, the process (cut), the user at the right.
  painter->setPen(QPen(s.color("border"), 1));
  painter->drawLine(QPointF(inner.left(), y + 0.5), QPointF(inner.right(), y + 0.5));
  y += s.px(kProcessPad);
  painter->setFont(sized(option, 0.75));
  const QRect row(inner.left(), y, inner.width(), line);
  const QString label = i18n::localize("netstat.card.process");
  const int label_width = painter->fontMetrics().horizontalAdvance(label);
  painter->setPen(muted);
  painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
  int right = row.right();
  if (r->user) {
    const QString user = shared::remote_text(*r->user);
    const int user_width = painter->fontMetrics().horizontalAdvance(user);
    painter->drawText(row, Qt::AlignRight | Qt::AlignVCenter, user);
    right -= user_width + s.px(0.5);
  }
  const auto process = process_label(*r);
  const QRect value(row.left() + label_width + s.px(0.5), y, std::max(0, right - row.left() - label_width - s.px(0.5)),
                    line);
  painter->setPen(process ? fg : muted);
  painter->drawText(value, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(process.value_or(kDash), Qt::ElideRight, value.width()));
  painter->restore();
}

}  // namespace korvane::netstat
