/*
 * Turns the worker's events for editing requests into replies that carry the request's id.
 * edit_reply_of tries four event types in turn and wraps either the value or the failure; open,
 * read and fetch failures go through to_text_open_error, save failures through to_save_failure.
 * Text and bytes are moved out, so the event should not be read for them afterwards.
 */
#include "sftp/edit_replies.h"

#include "sftp/describe.h"
#include "ssh/sftp/edit.h"

namespace korvane::sftp {

using ssh::sftp::SaveError;

// A changed file travels with an empty text, its kind saying enough. Other save errors tell their
// cause when they have one and themselves otherwise; an error of another type counts as Failed.
SaveFailure to_save_failure(const ssh::Error& error) {
  if (const auto* s = error.get<SaveError>()) {
    if (s->kind == SaveError::Kind::Changed) return {SaveError::Kind::Changed, {}};
    return {s->kind, error.cause() ? describe_error(*error.cause()) : describe_error(error)};
  }
  return {SaveError::Kind::Failed, describe_error(error)};
}

std::optional<message::EditReply> edit_reply_of(ssh::sftp::SftpEvent& event) {
  namespace s = ssh::sftp;
  if (auto* t = std::get_if<s::TextOpened>(&event)) {
    if (!t->result) return message::EditReply{t->id, TextReply(std::unexpected(to_text_open_error(t->result.error())))};
    FileStamp stamp{t->result->size, std::nullopt, t->result->digest};
    // The time stays empty when the result has none; size and digest are filled either way.
    if (t->result->modified) stamp.time = s::unix_seconds_to_file_time(*t->result->modified);
    return message::EditReply{
        t->id, TextReply(OpenedLocalText{std::move(t->result->text), stamp, std::move(t->result->format)})};
  }
  if (auto* r = std::get_if<s::FileRead>(&event)) {
    if (!r->result)
      return message::EditReply{r->id, BytesReply(std::unexpected(to_text_open_error(r->result.error())))};
    return message::EditReply{r->id, BytesReply(std::move(*r->result))};
  }
  if (auto* d = std::get_if<s::SaveDone>(&event)) {
    if (!d->result) return message::EditReply{d->id, WriteReply(std::unexpected(to_save_failure(d->result.error())))};
    return message::EditReply{d->id, WriteReply(*d->result)};
  }
  if (auto* c = std::get_if<s::LocalCopyFetched>(&event)) {
    if (!c->result) return message::EditReply{c->id, CopyReply(std::unexpected(to_text_open_error(c->result.error())))};
    return message::EditReply{c->id, CopyReply(*c->result)};
  }
  return std::nullopt;
}

}  // namespace korvane::sftp
