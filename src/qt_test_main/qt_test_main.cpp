#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>

#include "analytics/sender.h"
#include "analytics/testing/usage_client_override.h"
#include "base/executor.h"
#include "promotion/promotions.h"
#include "promotion/testing/default_feed_fetcher.h"
#include "testsupport/hang_report.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_selection.h"
#include "app/assets/asset_source.h"

namespace {

// No test reaches the notices feed or the analytics service beyond the machine; tests of
// their own point them at loopback servers.
struct NoFeed final : korvane::promotion::FeedFetcher {
  korvane::promotion::FeedResult fetch(std::string_view, std::size_t) override {
    return korvane::promotion::FeedError{korvane::promotion::FeedError::Kind::Request, "not in tests", 0};
  }
};
struct NoService final : korvane::analytics::UsageClient {
  korvane::analytics::SendOutcome send_usage_event(std::string_view, std::string_view) override {
    return korvane::analytics::SendOutcome::Discard;
  }
};

// The offscreen platform says so each time a window is raised or sized by its hints (every
// tooltip shown): thousands of lines that would bury a failure's own in a test's output.
QtMessageHandler default_handler = nullptr;
void drop_platform_chatter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  default_handler(type, context, message);
}

}  // namespace

// Every ui test binary runs on the offscreen platform with a data folder of its own.
int main(int argc, char** argv) {
  korvane::testsupport::start_hang_report();
  korvane::base::ProcessExecutors executors;
  const auto sources = korvane::testsupport::take_source_selection(argc, argv);
  korvane::promotion::testing::set_default_feed_fetcher(std::make_shared<NoFeed>());
  korvane::analytics::testing::set_usage_client_override(std::make_shared<NoService>());
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  default_handler = qInstallMessageHandler(drop_platform_chatter);
  korvane::testsupport::TempDir data_dir("korvane-ui-data");
  korvane::testsupport::ScopedEnv env("KORVANE_DATA_DIR", data_dir.path().string());
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  testing::InitGoogleTest(&argc, argv);
  if (!korvane::testsupport::apply_source_selection(sources)) return 1;
  const int failed = RUN_ALL_TESTS();
  // Background jobs may use the toolkit (the font list is measured there): none may still
  // run once the application goes.
  (void)korvane::base::Executor::shared().wait_idle(std::chrono::seconds(30));
  executors.shutdown();
  return failed;
}
