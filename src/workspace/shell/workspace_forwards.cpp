// The workspace's side of the port forwards: the manager made with the window, its
// questions in the window's queue, its failures as notifications, its count in the
// title bar, and the forwards marked for it started once.
#include <QCoreApplication>
#include <QMetaObject>
#include <limits>

#include "forward/qt/forward_panel.h"
#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ssh_terminal/questions.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

constexpr auto kNoGeneration = std::numeric_limits<std::uint64_t>::max();

const hosts::Forward* find_forward(const hosts::HostData& data, hosts::Id id) {
  for (const auto& f : data.forwards)
    if (f.id == id) return &f;
  return nullptr;
}

std::string host_name(const hosts::Host& host) {
  return host.name.empty() ? hosts::format_host_endpoint(host) : host.name;
}

// Posted from the worker threads: the application object outlives every window, and
// the manager's own token drops a wake-up that comes after it.
forward::UiPost post_to_ui_thread() {
  return [](std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
  };
}

}  // namespace

void Workspace::build_forwards() {
  if (!parts_.providers.forward) return;
  forwards_ = std::make_unique<forward::ForwardManager>(
      [hosts = parts_.hosts.get()]() -> const hosts::HostData& { return hosts->data(); }, parts_.providers.forward,
      post_to_ui_thread());
  forward_prune_ = parts_.hosts->observe([this] { forwards_->prune(); });
  forward_edits_ = parts_.hosts->on_event([this](const host::StoreEvent& event) {
    if (const auto* edited = std::get_if<hosts::ForwardEndpointsChanged>(&event))
      forwards_->endpoints_changed(edited->forward_id);
  });
  forwards_->on_event([this](const forward::ManagerEvent& event) { on_forward_event(event); });
  forwards_->observe([this] { chrome_->refresh_later(); });
  chrome_->set_forward_count([this] { return static_cast<unsigned>(forwards_->active_count()); });
  chrome_->sidebar()->set_page_maker(SidebarPage::Forwards, [this](QWidget* page) {
    return new forward::ForwardPanel(parts_.hosts, forwards_.get(), page);
  });
}

bool Workspace::forward_running(hosts::Id id) const {
  return forwards_ && forward::is_active(forwards_->status(id));
}

void Workspace::end_forwards() {
  if (!forwards_) return;
  parts_.hosts->unobserve(forward_prune_);
  parts_.hosts->unsubscribe_event(forward_edits_);
  chrome_->set_forward_count(nullptr);
  // The page watches the manager, which goes first.
  if (auto* page = dynamic_cast<forward::ForwardPanel*>(chrome_->sidebar()->made_page_panel(SidebarPage::Forwards)))
    page->forget_manager();
  // Their replies reach the manager, which must still be there.
  for (const auto& f : parts_.hosts->data().forwards)
    questions_->cancel_stale(ConnectionSource::Forward, static_cast<std::uint64_t>(f.id), kNoGeneration);
  forwards_.reset();  // stops and joins the workers
}

void Workspace::on_forward_event(const forward::ManagerEvent& event) {
  if (const auto* changed = std::get_if<forward::manager_event::Changed>(&event)) {
    const auto id = static_cast<std::uint64_t>(changed->forward_id);
    questions_->cancel_stale(ConnectionSource::Forward, id,
                             forwards_->live_generation(changed->forward_id).value_or(kNoGeneration));
    return;
  }
  const auto& host_data = parts_.hosts->data();
  if (const auto* asked = std::get_if<forward::manager_event::Prompt>(&event)) {
    const hosts::Forward* record = find_forward(host_data, asked->forward_id);
    const hosts::Host* host = host_data.find_host(asked->host_id);
    QueuedQuestion q;
    q.key = {ConnectionSource::Forward, static_cast<std::uint64_t>(asked->forward_id), asked->generation};
    q.host_id = asked->host_id;
    q.question = ssh_terminal::connection_question(asked->prompt);
    q.origin = i18n::localize("workspace.forward.prompt_origin",
                              {{"title", record ? hosts::forward_label(*record) : std::string()},
                               {"host", host ? host_name(*host) : std::string()}});
    q.reply = [this, manager = forwards_.get(), id = asked->forward_id, generation = asked->generation,
               request = asked->request_id](terminal::QuestionAnswer answer) {
      // end_forwards withdraws every question before the manager goes.
      if (forwards_.get() == manager)
        manager->answer_prompt(id, generation, request, ssh_terminal::prompt_answer(std::move(answer)));
    };
    questions_->queue(std::move(q));
    return;
  }
  const auto& failed = std::get<forward::manager_event::Failed>(event);
  const hosts::Forward* record = find_forward(host_data, failed.forward_id);
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.title =
      i18n::localize("workspace.forward.stopped", {{"title", record ? hosts::forward_label(*record) : std::string()}});
  n.message = QString::fromStdString(failed.reason);
  n.id = "forward-stopped-" + std::to_string(failed.forward_id);
  shared::push_notification(window(), n);
}

}  // namespace korvane::workspace
