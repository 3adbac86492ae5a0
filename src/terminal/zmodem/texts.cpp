/*
 * Turns transfer events into the bytes shown in the terminal. event_line() is the entry point:
 * progress goes to progress_line(), which fits the file name around the figures, and the other
 * events get a translated text from event_text(). Every line starts by returning to column one and
 * erasing, so a progress line is overwritten in place by whatever follows it. Widths are counted
 * in terminal columns, not bytes.
 */
#include "terminal/zmodem/texts.h"

#include <cstdio>

#include "base/unicode.h"
#include "terminal/translate.h"
#include "vt/width.h"

namespace korvane::terminal::zmodem {
namespace {

// Erasing matters when the new line is shorter than the old one, whose tail would otherwise stay
// visible.
constexpr std::string_view kLineStart = "\r\x1b[K";

// Control characters, DEL and the range up to 0x9F count as zero columns, and a negative width
// from the table is raised to 0 so that it cannot shrink the sum.
std::size_t char_columns(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c < 0x7F) return 1;
  return std::size_t(std::max(0, vt::char_width(c)));
}

std::size_t text_columns(std::string_view s) {
  std::size_t w = 0;
  // next_char_lossy() moves i forward itself, which is why the loop has no step of its own.
  for (std::size_t i = 0; i < s.size();) w += char_columns(base::next_char_lossy(s, i));
  return w;
}

// One column is held back for the ellipsis: "report.txt" in 6 columns becomes "repor" plus the
// ellipsis. The cut falls between whole characters, so a two-column character that does not fit is
// dropped entirely. With room 0 a visible name still yields the ellipsis alone.
std::string fit_name(std::string_view name, std::size_t room) {
  if (text_columns(name) <= room) return std::string(name);
  std::string out;
  std::size_t w = 0;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t at = i;
    std::size_t cw = char_columns(base::next_char_lossy(name, i));
    if (w + cw + 1 > room) break;
    w += cw;
    out.append(name.substr(at, i - at));
  }
  return out + "\u2026";
}

std::string path_text(const std::filesystem::path& p) {
  return base::utf8_lossy(p.string());
}

std::string failure_text(const Failure& f) {
  switch (f.kind) {
    case Failure::NoAnswer: return tr("terminal.zmodem.no_answer");
    case Failure::PeerCancelled: return tr("terminal.zmodem.peer_cancelled");
    case Failure::Corrupt: return tr("terminal.zmodem.corrupt");
    case Failure::Garbled: return tr("terminal.zmodem.garbled");
    case Failure::ReadFailed: return tr("terminal.zmodem.read_failed", {{"path", f.path}, {"error", f.error}});
    case Failure::WriteFailed: return tr("terminal.zmodem.write_failed", {{"path", f.path}, {"error", f.error}});
    case Failure::Disconnected: return tr("terminal.zmodem.disconnected");
    case Failure::Protocol: return tr("terminal.zmodem.protocol", {{"error", f.error}});
  }
  return {};
}

std::string event_text(const Event& e) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ev::Failed>) {
          return failure_text(v.failure);
        } else if constexpr (std::is_same_v<V, ev::Started>) {
          if (v.direction == Direction::Upload) return tr("terminal.zmodem.uploading");
          const std::string folder = v.folder ? path_text(*v.folder) : std::string();
          return tr("terminal.zmodem.downloading", {{"folder", folder}});
        } else if constexpr (std::is_same_v<V, ev::Done>) {
          const std::string size = format_size(v.size), rate = format_rate(v.rate);
          i18n::Args args{{"name", v.name}, {"size", size}, {"rate", rate}};
          return tr(v.direction == Direction::Upload ? "terminal.zmodem.uploaded" : "terminal.zmodem.downloaded", args);
        } else if constexpr (std::is_same_v<V, ev::Skipped>) {
          return tr("terminal.zmodem.skipped", {{"name", v.name}});
        } else if constexpr (std::is_same_v<V, ev::FileFailed>) {
          return tr("terminal.zmodem.file_failed", {{"name", v.name}, {"error", v.error}});
        } else if constexpr (std::is_same_v<V, ev::Cancelled>) {
          return tr("terminal.zmodem.cancelled");
        } else {
          // Progress ends up here with an empty text; event_line() handles it before calling this
          // function.
          return {};
        }
      },
      e);
}

}  // namespace

// 1536 gives "1.50 KB". The unit is chosen before rounding, so 1048575 prints as "1024.00 KB", and
// sizes beyond the last unit stay in PB with a larger number.
std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double v = double(bytes) / 1024.0;
  std::size_t unit = 0;
  while (v >= 1024.0 && unit + 1 < std::size(kUnits)) {
    v /= 1024.0;
    ++unit;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f %s", v, kUnits[unit]);
  return buf;
}

std::string format_rate(std::uint64_t r) {
  return format_size(r) + "/s";
}

std::string progress_line(const ev::Progress& p, std::uint64_t columns) {
  std::uint64_t percent = 100;
  if (p.total > 0) {
    std::uint64_t done = std::min(p.done, p.total);
    // Above UINT64_MAX / 100 the product would overflow, so the total is divided first. It cannot
    // divide by zero there, since total is at least as large as done. An empty file shows 100%.
    percent = done <= UINT64_MAX / 100 ? done * 100 / p.total : done / (p.total / 100);
  }
  std::string figures = "  " + std::to_string(percent) + "%  " + format_size(p.done) + " / " + format_size(p.total) +
                        "  " + format_rate(p.rate);
  // Signed, because the figures can be wider than the terminal and an unsigned difference would
  // wrap to a huge room. Figures of 31 columns on an 80-column terminal leave 48 for the name; the
  // spare column keeps the line off the right edge, where wrapping would make the next CR return
  // to the wrong row.
  std::int64_t room = std::int64_t(columns) - std::int64_t(text_columns(figures)) - 1;
  std::string line(kLineStart);
  line += fit_name(p.name, room > 0 ? std::size_t(room) : 0);
  line += figures;
  return line;
}

std::string event_line(const Event& e, std::uint64_t columns) {
  if (auto* p = std::get_if<ev::Progress>(&e)) return progress_line(*p, columns);
  // The line end keeps this text on screen; a later progress line starts on the row below.
  return std::string(kLineStart) + event_text(e) + "\r\n";
}

}  // namespace korvane::terminal::zmodem
