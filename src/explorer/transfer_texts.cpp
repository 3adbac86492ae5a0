/*
 * Turns the state of queued transfers into translated strings, icon paths and colour names for
 * display. Strings come from transfer_text, which looks the key up in the current locale on each
 * call, so a switch of language shows the next time a caller asks. entry_cells follows the longest
 * path: it joins the source, status, percent and time helpers into one table row. The functions
 * keep no state between calls and read only the job, entry, snapshot or queue they are given.
 */
#include "explorer/transfer_texts.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "i18n/lookup.h"
#include "ssh/sftp/batch.h"

namespace korvane::explorer {

namespace {

using Phase = TransferPhase;

// The test is written as a > max - b because a + b could wrap before it was compared. With a = max
// - 1 and b = 3, a is above max - 3, so the result stays at max instead of wrapping to 1.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Stops at zero: unsigned subtraction would otherwise turn 5 - 8 into a number near the type's
// maximum.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// A zero total gives 0 instead of dividing by zero, and a count above the total is held at 100.
// 150 of 600 gives 0.25 and so 25.
float share(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0.0f;
  const double part = std::min(double(done) / double(total), 1.0);
  return float(part) * 100.0f;
}

// The plural key is chosen for the same locale in which transfer_text then looks it up, and the
// same count fills the "count" placeholder.
std::string counted(std::string_view base, std::uint64_t count) {
  const auto locale = i18n::locale_name(i18n::current_locale_value());
  return transfer_text(i18n::plural_key_in(locale, base, count), {{"count", std::to_string(count)}});
}

// The parent of a remote path: "/" for a top-level item, empty without a "/".
std::string remote_parent(const std::string& path) {
  // "/srv/data/a.txt" has its last slash at 9 and gives "/srv/data". For "/a.txt" the slash is at
  // 0, where substr(0, 0) would give the empty result that means no parent, so the root has its
  // own return.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// An empty path or a bare root has no relative part and gives an empty string; without the check,
// the parent of "/" would be "/" itself. A bare file name also gives an empty string, as its
// parent_path() is empty.
std::string local_parent(const std::string& path) {
  const std::filesystem::path p(path);
  if (!p.has_relative_path()) return {};
  return p.parent_path().string();
}

bool upload(TransferKind kind) {
  return kind == TransferKind::Upload;
}

}  // namespace

// A key without a translation is used as the text itself, so the interface shows the key and not a
// blank. Placeholders are filled in either case.
std::string transfer_text(std::string_view key, const std::vector<std::pair<std::string_view, std::string>>& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  i18n::Args filled;
  for (const auto& [name, value] : args) filled.emplace_back(name, value);
  return i18n::fill_placeholders(hit ? hit->text : key, filled);
}

// Bytes that won't be transferred count towards the share, so the percentage can still reach the
// end without them: 300 done and 100 not transferred of 800 give 50.
float entry_percent(const ssh::sftp::ProgressSnapshot& s) {
  return share(saturating_add(s.bytes_done, s.bytes_not_transferred), s.total_bytes);
}

// Sources are asked in order: the outcome, then the lack of a snapshot, then the snapshot's phase.
// An outcome therefore wins over whatever phase the snapshot still holds.
std::string entry_status_text(const TransferEntry& e) {
  if (e.outcome) {
    if (const auto* n = std::get_if<transfer_outcome::NotStarted>(&*e.outcome))
      return transfer_text("explorer.queue.status.not_started", {{"reason", n->reason}});
    if (std::holds_alternative<transfer_outcome::Discarded>(*e.outcome))
      return transfer_text("explorer.queue.status.discarded");
    // Reached by each outcome that is neither NotStarted nor Discarded, so a new alternative would
    // read as removed until it gets its own test.
    return transfer_text("explorer.queue.status.removed");
  }
  // A submitted entry without a snapshot reads the same as one in the Scanning phase, so the text
  // doesn't change when the first scanning snapshot arrives.
  if (!e.snapshot)
    return transfer_text(e.submitted ? "explorer.queue.status.scanning" : "explorer.queue.status.pending");
  const auto& s = *e.snapshot;
  // There is no default label, so a compiler that warns about switches can point out a phase added
  // later. A value outside the cases ends at the empty string below.
  switch (s.state) {
    case Phase::Scanning: return transfer_text("explorer.queue.status.scanning");
    // Rounded down, so 99.7 shows as 99% and not as a finished 100%.
    case Phase::Transferring: return std::to_string(int(std::floor(entry_percent(s)))) + "%";
    case Phase::WaitingForAnswer: return transfer_text("explorer.queue.status.waiting");
    case Phase::Reconnecting:
      // The entry's own notice replaces the general sentence in this phase alone.
      if (e.notice) return *e.notice;
      return transfer_text("explorer.queue.status.reconnecting");
    case Phase::Stopped: return transfer_text("explorer.queue.status.stopped");
    case Phase::Finished:
      // Finished means that the run ended, not that it succeeded: with failed files the text gives
      // their number.
      if (s.files_failed == 0) return transfer_text("explorer.queue.status.done");
      return counted("explorer.queue.status.partly_failed", s.files_failed);
  }
  return {};
}

// The direction decides how the paths are cut: a download's sources are remote and split at "/",
// an upload's are local and go through std::filesystem. Sources in /home/a and /home/a give
// "/home/a"; one more from /home/b gives the text for several places.
std::string source_places_text(const TransferJob& job) {
  if (job.sources.empty()) return {};
  if (job.sources.size() == 1) return job.sources.front();
  const auto parent = [&job](const std::string& p) {
    return job.kind == TransferKind::Download ? remote_parent(p) : local_parent(p);
  };
  const std::string first = parent(job.sources.front());
  for (const auto& source : job.sources)
    if (parent(source) != first) return transfer_text("explorer.queue.several_places");
  return first;
}

// A negative time is shown as zero. 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 =
// 5, so "1:02:05". The buffer has room for the hours of the largest 64-bit count.
std::string duration_text(std::chrono::seconds time) {
  const auto total = std::max<std::int64_t>(time.count(), 0);
  char out[48];
  std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return out;
}

// The speed test also guards the division below. With 1000 bytes in total, 300 done, 100 not
// transferred and a speed of 200, 600 are left and the result is 3 seconds; fractions are cut off.
// Counts beyond the total give zero seconds.
std::optional<std::chrono::seconds> remaining_time(const ssh::sftp::ProgressSnapshot& s) {
  if (s.speed == 0 || s.state != Phase::Transferring) return std::nullopt;
  const std::uint64_t left = saturating_sub(saturating_sub(s.total_bytes, s.bytes_done), s.bytes_not_transferred);
  return std::chrono::seconds(std::int64_t(double(left) / double(s.speed)));
}

// Fills the row in stages and returns early, so the cells not reached keep their empty defaults.
// Without a snapshot only the source, target and status are set.
EntryCells entry_cells(const TransferEntry& e, FileSizeFormat format) {
  EntryCells c;
  c.source = shown_text(source_places_text(e.job));
  c.target = shown_text(e.job.target);
  c.status = shown_text(entry_status_text(e));
  if (!e.snapshot) return c;
  const auto& s = *e.snapshot;
  c.transferred = format_size_detail(format, s.bytes_done);
  if (s.speed != 0) c.speed = format_size(s.speed) + "/s";
  // An outcome ends the run even if the snapshot still says Transferring; the time and the bar are
  // then left out.
  const bool running = !e.outcome && s.state == Phase::Transferring;
  if (!running) return c;
  if (auto left = remaining_time(s)) c.time = duration_text(*left);
  c.bar = entry_percent(s);
  return c;
}

// Pending is asked first, because the wording by direction would suggest a run that ended with
// nothing moved.
std::string results_empty_text(const TransferEntry& e) {
  if (e.pending()) return transfer_text("explorer.queue.not_started");
  return transfer_text(upload(e.job.kind) ? "explorer.queue.nothing_uploaded" : "explorer.queue.nothing_downloaded");
}

// Failed leaves the switch for the shared return, so a value outside the enumerators is also shown
// as a failure and never as a success.
OutcomeLook outcome_look(ssh::sftp::ItemOutcome outcome) {
  using O = ssh::sftp::ItemOutcome;
  switch (outcome) {
    case O::Done: return {transfer_text("explorer.queue.outcome.done"), "icons/circle-check.svg", "success"};
    case O::Skipped: return {transfer_text("explorer.queue.outcome.skipped"), "icons/circle-minus.svg", "muted"};
    case O::Failed: break;
  }
  return {transfer_text("explorer.queue.outcome.failed"), "icons/circle-x.svg", "danger"};
}

std::string queue_title(const TransferQueue& queue) {
  const auto unfinished = queue.unfinished_count();
  if (unfinished == 0) return transfer_text("explorer.queue.title");
  return transfer_text("explorer.queue.title_count", {{"unfinished", std::to_string(unfinished)}});
}

// The label, icon and colour of a kind are chosen in three separate switches, so a new kind needs
// a case in each of them.
std::string indicator_label(TransferIndicator kind) {
  switch (kind) {
    case TransferIndicator::Transferring: return transfer_text("explorer.transfer_indicator.transferring");
    case TransferIndicator::Stopped: return transfer_text("explorer.transfer_indicator.stopped");
    case TransferIndicator::PartlyFailed: return transfer_text("explorer.transfer_indicator.partly_failed");
    case TransferIndicator::Completed: return transfer_text("explorer.transfer_indicator.completed");
  }
  return {};
}

// The views point at string literals and stay valid for the whole program.
std::string_view indicator_icon(TransferIndicator kind) {
  switch (kind) {
    case TransferIndicator::Transferring: return "icons/loader-circle.svg";
    case TransferIndicator::Stopped: return "icons/circle-minus.svg";
    case TransferIndicator::PartlyFailed: return "icons/circle-alert.svg";
    case TransferIndicator::Completed: return "icons/circle-check.svg";
  }
  return {};
}

std::string_view indicator_color(TransferIndicator kind) {
  switch (kind) {
    case TransferIndicator::Transferring: return "info.background";
    case TransferIndicator::Stopped: return "muted.foreground";
    case TransferIndicator::PartlyFailed: return "warning.background";
    case TransferIndicator::Completed: return "success.background";
  }
  // Unlike the label and the icon, the colour has a usable fallback, the one Stopped uses.
  return "muted.foreground";
}

// The label in `confirm` and the value in `confirm_answer` belong together: the answer is what the
// button's wording promises, so change them as a pair.
QuestionTexts question_texts(std::uint8_t kind, TransferKind direction) {
  namespace q = ssh::sftp::question;
  namespace a = ssh::sftp::choice;
  const bool up = upload(direction);
  QuestionTexts t;
  t.cancel = transfer_text(up ? "explorer.question.cancel_upload" : "explorer.question.cancel_download");
  t.skip = transfer_text("explorer.question.skip");
  // Made before the switch because two kinds use it: as the extra button when an unfinished
  // transfer was found, and as the main button when that one can't be resumed.
  const std::string restart =
      transfer_text(up ? "explorer.question.restart_upload" : "explorer.question.restart_download");
  switch (kind) {
    case q::kResumeFound:
      t.title = transfer_text(up ? "explorer.question.resume_upload_title" : "explorer.question.resume_download_title");
      t.confirm = transfer_text(up ? "explorer.question.resume_upload" : "explorer.question.resume_download");
      t.confirm_answer = a::kResume;
      t.restart = restart;
      break;
    case q::kInvalidResume:
      t.title = transfer_text("explorer.question.invalid_resume_title");
      t.confirm = restart;
      t.confirm_answer = a::kRestart;
      break;
    case q::kFailed:
      t.title = transfer_text(up ? "explorer.question.upload_failed_title" : "explorer.question.download_failed_title");
      t.confirm = transfer_text("explorer.question.retry");
      t.confirm_answer = a::kRetry;
      break;
    // Any kind other than the three above is treated as a conflict, which also makes it the only
    // branch that offers the apply-to-all box.
    default:
      t.title = transfer_text("explorer.question.conflict_title");
      t.confirm = transfer_text("explorer.question.overwrite");
      t.confirm_answer = a::kOverwrite;
      t.apply_to_all_box = true;
      break;
  }
  return t;
}

CloseTexts close_transfer_texts(TransferKind direction, const std::optional<std::string>& detail) {
  const bool up = upload(direction);
  CloseTexts t;
  t.title = transfer_text(up ? "explorer.close_transfer.upload_title" : "explorer.close_transfer.download_title");
  const std::string kept =
      transfer_text(up ? "explorer.close_transfer.upload_kept" : "explorer.close_transfer.download_kept");
  // The two sentences are joined by a translated pattern, so each language sets their order and
  // spacing. Without a detail the message is the second sentence alone.
  t.message =
      detail ? transfer_text("explorer.close_transfer.two_sentences", {{"first", *detail}, {"second", kept}}) : kept;
  t.stop = transfer_text(up ? "explorer.close_transfer.stop_upload" : "explorer.close_transfer.stop_download");
  t.keep = transfer_text(up ? "explorer.close_transfer.keep_uploading" : "explorer.close_transfer.keep_downloading");
  return t;
}

}  // namespace korvane::explorer
