// The forward dialog's texts that follow the typing: endpoints, notes, their joining,
// and the dot of the picture along its cycle.
#include "forward/form_texts.h"

#include <gtest/gtest.h>

#include "forward/errors.h"
#include "forward/flow.h"
#include "i18n/lookup.h"

namespace korvane::forward {
namespace {

using hosts::ForwardKind;

// The rows cover trimming on both sides, a port that is not a number and passes through as typed,
// and IPv6 addresses, which gain brackets only when they come without them.
TEST(ForwardFormTexts, EndpointsShowWhatIsTypedWithGapsAndBrackets) {
  struct Case {
    const char* address;
    const char* port;
    const char* text;
  } cases[] = {
      {"127.0.0.1", "8080", "127.0.0.1:8080"},
      {" ::1 ", "8080", "[::1]:8080"},
      {"[::1]", "8080", "[::1]:8080"},
      {"fe80::1", "22", "[fe80::1]:22"},
      {"db.internal", " abc ", "db.internal:abc"},
      {"", "", "\u2026:\u2026"},
      {"127.0.0.1", "", "127.0.0.1:\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_endpoint_text(c.address, c.port), c.text) << c.address;
  // The text expected below is English, so the locale is pinned for this thread; the rows above
  // hold no translated words.
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  EXPECT_EQ(explanation_text(ForwardKind::Local, input_endpoint_text("127.0.0.1", ""), input_endpoint_text("", "")),
            "Connecting to 127.0.0.1:\u2026 on this computer is the same as connecting to \u2026:\u2026 from the SSH "
            "server.");
}

TEST(ForwardFormTexts, NotesSayWhatTheAddressThePortAndARunningForwardMean) {
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  // The expected notes come from the same lookup as the real ones, so the test checks which notes
  // appear and in what order, not their wording.
  const std::string outside = forward_text("forward.dialog.not_loopback_note");
  const std::string gateway = forward_text("forward.dialog.gateway_ports_note");
  const std::string low = forward_text("forward.dialog.privileged_port");
  const std::string low_remote = forward_text("forward.dialog.privileged_port_remote");
  const std::string restart = forward_text("forward.dialog.restart_note");
  struct Case {
    ForwardKind kind;
    const char* host;
    std::optional<std::uint16_t> port;
    bool running;
    std::vector<std::string> notes;
  } cases[] = {
      {ForwardKind::Local, "127.0.0.1", std::nullopt, false, {}},
      {ForwardKind::Local, " LOCALHOST ", 1024, false, {}},
      {ForwardKind::Local, "127.8.9.10", 80, false, {low}},
      {ForwardKind::Dynamic, "[::1]", 1023, false, {low}},
      {ForwardKind::Local, "   ", 8080, false, {}},
      {ForwardKind::Local, "0.0.0.0", 8080, false, {outside}},
      {ForwardKind::Local, "::ffff:127.0.0.1", 8080, false, {outside}},
      {ForwardKind::Local, "127.0.0.01", 8080, false, {outside}},
      {ForwardKind::Dynamic, "db.internal", 8080, false, {outside}},
      {ForwardKind::Remote, "192.168.1.5", 22, false, {gateway, low_remote}},
      {ForwardKind::Local, "127.0.0.1", 8080, true, {restart}},
      {ForwardKind::Local, "0.0.0.0", 80, true, {outside, low, restart}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(forward_notes(c.kind, c.host, c.port, c.running), c.notes) << c.host << " " << c.port.value_or(0);
}

TEST(ForwardFlow, TheDotCrossesTheTunnelThenThePlainConnectionThenRests) {
  // 1440 / 3600 is 0.4; the exact comparison holds because the division is done in double and
  // rounded to float once.
  EXPECT_EQ(flow_phase(std::chrono::milliseconds(1440)), 0.4F);
  // 3600 + 900 ms leaves 900 ms of the second cycle, and 900 / 3600 is 0.25.
  EXPECT_EQ(flow_phase(kFlowCycle + std::chrono::milliseconds(900)), 0.25F) << "the cycle repeats";
  const auto start = flow_dots(0);
  EXPECT_TRUE(start.tunnel.visible);
  EXPECT_FALSE(start.plain.visible);
  EXPECT_FLOAT_EQ(start.tunnel.position, 0);
  EXPECT_FLOAT_EQ(start.tunnel.opacity, 0);
  // Phase 0.2 is halfway through the tunnel's share of 0.4: the curve is symmetric, so the
  // position is 0.5, and the fade, min(2, 2) clamped to 1, gives full opacity.
  const auto middle = flow_dots(0.2F);
  EXPECT_NEAR(middle.tunnel.position, 0.5F, 1e-4);
  EXPECT_NEAR(middle.tunnel.opacity, 0.85F, 1e-4);
  // The tunnel's share excludes its end, so exactly 0.4 already belongs to the plain connection,
  // whose dot starts marked visible but with opacity 0.
  const auto handover = flow_dots(0.4F);
  EXPECT_FALSE(handover.tunnel.visible);
  EXPECT_TRUE(handover.plain.visible);
  EXPECT_FLOAT_EQ(handover.plain.position, 0);
  EXPECT_FLOAT_EQ(handover.plain.opacity, 0);
  // The pause includes its first phase, 0.8.
  for (float t : {0.8F, 0.9F, 0.999F}) {
    EXPECT_FALSE(flow_dots(t).tunnel.visible) << t;
    EXPECT_FALSE(flow_dots(t).plain.visible) << t;
  }
  // A straight line would give 0.25 here.
  EXPECT_NEAR(ease_in_out(0.25F), 0.129F, 2e-3) << "the CSS curve, not a straight line";
}

}  // namespace
}  // namespace korvane::forward
