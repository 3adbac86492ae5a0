// The pure rules of the kit: typed ports, durations, sizes, tones, marks and notes.
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "shared/command_line.h"
#include "shared/host_mark.h"
#include "shared/input.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"
#include "shared/row_tooltip.h"

namespace korvane::shared {
namespace {

// Fixes what counts as a port: surrounding blanks, one plus sign and leading zeros are accepted,
// and the value must lie from 1 to 65535. The eleven-digit case fits no 32-bit integer, so an
// overflow must be refused rather than wrap into range.
TEST(ParsePort, Cases) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  };
  // Empty braces in the second place mean no port.
  const Case cases[] = {
      {"22", 22},          {" 2222\t", 2222}, {"+80", 80}, {"65535", 65535}, {"000080", 80}, {"", {}},
      {"   ", {}},         {"+", {}},         {"-", {}},   {"-1", {}},       {"0", {}},      {"65536", {}},
      {"99999999999", {}}, {"8o", {}},        {"++1", {}}, {"1 2", {}},      {"0x10", {}},   {"22\n", 22},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << '"' << c.text << '"';
}

TEST(FormatDuration, ClockAndDays) {
  i18n::set_locale("en");
  EXPECT_EQ(format_duration(0), "00:00:00");
  // 3723 is 1 * 3600 + 2 * 60 + 3. The next two cases sit on either side of the day boundary,
  // where the day count first appears and the clock starts again from zero.
  EXPECT_EQ(format_duration(3723), "01:02:03");
  EXPECT_EQ(format_duration(86399), "23:59:59");
  EXPECT_EQ(format_duration(86400), "1 day 00:00:00");
  EXPECT_EQ(format_duration(2 * 86400 + 61), "2 days 00:01:01");
  i18n::set_locale("ja");
  // Japanese has no ".one" text: one day takes the counted form.
  EXPECT_EQ(format_duration(86400),
            i18n::localize("shared.duration.days.other", {{"count", "1"}, {"clock", "00:00:00"}}));
  // The locale is shared by the whole process, so it is put back for the tests that follow.
  i18n::set_locale("en");
}

TEST(FormatByteSize, Units) {
  EXPECT_EQ(format_byte_size(0), "0 B");
  EXPECT_EQ(format_byte_size(1023), "1023 B");
  EXPECT_EQ(format_byte_size(1024), "1.00 KB");
  EXPECT_EQ(format_byte_size(1536), "1.50 KB");
  EXPECT_EQ(format_byte_size(1610612736ull), "1.50 GB");
  EXPECT_EQ(format_byte_size(1ull << 50), "1.00 PB");
  // Past petabytes the number grows; the unit stops at PB.
  EXPECT_EQ(format_byte_size(1ull << 60), "1024.00 PB");
}

// The bounds belong to the higher tone: 70 is already a warning and 90 already danger, and a
// missing reading is muted.
TEST(Usage, TonesAndTexts) {
  EXPECT_EQ(usage_tone(std::nullopt), UsageTone::Muted);
  EXPECT_EQ(usage_tone(69.99f), UsageTone::Success);
  EXPECT_EQ(usage_tone(70.f), UsageTone::Warning);
  EXPECT_EQ(usage_tone(89.9f), UsageTone::Warning);
  EXPECT_EQ(usage_tone(90.f), UsageTone::Danger);
  EXPECT_EQ(usage_tone(140.f), UsageTone::Danger);
  // Halves round up, so 42.5 gives 43 where rounding to even would give 42. Negative readings stop
  // at 0, but values above 100 are shown as they are.
  EXPECT_EQ(ring_number(42.5f), "43");
  EXPECT_EQ(ring_number(42.4f), "42");
  EXPECT_EQ(ring_number(-3.f), "0");
  EXPECT_EQ(ring_number(120.f), "120");
  EXPECT_EQ(usage_percent_text(42.5f), "42.5%");
  EXPECT_EQ(usage_percent_text(std::nullopt), QString::fromUtf8("\u2014"));
}

// Samples are seconds, then nanoseconds. The warning range holds both its ends, 100 ms and 200 ms
// exactly; one nanosecond more is danger, which a comparison in whole milliseconds would miss.
TEST(Latency, Tones) {
  EXPECT_EQ(latency_tone({0, 99'999'999}), "success");
  EXPECT_EQ(latency_tone({0, 100'000'000}), "warning");
  EXPECT_EQ(latency_tone({0, 200'000'000}), "warning");
  EXPECT_EQ(latency_tone({0, 200'000'001}), "danger");
  EXPECT_EQ(latency_tone({1, 0}), "danger");
  EXPECT_EQ(latency_tone({0, 0xFFFFFFFFu}), "danger");
}

TEST(HostMark, ColourFromAddressHash) {
  EXPECT_EQ(fnv1a32(""), 2166136261u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
  EXPECT_EQ(host_mark_color_index(""), 3);
  // 0xbf9cf968 is 3214735720, which leaves 1 when divided by the 13 colours.
  EXPECT_EQ(host_mark_color_index("foobar"), int(0xbf9cf968u % 13));
}

// A detected system paints the mark in its family's colour with ink that reads on it; a
// family without one, telnet and an unknown system keep the address's colour and white.
TEST(HostMark, DetectedSystemsShowTheirBadgeColours) {
  HostMarkInfo info;
  info.name = "web";
  info.address = "10.0.0.5";
  // Taken before a system is set, as the colour the fallback cases below must return to.
  const QColor by_address = host_mark_fill(info);
  info.os = hosts::OsKind::Ubuntu;
  EXPECT_EQ(host_mark_fill(info), QColor(0xE9, 0x54, 0x20));
  EXPECT_EQ(host_mark_ink(info), QColor(Qt::white));
  info.os = hosts::OsKind::Openbsd;
  EXPECT_EQ(host_mark_fill(info), QColor(0xF2, 0xCA, 0x30));
  EXPECT_EQ(host_mark_ink(info), QColor(Qt::black));
  // This system has an icon but no badge colour, so the address decides again.
  info.os = hosts::OsKind::Macos;
  EXPECT_EQ(host_mark_fill(info), by_address);
  info.os = hosts::OsKind::Debian;
  info.protocol = HostProtocol::Telnet;
  EXPECT_EQ(host_mark_fill(info), by_address);
  EXPECT_EQ(host_mark_ink(info), QColor(Qt::white));
}

TEST(LongTextTooltip, CountsCharactersNotBytes) {
  EXPECT_FALSE(long_text_tooltip(QString(32, u'a')));
  EXPECT_TRUE(long_text_tooltip(QString(33, u'a')));
  // 32 characters of three bytes each stay short.
  EXPECT_FALSE(long_text_tooltip(QString(32, QChar(0x65E5))));
  // One character outside the basic plane is one character, not two.
  QString wide;
  // Each of these takes two UTF-16 units, so the string's size() is 64 for 32 characters.
  for (int i = 0; i < 32; ++i) wide += QString::fromUcs4(U"\U0001F600", 1);
  EXPECT_FALSE(long_text_tooltip(wide));
  // A line break earns a tooltip even for a short text.
  EXPECT_EQ(long_text_tooltip(QStringLiteral("a\nb")), QStringLiteral("a\nb"));
}

TEST(RowNote, LineBreaksShowAsMarks) {
  // The pair \r\n must give one mark, not two, and a lone \r counts as a break as well.
  const auto line = row_note_line("credential-tooltip", {QStringLiteral("a\nb\r\nc"), QStringLiteral("x\ry"), false});
  EXPECT_EQ(line.element_id, "credential-tooltip-note");
  EXPECT_EQ(line.note.primary, QString::fromUtf8("a \u21B5 b \u21B5 c"));
  EXPECT_EQ(line.note.secondary, QString::fromUtf8("x \u21B5 y"));
}

TEST(PlainText, TooltipsAndMnemonicsKeepUserText) {
  const QString tip = plain_tooltip(QStringLiteral("<img src=x onerror=1>&amp;"));
  EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
  EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << tip.toStdString();
  // An entity typed by the user is escaped once more, so the tooltip shows the typed characters
  // instead of decoding them.
  EXPECT_TRUE(tip.contains(QStringLiteral("&amp;amp;"))) << tip.toStdString();
  EXPECT_EQ(plain_tooltip({}), QString());
  // Every ampersand is doubled, even one already next to another, so a pair becomes four.
  EXPECT_EQ(escape_mnemonic(QStringLiteral("R&D && co")), QStringLiteral("R&&D &&&& co"));
}

}  // namespace
}  // namespace korvane::shared
