// libFuzzer target for the shell-report scanner of the output path: any bytes as program
// output, fed whole and again in small pieces. Both must find the same reports, and each
// report must keep the rules: an absolute UTF-8 folder without control characters, and
// notifications of UTF-8 text that is not blank.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "terminal/shell_osc.h"
#include "testsupport/fuzz_check.h"
#include "vt/raw_parser.h"

namespace {

using namespace korvane;
using namespace korvane::terminal;

struct Found {
  std::vector<ShellNotification> notes;
  std::optional<DirectoryReport> last_dir;
};

// The scanner as the output path wires it beside the terminal's own parser.
struct Scanner {
  std::vector<ShellNotification> notifications;
  std::optional<DirectoryReport> directory;
  vt::RawParser parser{
      [](const vt::Params&, std::span<const std::uint8_t>, bool, std::uint8_t f) { return f == 'l'; },
      [this](std::string_view data, bool) { handle_shell_osc(osc_parameters(data), notifications, directory); }};
};

template <class Piece>
Found scan(const std::uint8_t* data, std::size_t size, Piece piece) {
  Scanner scanner;
  Found found;
  for (std::size_t at = 0, k = 0; at < size; ++k) {
    const std::size_t end = std::min(size, at + piece(k));
    while (at < end) {
      const std::size_t used = scanner.parser.advance(data + at, end - at);
      FUZZ_CHECK(used > 0);
      at += used;
    }
    for (auto& n : scanner.notifications) found.notes.push_back(std::move(n));
    scanner.notifications.clear();
    if (scanner.directory) found.last_dir = std::move(scanner.directory);
    scanner.directory.reset();
  }
  return found;
}

void check_reports(const Found& f) {
  for (const auto& n : f.notes) {
    FUZZ_CHECK(!base::is_blank(n.body) && base::is_valid_utf8(n.body));
    FUZZ_CHECK(!n.title || base::is_valid_utf8(*n.title));
  }
  if (const auto& d = f.last_dir) {
    FUZZ_CHECK(!d->path.empty() && d->path.front() == '/' && base::is_valid_utf8(d->path));
    for (std::size_t i = 0; i < d->path.size();) {
      const char32_t c = base::next_char_lossy(d->path, i);
      FUZZ_CHECK(c >= 0x20 && !(c >= 0x7f && c <= 0x9f));
    }
    FUZZ_CHECK(!d->host || (!d->host->empty() && base::is_valid_utf8(*d->host)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Found whole = scan(data, size, [&](std::size_t) { return size; });
  const Found split = scan(data, size, [&](std::size_t k) { return 1 + data[k % size] % 7; });
  check_reports(whole);
  FUZZ_CHECK(whole.notes == split.notes);
  FUZZ_CHECK(whole.last_dir == split.last_dir);
  // The same bytes as one OSC string's content, as the scanner would hand it over.
  std::vector<ShellNotification> notes;
  std::optional<DirectoryReport> dir;
  handle_shell_osc(osc_parameters({reinterpret_cast<const char*>(data), size}), notes, dir);
  check_reports({notes, dir});
  FUZZ_CHECK(notes.size() <= 1);
  return 0;
}
