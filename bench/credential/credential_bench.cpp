// An RSA-4096 key made and saved encrypted through the credential form, as the dialog
// does it, while a 1 ms UI timer records the longest gap the UI thread saw; then
// ssh-keygen doing the same work in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "credential/credential_form.h"
#include "hosts/data/host_data.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "app/assets/asset_source.h"

namespace {

using korvane::credential::CredentialDialogMode;
using korvane::credential::CredentialForm;
using korvane::credential::Generation;

// The longest time between two ticks of a 1 ms timer on the UI thread.
class StallMeter {
 public:
  // The callback keeps `this`, so a meter has to stay where it was built. A blocked UI thread
  // delivers its tick late, and the delay shows as a longer gap: ticks at 1, 2 and 14 ms give 12
  // ms.
  StallMeter() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  // The first gap is measured from here, not from the first tick, so work done before the event
  // loop first runs counts too.
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double stop_ms() {
    timer_.stop();
    return double(longest_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Turns the event loop on the calling thread so that timer ticks and the form's results can
// arrive. It has no time limit: it returns when `done` holds, which is tested before the first
// pass.
template <class F>
void run_until(F done) {
  while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct Round {
  double generate_ms = 0, encrypt_ms = 0, stall_ms = 0, keygen_ms = 0;
};

Round one_round(const QString& folder) {
  Round r;
  korvane::hosts::HostData data = korvane::hosts::empty_hosts_data();
  data.keys_folder = (folder + "/keys").toStdString();
  auto store = std::make_shared<korvane::host::HostStore>(std::move(data));
  QWidget window;
  StallMeter meter;
  // Started before the form is built, so building it on the UI thread counts as a possible stall.
  meter.start();
  QElapsedTimer clock;
  clock.start();
  CredentialForm form(CredentialDialogMode::Generate, std::nullopt, store, &window);
  form.name_input()->setText("bench");
  form.choose_algorithm(1);
  // The algorithm is checked as well as the phase, so that a finished generation of another
  // algorithm does not end the wait.
  run_until([&] {
    return form.generation() && form.generation()->phase != Generation::Phase::Running &&
           form.generation()->algorithm == korvane::credential::KeyAlgorithm::Rsa;
  });
  r.generate_ms = double(clock.nsecsElapsed()) / 1e6;
  form.secrets()->passphrase_input()->setText("bench passphrase");
  bool stored = false;
  // Connected before save(), so a close request sent from within that call is not missed.
  QObject::connect(&form, &CredentialForm::close_requested, [&] { stored = true; });
  clock.restart();
  form.save();
  // A save that ends without closing the form also ends the wait, through encrypting().
  run_until([&] { return stored || !form.encrypting(); });
  r.encrypt_ms = double(clock.nsecsElapsed()) / 1e6;
  // The meter stops before ssh-keygen runs, because waitForFinished blocks this thread and would
  // be recorded as a stall.
  r.stall_ms = meter.stop_ms();

  clock.restart();
  QProcess keygen;
  keygen.start("ssh-keygen", {"-q", "-t", "rsa", "-b", "4096", "-N", "bench passphrase", "-f", folder + "/keygen"});
  keygen.waitForFinished(120000);
  r.keygen_ms = double(clock.nsecsElapsed()) / 1e6;
  // The next round writes to the same path, and ssh-keygen asks before it overwrites an existing
  // key.
  QFile::remove(folder + "/keygen");
  QFile::remove(folder + "/keygen.pub");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  korvane::i18n::set_locale("en");
  QTemporaryDir dir;
  constexpr int kRounds = 5;
  std::printf("%-6s %14s %14s %14s %16s\n", "round", "generate ms", "encrypt ms", "ui stall ms", "ssh-keygen ms");
  double worst_stall = 0;
  for (int i = 0; i < kRounds; ++i) {
    const Round r = one_round(dir.path());
    // The worst round is kept, not an average, since a single long gap is what a user would
    // notice.
    worst_stall = std::max(worst_stall, r.stall_ms);
    std::printf("%-6d %14.1f %14.1f %14.2f %16.1f\n", i + 1, r.generate_ms, r.encrypt_ms, r.stall_ms, r.keygen_ms);
  }
  std::printf("longest UI stall %.2f ms (goal 16 ms)\n", worst_stall);
  return 0;
}
