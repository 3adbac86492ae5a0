#pragma once

// The small mark of a host at the start of a tab or row, and the latency label beside it.

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hosts/model/records.h"
#include "shared/tabs.h"

namespace korvane::shared {

enum class HostProtocol { Ssh = 0, Telnet = 1, Serial = 2 };

// 32-bit FNV-1a over the bytes.
std::uint32_t fnv1a32(std::string_view bytes);
// The mark colour's index among the 13: the address's hash, the fourth for no address.
int host_mark_color_index(std::string_view address);

struct HostMarkInfo {
  QString name;
  QString address;
  HostProtocol protocol = HostProtocol::Ssh;
  std::optional<hosts::OsKind> os;
  // None for a mark without a connection (a row, the editor), which is always drawn in its
  // colours.
  std::optional<TabStatus> status;
  // The state's words for the tooltip ("%{mark} · %{state}"); empty: the mark alone.
  QString state_text;
  bool tooltip = true;
};

// The mark's colour and its ink while live: the detected family's badge colour with the
// ink that reads on it, else a colour of the address and white.
QColor host_mark_fill(const HostMarkInfo& info);
QColor host_mark_ink(const HostMarkInfo& info);

// An OS mark for a detected system, the telnet or serial mark, else the name's first letter,
// on the host's colour; dimmed while connecting or ended.
class HostMark : public QWidget {
 public:
  HostMark(std::string_view element_id, HostMarkInfo info, QWidget* parent = nullptr);
  void set_info(HostMarkInfo info);
  const HostMarkInfo& info() const { return info_; }
  // The tooltip's mark text: the system's name, "Telnet", "Serial port" or "System not detected".
  QString mark_text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  HostMarkInfo info_;
};

// One probe's round trip: whole seconds and nanoseconds; nanoseconds with all bits set
// mark a probe that timed out.
struct LatencySample {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool timed_out() const { return nanos == 0xFFFFFFFFu; }
};

// "success" below 100 ms, "warning" from 100 to 200 ms, "danger" above, for a second or
// more and for a time-out.
std::string_view latency_tone(const LatencySample& sample);

// Shows the text that the connection layer formats for the sample, in the sample's tone.
class LatencyLabel : public QLabel {
 public:
  explicit LatencyLabel(std::string_view element_id, QWidget* parent = nullptr);
  void set_sample(const LatencySample& sample, const QString& text);
  QSize sizeHint() const override;

 private:
  int reserve_ = 0;
};

}  // namespace korvane::shared
