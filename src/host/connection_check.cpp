#include "host/connection_check.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/executor.h"
#include "host/host_form.h"
#include "host/host_save.h"
#include "host/trust_dialog.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ssh_terminal/describe.h"
#include "ui/dispatcher.h"

namespace korvane::host {

namespace {

constexpr char kTestNotice[] = "host-test";

// The typed secret standing in for the saved one: none leaves the saved one in use.
std::optional<base::SecretString> typed(const std::optional<EntryChange>& change) {
  if (!change) return std::nullopt;
  if (const auto* set = std::get_if<SecretSet>(&change->change)) return set->text;
  return base::SecretString();
}

struct TestJob {
  std::function<ssh::TestOutcome(ssh_terminal::ConnectionTester&, ssh_terminal::TrustQuestion)> run;
  QString success;
};

std::optional<TestJob> test_job(const HostForm& form, HostSave save) {
  const hosts::HostData& data = form.store->data();
  hosts::Host host = hosts::new_host_record(save.draft, form.editing.value_or(0));
  if (form.editing)
    if (const auto* saved = data.find_host(*form.editing)) host.public_id = saved->public_id;
  if (host.is_serial()) {
    const auto settings = std::get<hosts::SerialSettings>(host.protocol);
    return TestJob{[device = host.address, settings](ssh_terminal::ConnectionTester& t, ssh_terminal::TrustQuestion) {
                     return t.check_serial_port(device, settings);
                   },
                   i18n::localize("host.test.serial_opened", {{"device", host.address}})};
  }
  auto target = hosts::connection_target_of(data, host);
  if (auto* telnet = std::get_if<hosts::TelnetTarget>(&target)) {
    auto request = std::make_shared<ssh::ReachabilityRequest>();
    request->address = telnet->address;
    request->port = telnet->port;
    request->route = std::move(telnet->route);
    request->proxy_password = typed(save.proxy_password);
    return TestJob{
        [request](ssh_terminal::ConnectionTester& t, ssh_terminal::TrustQuestion trust) {
          return t.quick_check(std::move(*request), std::move(trust));
        },
        i18n::localize("host.test.telnet_reached", {{"address", host.address}, {"port", std::to_string(host.port)}})};
  }
  auto* plan = std::get_if<ssh::ConnectPlan>(&target);
  if (!plan) return std::nullopt;
  auto request = std::make_shared<ssh::ConnectionTestRequest>();
  request->plan = std::move(*plan);
  request->password = typed(save.password);
  request->proxy_password = typed(save.proxy_password);
  request->one_time_code_secret = std::move(save.totp_secret);
  return TestJob{[request](ssh_terminal::ConnectionTester& t, ssh_terminal::TrustQuestion trust) {
                   return t.full_test(std::move(*request), std::move(trust));
                 },
                 i18n::localize("host.test.connected")};
}

class TranslatedTestTexts final : public ssh::TestTexts {
 public:
  std::string unresolved(const std::string& host) const override {
    return i18n::localize("ssh.test.unresolved", {{"host", host}}).toStdString();
  }
  std::string missing_auth(std::uint8_t kind, bool rejected) const override {
    return ssh_terminal::describe_missing_auth(ssh::MissingAnswer{kind, rejected});
  }
  std::string describe_test_failure(const ssh::Error& error, bool declined, bool changed) const override {
    if (changed) return i18n::localize("ssh.test.host_key_changed").toStdString();
    if (declined) return i18n::localize("ssh.test.host_key_declined").toStdString();
    return ssh_terminal::describe_connection_failure(error);
  }
  std::string runtime_failed(const std::string& error) const override {
    return i18n::localize("ssh.test.runtime_failed", {{"error", error}}).toStdString();
  }
};

// The host key questions a test still waits on, kept so that its owner can answer them.
struct OpenQuestions {
  std::mutex mutex;
  bool closed = false;  // the owner has gone: a new question is answered no at once
  std::vector<std::shared_ptr<TrustAnswer>> asked;
};

// One connection test's owner, a child of its form. When the form goes first, the test's
// thread is let go without waiting (it ends within the test's own time limits), and a
// question it waits on is answered no: no one is left to see it, and a thread that waited
// for it would keep the program's end waiting too.
class ConnectionTestOwner final : public QObject {
 public:
  explicit ConnectionTestOwner(QObject* form) : QObject(form) {}
  ~ConnectionTestOwner() override {
    std::vector<std::shared_ptr<TrustAnswer>> asked;
    {
      const std::lock_guard lock(questions->mutex);
      questions->closed = true;
      asked.swap(questions->asked);
    }
    for (const auto& answer : asked) answer->send(false);
  }
  ConnectionTestOwner(const ConnectionTestOwner&) = delete;
  ConnectionTestOwner& operator=(const ConnectionTestOwner&) = delete;

  const std::shared_ptr<OpenQuestions> questions = std::make_shared<OpenQuestions>();
  base::RetiringExecutor thread{"connection-test", 1};
};

}  // namespace

std::shared_ptr<const ssh::TestTexts> translated_test_texts() {
  return std::make_shared<TranslatedTestTexts>();
}

bool start_connection_test(HostForm& form, std::shared_ptr<ssh_terminal::ConnectionTester> tester,
                           std::function<void()> done) {
  auto save = read_host_save(form.values());
  if (!save) {
    show_form_message(form, save.error());
    return false;
  }
  // What an earlier attempt refused in the form is mended now: its notice goes.
  shared::dismiss_notification(form.window(), shared::kFormErrorId);
  auto job = test_job(form, std::move(*save));
  if (!job || !tester) return false;
  QPointer<HostForm> weak(&form);
  auto* made = new ConnectionTestOwner(&form);
  QPointer<ConnectionTestOwner> owner(made);
  // The test waits on the answer while the user decides; a form gone by then answers no.
  ssh_terminal::TrustQuestion trust = [weak, questions = made->questions](const ssh::UnknownHostKey& key) {
    auto answer = std::make_shared<TrustAnswer>();
    auto decided = answer->future();
    {
      const std::lock_guard lock(questions->mutex);
      if (questions->closed) return false;
      questions->asked.push_back(answer);
    }
    ui::post_to_ui([weak, key, asked = std::weak_ptr<TrustAnswer>(answer)] {
      auto open = asked.lock();
      if (weak && open) open_host_key_trust_dialog(weak->window(), key, std::move(open));
    });
    answer.reset();
    return decided.get();
  };
  try {
    made->thread.post([tester, run = std::move(job->run), success = job->success, trust = std::move(trust), weak, owner,
                       done = std::move(done)]() mutable {
      auto outcome = run(*tester, std::move(trust));
      ui::post_to_ui([weak, owner, outcome = std::move(outcome), success, done = std::move(done)] {
        delete owner.data();  // the test has ended
        if (!weak) return;
        shared::Notification notice;
        notice.kind = outcome ? shared::NotificationKind::Success : shared::NotificationKind::Error;
        notice.message = outcome ? success : QString::fromStdString(outcome.error());
        notice.id = kTestNotice;
        shared::push_notification(weak->window(), notice);
        if (done) done();
      });
    });
  } catch (const std::system_error&) {
    delete made;
    return false;
  }
  return true;
}

}  // namespace korvane::host
