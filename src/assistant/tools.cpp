/*
 * Turns a model's tool call into a checked CallInput, and a call's outcome into the text and
 * status that go back. Input errors are returned as sentences that name the faulty member. On the
 * way out, captured command bytes are first cleaned to what a terminal would show, then secrets
 * are redacted and the text is fenced; terminal and file texts are redacted, cut in the middle and
 * fenced. Redaction comes before the cut, and fencing comes last, so that neither the cut nor the
 * marker can break the fence.
 */
#include "assistant/tools.h"

#include <re2/re2.h>

#include <algorithm>

#include "assistant/json_depth.h"
#include "assistant/redact.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

// Together 16384 bytes, most of them for the end, where a terminal's latest output stands.
constexpr std::size_t kTerminalHead = 2048, kTerminalTail = 14336;
// Together 65536 bytes, here with the larger share for the beginning.
constexpr std::size_t kFileHead = 49152, kFileTail = 16384;
constexpr std::size_t kSniffed = 4096;
// How a failed call's result begins, before the failure in English.
constexpr std::string_view kCallFailed = "This call failed: ";

std::string binary_text(std::size_t size) {
  return "[binary output, " + std::to_string(size) + " bytes]";
}

std::string marker(std::uint64_t not_shown) {
  return "[… " + std::to_string(not_shown) + " bytes not shown …]\n";
}

bool looks_binary(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), kSniffed);
  const std::string_view sniffed = bytes.substr(0, n);
  if (sniffed.find('\0') != std::string_view::npos) return true;
  const auto controls = std::count_if(sniffed.begin(), sniffed.end(), [](char ch) {
    // Through unsigned char, because a plain char may be signed and bytes from 128 up would then
    // be negative.
    const auto c = static_cast<unsigned char>(ch);
    // Backspace, tab, line feed, carriage return and escape are ordinary in terminal output and do
    // not count.
    return c >= 1 && c <= 31 && c != 8 && c != 9 && c != 10 && c != 13 && c != 27;
  });
  // More than a tenth of the sniffed bytes must be controls: of 40 bytes, 4 still pass as text and
  // 5 make it binary. Below 33 bytes only a NUL decides, since a few controls would weigh too
  // much.
  return bytes.size() >= 33 && std::size_t(controls) * 10 > n;
}

const RE2& escape_sequences() {
  // The alternatives are, in order, CSI sequences, OSC strings ended by BEL or ESC \, the other
  // string sequences ended by ESC \, and two-character escapes. The longer forms must come first:
  // the last alternative also fits the opening of an OSC string and would leave its body behind as
  // text.
  static const RE2 pattern(
      R"(\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[PX^_][^\x1b]*\x1b\\|\x1b[@-Z\\-_])");
  return pattern;
}

// What a terminal would show of one line: the last state of a line that rewrote itself,
// without control characters but tabs.
std::string shown_line(std::string_view line) {
  // The carriage return of a CRLF ending goes first; otherwise the search below would find it and
  // leave the line empty. So "10%\r50%\r" becomes "50%".
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (const auto cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = i;
    const char32_t c = base::next_char_lossy(line, i);
    // Drops the C0 controls but tab, then DEL and the C1 range. A backspace is removed too,
    // without taking back the character before it.
    if ((c < 32 && c != '\t') || (c >= 127 && c <= 159)) continue;
    out.append(line.substr(start, i - start));
  }
  return out;
}

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

// A required text member: its error names it as the model wrote it.
std::expected<std::string, std::string> required_text(const Json& input, const char* name) {
  const auto it = input.find(name);
  if (it == input.end() || it->is_null()) return std::unexpected(std::string("`") + name + "` is required");
  if (!it->is_string()) return std::unexpected(std::string("`") + name + "` must be a string");
  std::string value = it->get<std::string>();
  // A blank value counts as missing, but a value with other characters is returned untrimmed.
  if (base::is_blank(value)) return std::unexpected(std::string("`") + name + "` is required");
  return value;
}

// Absent and null give the fallback. Whole numbers are brought into 1 to `most` rather than
// refused, so with a maximum of 600 a 0 becomes 1 and 9000 becomes 600; negative numbers,
// fractions and other types are errors.
std::expected<std::uint64_t, std::string> bounded_count(const Json& input, const char* name, std::uint64_t fallback,
                                                        std::uint64_t most) {
  const auto it = input.find(name);
  if (it == input.end()) return fallback;
  const Json& field = *it;
  if (field.is_null()) return fallback;
  std::optional<std::uint64_t> value;
  if (field.is_number_unsigned()) value = field.get<std::uint64_t>();
  // A non-negative number may also be stored as signed, for example in a Json built from an int,
  // and is_number_integer holds for both forms.
  if (field.is_number_integer() && !field.is_number_unsigned() && field.get<std::int64_t>() >= 0)
    value = std::uint64_t(field.get<std::int64_t>());
  if (!value) return std::unexpected(std::string("`") + name + "` must be a positive whole number");
  return std::clamp<std::uint64_t>(*value, 1, most);
}

std::expected<CallInput, std::string> run_command_input(const Json& input) {
  auto command = required_text(input, "command");
  if (!command) return std::unexpected(command.error());
  auto timeout = bounded_count(input, "timeout_seconds", 60, 600);
  if (!timeout) return std::unexpected(timeout.error());
  call::RunCommand run{*command, std::nullopt, *timeout, false};
  // Without a `cwd`, or with null, the field stays none, which differs from an empty string given
  // by the model.
  if (const auto cwd = input.find("cwd"); cwd != input.end() && !cwd->is_null()) {
    if (!cwd->is_string()) return std::unexpected(std::string("`cwd` must be a string"));
    run.cwd = cwd->get<std::string>();
  }
  return run;
}

std::string ran_where(const CommandReport& r) {
  if (!r.in_terminal) return "ran: in the background, on a channel of its own\n";
  if (!r.identity) return "ran: in the user's terminal\n";
  return "ran: in the user's terminal, as " + r.identity->user + "@" + r.identity->host + " in " + r.identity->folder +
         "\n";
}

std::string how_it_ended(const CommandEnding& e) {
  if (const auto* x = std::get_if<ending::Exited>(&e))
    return x->code ? "exit code: " + std::to_string(*x->code) + "\n" : "exit code: not reported\n";
  if (const auto* s = std::get_if<ending::Signal>(&e)) return "ended by signal " + s->name + "\n";
  if (std::holds_alternative<ending::Stopped>(e)) return "stopped by the user before it ended\n";
  return "ran past its time limit and was stopped\n";
}

// Counts the bytes as captured, with those dropped between head and tail, not the cleaned text
// that is shown.
std::uint64_t total_of(const OutputCapture& c) {
  return c.head.size() + c.tail.size() + c.dropped;
}

ToolResultText command_result(const CommandReport& r) {
  ToolResultText out;
  out.output = "command: " + r.command + "\n" + ran_where(r) + how_it_ended(r.ending);
  // Without a separate stderr capture there is one block, labelled "output".
  if (!r.stderr_capture) {
    out.output += "output:\n" + fence_tool_output(join_capture(r.stdout_capture));
  } else {
    out.output += "stdout:\n" + fence_tool_output(join_capture(r.stdout_capture)) + "\nstderr:\n" +
                  fence_tool_output(join_capture(*r.stderr_capture));
  }
  const auto* exited = std::get_if<ending::Exited>(&r.ending);
  // An exit without a reported code counts as Ok; a signal, a stop by the user and a timeout are
  // errors whatever was printed.
  out.status = exited && (!exited->code || *exited->code == 0) ? CallStatus::Ok : CallStatus::Error;
  if (exited) out.exit = exited->code;
  out.total_bytes = total_of(r.stdout_capture) + (r.stderr_capture ? total_of(*r.stderr_capture) : 0);
  out.mode = r.in_terminal ? RunIn::Terminal : RunIn::Background;
  return out;
}

ToolResultText file_result(const outcome::FileText& f) {
  ToolResultText out;
  // Redacted before the cut, because a secret lying across the cut would no longer be there as a
  // whole to recognize.
  out.output = fence_tool_output(cut_middle(redact_secrets(f.text), kFileHead, kFileTail));
  // Compares what was read with the file's full size, so this note is separate from the marker
  // that cut_middle leaves.
  if (f.text.size() < f.size)
    out.output += "\nOnly the first " + std::to_string(f.text.size()) + " of the file's " + std::to_string(f.size) +
                  " bytes were read.";
  out.total_bytes = f.size;
  return out;
}

}  // namespace

std::expected<CallInput, std::string> parse_tool_call(std::string_view name, const Json& input, bool commands_offered,
                                                      bool files_offered) {
  // This text stands in place of arguments nested too deeply. It must be tested before the object
  // check, which would refuse it with a less useful message.
  if (input.is_string() && input.get_ref<const std::string&>() == kTooDeepArguments)
    return std::unexpected(std::string(kTooDeepArguments));
  if (!input.is_object()) return std::unexpected(std::string("the input must be a JSON object"));
  // A tool that is not offered falls through to the last return and gets the same answer as an
  // unknown name; read_terminal depends on neither flag.
  if (name == "read_file" && files_offered) {
    auto path = required_text(input, "path");
    if (!path) return std::unexpected(path.error());
    return call::ReadFile{*path};
  }
  if (name == "read_terminal") {
    auto lines = bounded_count(input, "lines", 200, 2000);
    if (!lines) return std::unexpected(lines.error());
    return call::ReadTerminal{*lines};
  }
  if (name == "run_command" && commands_offered) return run_command_input(input);
  return std::unexpected("there is no tool `" + std::string(name) + "` here");
}

std::string output_text(std::string_view bytes) {
  // Judged on the raw bytes, before decoding replaces the invalid ones.
  if (looks_binary(bytes)) return binary_text(bytes.size());
  std::string text = base::utf8_lossy(bytes);
  // Whole sequences must go before shown_line drops single controls: it would take only the escape
  // character from "\x1b[31m" and leave "[31m" in the text.
  RE2::GlobalReplace(&text, escape_sequences(), "");
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    // The last piece gets no line feed, so the text ends with one only if the input did.
    const auto lf = rest.find('\n');
    out += shown_line(rest.substr(0, lf));
    if (lf == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(lf + 1);
  }
  return out;
}

// When bytes were dropped, the lines broken at the gap go too and are added to the count. With
// head "a\nbc", 100 bytes dropped and tail "de\nf\n", the result is "a\n", a marker for 100 + 2 +
// 3 = 105 bytes, then "f\n".
std::string join_capture(const OutputCapture& capture) {
  std::string head = output_text(capture.head);
  // Nothing is missing here, so an unfinished last line is kept.
  if (capture.tail.empty() && capture.dropped == 0) return redact_secrets(head);
  std::string tail = output_text(capture.tail);
  std::uint64_t not_shown = capture.dropped;
  if (const auto lf = head.rfind('\n'); lf != std::string::npos) {
    not_shown += head.size() - (lf + 1);
    head.resize(lf + 1);
  }
  if (capture.dropped != 0) {
    if (const auto lf = tail.find('\n'); lf != std::string::npos) {
      not_shown += lf + 1;
      tail.erase(0, lf + 1);
    }
  }
  return redact_secrets(not_shown != 0 ? head + marker(not_shown) + tail : head + tail);
}

std::string cut_middle(std::string_view text, std::size_t head, std::size_t tail) {
  // Past this test the text is longer than head and tail together, so the subtraction for
  // tail_start cannot wrap and the two parts do not overlap.
  if (text.size() <= head + tail) return std::string(text);
  // UTF-8 continuation bytes have the form 10xxxxxx; both cuts move off them so that no character
  // is split.
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  std::size_t head_end = head;
  while (head_end > 0 && continuation(head_end)) --head_end;
  // Both cuts then move to line borders where there are any. With head 6 and tail 7,
  // "one\ntwo\nthree\nfour\n" keeps "one\n" and "four\n" around a marker for 10 bytes.
  if (const auto lf = text.substr(0, head_end).rfind('\n'); lf != std::string_view::npos) head_end = lf + 1;
  std::size_t tail_start = text.size() - tail;
  while (tail_start < text.size() && continuation(tail_start)) ++tail_start;
  if (const auto lf = text.find('\n', tail_start); lf != std::string_view::npos) tail_start = lf + 1;
  const std::uint64_t not_shown = tail_start > head_end ? tail_start - head_end : 0;
  return std::string(text.substr(0, head_end)) + marker(not_shown) +
         std::string(text.substr(std::max(head_end, tail_start)));
}

std::string fence_tool_output(std::string_view text) {
  std::string body(text);
  static constexpr std::string_view kClose = "</tool_output>", kEscaped = "<\\/tool_output>";
  // A closing tag inside the output would end the fence early, so each gets a backslash. The
  // search goes on behind the replacement, which does not contain the tag itself.
  for (std::size_t at = body.find(kClose); at != std::string::npos; at = body.find(kClose, at + kEscaped.size()))
    body.replace(at, kClose.size(), kEscaped);
  return "<tool_output>\n" + body + "\n</tool_output>";
}

ToolResultText format_tool_result(const CallOutcome& outcome) {
  if (const auto* t = std::get_if<outcome::TerminalText>(&outcome)) {
    ToolResultText out;
    out.output = (t->full_screen ? "A full-screen program has the terminal; this is its screen.\n" : "") +
                 fence_tool_output(cut_middle(redact_secrets(t->text), kTerminalHead, kTerminalTail));
    return out;
  }
  if (const auto* run = std::get_if<outcome::CommandRun>(&outcome)) return command_result(run->report);
  if (const auto* f = std::get_if<outcome::FileText>(&outcome)) return file_result(*f);
  if (const auto* inserted = std::get_if<outcome::Inserted>(&outcome)) {
    return {"`" + inserted->command +
            "` was put into the terminal for the user to run themselves; its output is not known. Read the terminal "
            "later to see what it printed."};
  }
  if (const auto* declined = std::get_if<outcome::Declined>(&outcome)) {
    // A reason of white space alone is told as no reason.
    const std::string reason = declined->reason ? trimmed(*declined->reason) : std::string();
    return {reason.empty() ? "The user declined this call." : "The user declined this call, saying: " + reason,
            CallStatus::Denied};
  }
  // Failed is what remains here. A new kind of outcome needs its branch above, because std::get
  // throws when the variant holds something else.
  return {std::string(kCallFailed) + std::get<outcome::Failed>(outcome).error, CallStatus::Error};
}

// Recognizes the failures written by format_tool_result through the prefix they share, so both
// must keep using the same constant. The result is a view into `output`.
std::optional<std::string_view> failed_call_error(std::string_view output) {
  if (!output.starts_with(kCallFailed)) return std::nullopt;
  return output.substr(kCallFailed.size());
}

std::string command_in_folder(std::string_view command, const std::optional<std::string>& folder) {
  if (!folder) return std::string(command);
  std::string quoted;
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : *folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  // The "--" keeps a folder that begins with a dash from being read as an option, and "&&" keeps
  // the command from running elsewhere when cd fails.
  return "cd -- '" + quoted + "' && " + std::string(command);
}

}  // namespace korvane::assistant
