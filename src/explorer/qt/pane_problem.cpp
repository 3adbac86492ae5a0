/*
 * Words a stored cause: text() visits the variant and overload resolution picks the matching
 * words(), so each new cause type needs an overload.
 */
#include "explorer/qt/pane_problem.h"

#include "i18n/i18n.h"
#include "sftp/describe.h"

namespace korvane::explorer::qt {

namespace {

std::string lost_text() {
  return i18n::localize("explorer.connection.lost").toStdString();
}

std::string words(const problem::Text& p) {
  return p.text;
}

std::string words(const problem::Connection& p) {
  std::string text = sftp::describe_worker_status(p.notice);
  // The notice comes first because it can be worded anew, while `worded` keeps the language it was
  // made in.
  if (text.empty()) text = p.worded;
  return text.empty() ? lost_text() : text;
}

std::string words(const problem::Remote& p) {
  return sftp::describe_error(p.error);
}

std::string words(const problem::Keyed& p) {
  return i18n::localize(p.key, {{"error", p.error}}).toStdString();
}

}  // namespace

std::string PaneProblem::text() const {
  return std::visit([](const auto& p) { return words(p); }, cause_);
}

}  // namespace korvane::explorer::qt
