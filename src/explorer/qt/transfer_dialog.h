#pragma once

// The dialogs of an explorer's transfers: the confirmation before an upload or a
// download joins the queue, a running batch's question about one item, and the
// question before an explorer with unfinished transfers closes. Each opens only while
// its window shows no other dialog, and gives the focus back where it was.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/transfer_form.h"
#include "explorer/transfer_queue.h"

class QWidget;

namespace korvane::shared {
class Dialog;
}

namespace korvane::explorer::qt {

struct TransferDialogSetup {
  TransferKind kind = TransferKind::Upload;
  std::vector<std::string> sources;  // as the job takes them
  std::vector<TransferSource> rows;  // the same, as shown
  std::string proposed;              // the destination's first text
  std::string endpoint;              // user@address:port
  bool another_unfinished = false;   // the queued note
};

// `commit` gets the job with the destination as typed.
shared::Dialog* open_transfer_dialog(QWidget* parent, TransferDialogSetup setup,
                                     std::function<void(TransferJob job)> commit);

struct QuestionSetup {
  std::string item;
  std::string cause;
  std::uint64_t id = 0;
  std::uint8_t kind = 0;
  TransferKind direction = TransferKind::Upload;
};

// Exactly one answer: a button's, or Cancel when the dialog is dismissed.
shared::Dialog* open_question_dialog(QWidget* parent, const QuestionSetup& setup,
                                     std::function<void(std::uint8_t answer, bool apply_to_all)> answer);

// `stop` runs on the confirm button only.
shared::Dialog* open_close_transfer_dialog(QWidget* parent, TransferKind direction,
                                           const std::optional<std::string>& detail, std::function<void()> stop);

}  // namespace korvane::explorer::qt
