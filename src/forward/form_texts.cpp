/*
 * Builds the forward dialog's texts from what is typed so far, so incomplete input has to give a
 * usable text too. The endpoint function trims and joins address and port, and its result can be
 * passed to the explanation as the bind or target text. The wording comes from translation keys
 * chosen by the forward's kind, and nothing is kept between calls.
 */
#include "forward/form_texts.h"

#include "base/unicode.h"
#include "forward/errors.h"
#include "hosts/model/address.h"

namespace korvane::forward {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The ellipsis is a constant, so the view returned for an empty part stays valid.
std::string_view or_ellipsis(std::string_view text) {
  return text.empty() ? kEllipsis : text;
}

}  // namespace

std::string input_endpoint_text(std::string_view address, std::string_view port) {
  const std::string_view host = or_ellipsis(base::trim_unicode_white(address));
  const std::string_view number = or_ellipsis(base::trim_unicode_white(port));
  std::string out;
  // A colon inside the host marks IPv6: "::1" becomes "[::1]:8080", while "[::1]" keeps its own
  // brackets.
  const bool bracket = host.find(':') != std::string_view::npos && !host.starts_with('[');
  if (bracket) out += '[';
  out += host;
  if (bracket) out += ']';
  out += ':';
  out += number;
  return out;
}

std::string explanation_text(hosts::ForwardKind kind, std::string_view bind, std::string_view target) {
  const i18n::Args both = {{"bind", bind}, {"target", target}};
  switch (kind) {
    case hosts::ForwardKind::Local: return forward_text("forward.explain.local", both);
    case hosts::ForwardKind::Remote: return forward_text("forward.explain.remote", both);
    case hosts::ForwardKind::Dynamic: return forward_text("forward.explain.dynamic", {{"bind", bind}});
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new kind is not handled.
  return {};
}

std::string typical_use_text(hosts::ForwardKind kind) {
  switch (kind) {
    case hosts::ForwardKind::Local: return forward_text("forward.typical_use.local");
    case hosts::ForwardKind::Remote: return forward_text("forward.typical_use.remote");
    case hosts::ForwardKind::Dynamic: return forward_text("forward.typical_use.dynamic");
  }
  return {};
}

std::vector<std::string> forward_notes(hosts::ForwardKind kind, std::string_view bind_host,
                                       std::optional<std::uint16_t> bind_port, bool running) {
  const bool remote = kind == hosts::ForwardKind::Remote;
  std::vector<std::string> notes;
  const std::string_view host = base::trim_unicode_white(bind_host);
  // A blank address is input not yet made, so it gets no note.
  if (!host.empty() && !hosts::is_loopback_host(host))
    notes.push_back(forward_text(remote ? "forward.dialog.gateway_ports_note" : "forward.dialog.not_loopback_note"));
  // 1023 gets the note and 1024 does not; an absent port is skipped.
  if (bind_port && *bind_port < 1024)
    notes.push_back(forward_text(remote ? "forward.dialog.privileged_port_remote" : "forward.dialog.privileged_port"));
  if (running) notes.push_back(forward_text("forward.dialog.restart_note"));
  return notes;
}

}  // namespace korvane::forward
