/*
 * Turns paths and counts into the texts of the confirmation, and judges the destination as text.
 * path_display_name makes the rows that common_folder and transfer_summary then read. Nothing is
 * kept between calls and the disk is never consulted, so a path need not exist. The wording is
 * looked up in the language current at the call.
 */
#include "explorer/transfer_form.h"

#include <algorithm>
#include <filesystem>

#include "explorer/transfer_texts.h"
#include "i18n/lookup.h"

namespace korvane::explorer {

namespace {

// The locale goes into the choice of key, since a count of 1 and a count of 3 can need different
// texts.
std::string counted(std::string_view base, std::size_t count) {
  const auto locale = i18n::locale_name(i18n::current_locale_value());
  return transfer_text(i18n::plural_key_in(locale, base, count), {{"count", std::to_string(count)}});
}

}  // namespace

TransferSource path_display_name(std::string path, bool remote, bool is_folder) {
  TransferSource s;
  s.is_folder = is_folder;
  if (remote) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      s.name = path;
    } else {
      // "/etc" has its slash at 0, where substr would give an empty folder; "/a/x" gives "/a" and
      // "x".
      s.folder = slash == 0 ? "/" : path.substr(0, slash);
      s.name = path.substr(slash + 1);
    }
  } else {
    const std::filesystem::path p(path);
    if (p.has_relative_path()) {
      s.folder = p.parent_path().string();
      s.name = p.filename().string();
    }
    // Catches "/", which has no relative part, and "/home/me/", whose last component is empty.
    if (s.name.empty()) s.name = path;
  }
  s.path = std::move(path);
  return s;
}

std::optional<std::string> common_folder(const std::vector<TransferSource>& sources) {
  if (sources.empty()) return std::nullopt;
  const std::string& first = sources.front().folder;
  for (const auto& s : sources)
    if (s.folder != first) return std::nullopt;
  return first;
}

std::string transfer_summary(TransferKind kind, const std::vector<TransferSource>& sources, std::string_view endpoint) {
  const std::size_t n = sources.size();
  // At most n, so n - d below can't wrap. An empty list gives 0 and is worded as files.
  const std::size_t d =
      std::size_t(std::count_if(sources.begin(), sources.end(), [](const auto& s) { return s.is_folder; }));
  std::string items;
  if (d == 0)
    items = counted("explorer.transfer.files", n);
  else if (d == n)
    items = counted("explorer.transfer.folders", n);
  else
    items = transfer_text("explorer.transfer.items.other", {{"count", std::to_string(n)},
                                                            {"folders", counted("explorer.transfer.folders", d)},
                                                            {"files", counted("explorer.transfer.files", n - d)}});
  const bool up = kind == TransferKind::Upload;
  return transfer_text(up ? "explorer.transfer.upload_summary" : "explorer.transfer.download_summary",
                       {{"items", items}, {"endpoint", std::string(endpoint)}});
}

std::optional<std::string> check_transfer_target(TransferKind kind, std::string_view text) {
  if (kind == TransferKind::Upload) {
    if (text.empty()) return transfer_text("explorer.transfer.target_missing");
    return std::nullopt;
  }
  // The empty test must come first: front() of an empty view is undefined.
  if (text.empty() || text.front() != '/') return transfer_text("explorer.transfer.local_target_relative");
  return std::nullopt;
}

}  // namespace korvane::explorer
