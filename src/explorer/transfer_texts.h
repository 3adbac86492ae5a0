#pragma once

// What the queue writes about its entries: status, sources, amounts, the time left
// and the speed, its title and its indicator; and the texts of the transfer dialogs
// that depend on the kind of question or the direction.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/formats.h"
#include "explorer/transfer_queue.h"

namespace korvane::explorer {

// The translated text of `key` with its placeholders filled.
std::string transfer_text(std::string_view key, const std::vector<std::pair<std::string_view, std::string>>& args = {});

std::string entry_status_text(const TransferEntry& entry);
// One source as it is, the one folder of several, else "Several places".
std::string source_places_text(const TransferJob& job);
// Share done of a snapshot, 0 to 100: settled items count as done.
float entry_percent(const ssh::sftp::ProgressSnapshot& s);
// Whole hours (no wrap at 24), minutes and seconds: 25:01:01, 0:00:59.
std::string duration_text(std::chrono::seconds time);
// None unless transferring at a known speed.
std::optional<std::chrono::seconds> remaining_time(const ssh::sftp::ProgressSnapshot& s);

// The cells of a row in the table: empty where the entry has nothing to say.
struct EntryCells {
  std::string source;
  std::string target;
  std::string transferred;
  std::string time;
  std::string speed;
  std::string status;
  std::optional<float> bar;  // while transferring
};
EntryCells entry_cells(const TransferEntry& entry, FileSizeFormat format);

// What an entry's opened item results say while there are none.
std::string results_empty_text(const TransferEntry& entry);
// How one finished item is shown: its word (for the accessible name), kit icon and
// the kit's tone of the icon.
struct OutcomeLook {
  std::string word;
  std::string_view icon;
  std::string_view tone;
};
OutcomeLook outcome_look(ssh::sftp::ItemOutcome outcome);

std::string queue_title(const TransferQueue& queue);
std::string indicator_label(TransferIndicator kind);
std::string_view indicator_icon(TransferIndicator kind);
// The theme colour a tab's mark is drawn in: a finished run's as a quick round trip's, a
// partly failed one's as a slow one's.
std::string_view indicator_color(TransferIndicator kind);

// The question dialog by question kind and direction: `restart` is the extra button of
// a found unfinished transfer; the apply-to-all box is offered for conflicts only.
struct QuestionTexts {
  std::string title;
  std::string cancel;
  std::string skip;
  std::optional<std::string> restart;
  std::string confirm;
  std::uint8_t confirm_answer = 0;
  bool apply_to_all_box = false;
};
QuestionTexts question_texts(std::uint8_t kind, TransferKind direction);

// The question before closing an explorer whose transfers are unfinished; `detail` is
// the caller's first sentence.
struct CloseTexts {
  std::string title;
  std::string message;
  std::string stop;
  std::string keep;
};
CloseTexts close_transfer_texts(TransferKind direction, const std::optional<std::string>& detail);

}  // namespace korvane::explorer
