/*
 * Draws the small square mark of a host and the coloured latency figure. HostMark keeps one
 * HostMarkInfo: set_info() derives the accessible name and tooltip from it and asks for a repaint,
 * and paintEvent() picks colours and an icon or letter from the same data. Fill and ink both go
 * through badge_family(), so they switch between badge and address colours together. LatencyLabel
 * takes its tone from latency_tone() and reserves a steady width in its size hint.
 */
#include "shared/host_mark.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSize>
#include <algorithm>
#include <array>

#include "hosts/model/os_badge.h"
#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// The marks' own palette: mid tones that carry white text on light and dark themes alike.
constexpr std::array<QRgb, 13> kMarkColors = {
    0xff2563eb, 0xff7c3aed, 0xffdb2777, 0xff0891b2, 0xff059669, 0xffd97706, 0xffdc2626,
    0xff4f46e5, 0xff0d9488, 0xffc026d3, 0xff65a30d, 0xffea580c, 0xff475569,
};

// System names are names, the same in every language.
const char* os_name(hosts::OsKind os) {
  using O = hosts::OsKind;
  // Without a default label the compiler can warn when a new system has no name here; the return
  // after the switch covers values outside the enumeration.
  switch (os) {
    case O::Ubuntu: return "Ubuntu";
    case O::Debian: return "Debian";
    case O::Fedora: return "Fedora";
    case O::Rhel: return "Red Hat Enterprise Linux";
    case O::Centos: return "CentOS";
    case O::Rocky: return "Rocky Linux";
    case O::Almalinux: return "AlmaLinux";
    case O::Arch: return "Arch Linux";
    case O::Alpine: return "Alpine Linux";
    case O::Suse: return "openSUSE";
    case O::Gentoo: return "Gentoo";
    case O::Kali: return "Kali Linux";
    case O::Manjaro: return "Manjaro";
    case O::Raspbian: return "Raspberry Pi OS";
    case O::Linux: return "Linux";
    case O::Macos: return "macOS";
    case O::Windows: return "Windows";
    case O::Freebsd: return "FreeBSD";
    case O::Openbsd: return "OpenBSD";
    case O::Netbsd: return "NetBSD";
  }
  return "Linux";
}

const char* os_icon(hosts::OsKind os) {
  switch (os) {
    case hosts::OsKind::Macos: return "icons/laptop.svg";
    case hosts::OsKind::Windows: return "icons/monitor.svg";
    default: return "icons/server.svg";
  }
}

}  // namespace

std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  // The bytes must be read as unsigned: a signed char of 0x80 or more would be sign-extended and
  // flip the hash's upper bits. The multiplication is meant to wrap at 32 bits.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

int host_mark_color_index(std::string_view address) {
  // Agrees with the hash: no bytes leave the start value 2166136261, which gives 3 modulo 13.
  // Changing the number of colours breaks that match and moves most addresses to another colour.
  if (address.empty()) return 3;
  return int(fnv1a32(address) % kMarkColors.size());
}

// A detected system shows on its family's badge colour; otherwise the address picks one of
// the marks' own.
std::optional<hosts::OsKind> badge_family(const HostMarkInfo& info) {
  // A system counts only over SSH and only with a badge colour, which lets host_mark_fill()
  // dereference that colour unchecked.
  if (info.protocol != HostProtocol::Ssh || !info.os || !hosts::os_badge_colour(*info.os)) return std::nullopt;
  return info.os;
}

QColor host_mark_fill(const HostMarkInfo& info) {
  if (const auto os = badge_family(info)) return QColor::fromRgb(*hosts::os_badge_colour(*os));
  const QByteArray address = info.address.toUtf8();
  // The temporary string lives until the end of this statement, long enough for the view passed to
  // the hash.
  return QColor::fromRgba(kMarkColors[host_mark_color_index(address.toStdString())]);
}

QColor host_mark_ink(const HostMarkInfo& info) {
  // Relies on the badge table giving a text colour to every family that has a badge colour, as
  // only the latter was checked.
  if (const auto os = badge_family(info)) return QColor::fromRgb(*hosts::os_badge_text_colour(*os));
  return Qt::white;
}

HostMark::HostMark(std::string_view element_id, HostMarkInfo info, QWidget* parent) : QWidget(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  set_info(std::move(info));
}

void HostMark::set_info(HostMarkInfo info) {
  info_ = std::move(info);
  const QString mark = mark_text();
  QString tip = mark;
  if (!info_.state_text.isEmpty()) {
    // The two byte arrays must outlive the call below, which gets views into them.
    const QByteArray m = mark.toUtf8();
    const QByteArray s = info_.state_text.toUtf8();
    tip = i18n::localize("shared.host_mark.with_state", {{"mark", std::string_view(m.data(), m.size())},
                                                         {"state", std::string_view(s.data(), s.size())}});
  }
  setAccessibleName(tip);
  // The accessible name is set in either case; an empty tip clears a tooltip left by earlier info.
  set_plain_tooltip(this, info_.tooltip ? tip : QString());
  update();
}

QString HostMark::mark_text() const {
  switch (info_.protocol) {
    case HostProtocol::Telnet: return i18n::localize("shared.host_mark.telnet");
    case HostProtocol::Serial: return i18n::localize("shared.host_mark.serial");
    case HostProtocol::Ssh: break;
  }
  // Reached for SSH alone, so a system detected on a telnet or serial host never names the mark.
  return info_.os ? QString::fromLatin1(os_name(*info_.os)) : i18n::localize("shared.host_mark.unknown_os");
}

QSize HostMark::sizeHint() const {
  const int side = kit_style().px(1.25);
  return {side, side};
}

void HostMark::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  // The largest centred square, so the mark stays square when a layout stretches the widget.
  const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
  // A mark without a status counts as live and keeps its colours; one with a status is muted
  // unless connected.
  const bool live = !info_.status || *info_.status == TabStatus::Connected;
  const QColor fill = live ? host_mark_fill(info_) : style.color("muted.background");
  const QColor ink = live ? host_mark_ink(info_) : style.color("muted.foreground");
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(box), style.radius * 0.66, style.radius * 0.66);
  // The protocol goes before the system. Only an SSH host with no detected system has no icon and
  // falls through to the letter.
  const char* icon = info_.protocol == HostProtocol::Telnet   ? "icons/terminal.svg"
                     : info_.protocol == HostProtocol::Serial ? "icons/plug.svg"
                     : info_.os                               ? os_icon(*info_.os)
                                                              : nullptr;
  if (icon) {
    // A fifth on each side: a mark of 20 pixels leaves 12 for the icon.
    const int pad = side / 5;
    paint_icon(painter, box.adjusted(pad, pad, -pad, -pad), icon, ink);
    return;
  }
  QFont f = font();
  // A mark of 20 pixels gets an 11 pixel letter; at 14 the result would be 7, so the floor of 8
  // applies.
  f.setPixelSize(std::max(8, side * 11 / 20));
  f.setWeight(QFont::DemiBold);
  painter.setFont(f);
  painter.setPen(ink);
  // An empty name, or one of blanks alone, shows a question mark.
  const QString letter = info_.name.trimmed().left(1).toUpper();
  painter.drawText(box, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
}

std::string_view latency_tone(const LatencySample& sample) {
  // Must come first: the nanoseconds hold only the part below a second, so 1 s and 0 ns would
  // otherwise pass as success.
  if (sample.timed_out() || sample.seconds > 0) return "danger";
  const std::uint32_t ms = sample.nanos / 1'000'000;
  // Compared in nanoseconds because 200,000,001 still divides down to 200 ms; exactly 200 ms stays
  // a warning.
  if (sample.nanos > 200'000'000u) return "danger";
  if (ms >= 100) return "warning";
  return "success";
}

LatencyLabel::LatencyLabel(std::string_view element_id, QWidget* parent) : QLabel(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setTextFormat(Qt::PlainText);
  set_text_size(this, "xsmall");
  set_mono(this);
}

void LatencyLabel::set_sample(const LatencySample& sample, const QString& text) {
  setText(text);
  set_tone(this, latency_tone(sample));
  // As wide as a three-digit figure whatever the figure is now: a tab's title, whose width
  // sets how narrow its group may get, keeps its width as the samples come in, so the groups
  // beside it (and their terminals' sizes) do not move with every sample.
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const QMargins m = contentsMargins();
  // Measured again with each sample, so the reserve follows the font in use. The margins are added
  // because the label's own hint includes them.
  reserve_ = QFontMetrics(font()).horizontalAdvance(QStringLiteral("000 ms")) + m.left() + m.right();
  updateGeometry();
}

// The reserve is a wish, not a floor: a row short of room may take it back for what it would
// cut otherwise, down to the figure shown.
QSize LatencyLabel::sizeHint() const {
  QSize size = QLabel::sizeHint();
  // A figure wider than the reserve, such as one of four digits, still gets its full width.
  size.setWidth(std::max(size.width(), reserve_));
  return size;
}

}  // namespace korvane::shared
