/*
 * Turns a kubectl command into one shell line for the SSH host, and turns the reply into text or
 * an error. The wrap functions build a script that ends by printing an exit marker with the
 * command's status, and transport_line then escapes the whole script. Decoding goes the other way:
 * a gzip and base64 layer comes off if its marker line is there, then the last exit marker parts
 * the output from the status. A reply with no exit marker counts as incomplete. Running a query
 * does not decode it, so the caller passes the received text to decode_query_output.
 */
#include "kubernetes/query.h"

#include <zlib.h>

#include <algorithm>

#include "base/base64.h"
#include "base/unicode.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

// The extra folders come after the host's own PATH, so a program found there still wins.
constexpr std::string_view kPreamble = "export LC_ALL=C PATH=\"$PATH:/usr/local/bin:/opt/homebrew/bin\"; ";

// kubectl's own limit stays under the transport's ten seconds.
std::string with_timeout(std::string_view command) {
  // The first match anywhere in the text is replaced: "kubectl a && kubectl b" gets the timeout on
  // a alone.
  std::string out(command);
  if (const auto at = out.find("kubectl "); at != std::string::npos)
    out.replace(at, 8, "kubectl --request-timeout=8s ");
  return out;
}

std::string exit_trailer() {
  // $? is saved first because printf would overwrite it. The leading newline puts the marker on
  // its own line even when the output does not end in one.
  return std::string("code=$?; printf '\\n") + std::string(kExitMarker) + "%s\\n' \"$code\"";
}

std::string inner_block(std::string_view command) {
  return "{ " + std::string(command) + "; } 2>&1; " + exit_trailer();
}

std::expected<std::string, QueryError> incomplete() {
  return std::unexpected(query_error::Message{incomplete_text()});
}

// One gzip stream, stopping one byte past the cap so an oversized one is told apart.
std::expected<std::string, QueryError> gunzip(const std::string& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return incomplete();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[64 * 1024];
  int status = Z_OK;
  while (out.size() <= kMaxDecodedOutput) {
    // With the output exactly at the cap, room is 1, so out can reach the cap plus one byte and no
    // more.
    const std::size_t room = std::min(sizeof chunk, kMaxDecodedOutput + 1 - out.size());
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, room - stream.avail_out);
    // Z_BUF_ERROR: no progress was possible, so the input ended before the stream did.
    if (status != Z_OK) break;
  }
  inflateEnd(&stream);
  // Size is tested before status: an oversized stream leaves the loop without Z_STREAM_END and
  // would otherwise be reported as incomplete.
  if (out.size() > kMaxDecodedOutput) return std::unexpected(query_error::TooLarge{});
  if (status != Z_STREAM_END) return incomplete();
  return out;
}

// A listing is ASCII nearly throughout: the check starts at its first byte past ASCII,
// where a sequence may begin, instead of decoding every character before it.
bool valid_utf8(std::string_view text) {
  const auto ascii = std::ranges::find_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return base::is_valid_utf8(text.substr(static_cast<std::size_t>(ascii - text.begin())));
}

std::expected<std::string, QueryError> uncompressed(std::string_view raw) {
  if (!raw.starts_with(kGzipMarkerLine)) return std::string(raw);
  std::string bytes;
  // The host's base64 wraps its lines, so white space is skipped.
  if (!base::base64_decode(raw.substr(kGzipMarkerLine.size()), bytes,
                           base::Base64Rules{.ignore = " \t\n\f\r", .reject_stray_bits = true}))
    return incomplete();
  auto text = gunzip(bytes);
  if (text && !valid_utf8(*text)) return incomplete();
  return text;
}

}  // namespace

std::string incomplete_text() {
  return terminal::tr("k8s.incomplete");
}

std::string transport_line(std::string_view script) {
  static constexpr char kDigits[] = "01234567";
  std::string out = "sh -c 'printf \"%b\" \"";
  out.reserve(out.size() + script.size() * 5 + 8);
  for (const char c : script) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\0";
    // Three octal digits cover a byte: 'k' is 107, giving 1, 5 and 3, so it is sent as \0153.
    out += kDigits[b >> 6];
    out += kDigits[(b >> 3) & 7];
    out += kDigits[b & 7];
  }
  out += "\" | sh'";
  return out;
}

std::string wrap_kubectl_query(std::string_view command) {
  const std::string inner = inner_block(with_timeout(command));
  std::string script(kPreamble);
  script += "if command -v gzip >/dev/null 2>&1 && command -v base64 >/dev/null 2>&1; then printf '";
  script += kGzipMarkerLine;
  // The exit marker is printed inside the compressed stream, because the pipeline's own status
  // would be that of base64. The gzip marker goes out before the pipe and stays readable.
  script += "'; { " + inner + "; } | gzip -1 -c | base64; else " + inner + "; fi";
  return transport_line(script);
}

std::string wrap_kubectl_script(std::string_view script) {
  std::string out(kPreamble);
  // The newline before the closing brace ends the script's last command, so a script may end in a
  // here-document.
  out += "{\n" + with_timeout(script) + "\n} 2>&1; " + exit_trailer();
  return transport_line(out);
}

std::expected<std::string, QueryError> decode_query_output(std::string_view raw) {
  auto text = uncompressed(raw);
  if (!text) return text;
  const std::string needle = "\n" + std::string(kExitMarker);
  // The last marker counts, so output that itself contains one is kept whole.
  const auto at = text->rfind(needle);
  if (at == std::string::npos) return incomplete();
  const std::string_view code = base::trim_unicode_white(std::string_view(*text).substr(at + needle.size()));
  if (code == "0") {
    // Cutting at the needle drops the newline the trailer added and keeps the output's own.
    text->resize(at);
    return text;
  }
  std::string message(base::trim_unicode_white(std::string_view(*text).substr(0, at)));
  message += " (exit " + std::string(code) + ")";
  return std::unexpected(query_error::Message{std::move(message)});
}

std::string query_result_text(const QueryError& error) {
  if (const auto* message = std::get_if<query_error::Message>(&error)) return message->text;
  return terminal::tr("k8s.query_too_large");
}

void run_kubectl_query(const SendExec& send, const terminal::PostTask& post, std::string command,
                       std::function<void(QueryRun)> done) {
  // An empty SendExec and one that returns nothing both end as "not connected".
  auto receiver = send ? send(std::move(command)) : std::nullopt;
  if (!receiver) return done(std::unexpected(terminal::tr("tools.not_connected")));
  read_kubectl_reply(std::move(*receiver), post, std::move(done));
}

void read_kubectl_reply(terminal::ReplyReceiver<terminal::ExecReply> receiver, const terminal::PostTask& post,
                        std::function<void(QueryRun)> done) {
  terminal::read_exec_reply(std::move(receiver), post, [done = std::move(done)](terminal::ExecReplyOutcome reply) {
    if (auto* output = std::get_if<terminal::ExecOutput>(&reply))
      return done(RawOutput{base::utf8_lossy(output->bytes), output->cut});
    if (auto* error = std::get_if<terminal::exec_outcome::Error>(&reply)) return done(std::unexpected(error->text));
    done(std::unexpected(terminal::tr("tools.not_connected")));
  });
}

}  // namespace korvane::kubernetes
