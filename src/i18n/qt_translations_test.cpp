#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include "i18n/i18n.h"

namespace korvane::i18n {
namespace {

// Qt's standard buttons and file choosers take their texts from Qt's own catalogs; the
// file types that those lack come from this program's.
TEST(QtTranslations, FollowTheInterfaceLanguage) {
  struct Case {
    std::string_view locale;
    const char* cancel;
    const char* folder;
    const char* typed;
  };
  const Case cases[] = {
      {"ja", "キャンセル", "フォルダー", "txt ファイル"},
      {"zh-CN", "取消", "文件夹", "txt 文件"},
      {"en", "Cancel", "Folder", "txt File"},
      {"ja", "キャンセル", "フォルダー", "txt ファイル"},
      {"en", "Cancel", "Folder", "txt File"},
  };
  for (const auto& c : cases) {
    set_locale(c.locale);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.locale;
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QString::fromUtf8(c.folder))
        << c.locale;
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("txt"),
              QString::fromUtf8(c.typed))
        << c.locale;
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "No such words here"), "No such words here") << c.locale;
  }
}

class LanguageChangeCount : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) ++count;
    return false;
  }
  int count = 0;
};

// Widgets retranslate on the application's language change: it comes once for each real
// change, whether or not Qt has a translation of its own to swap, and not at all otherwise.
TEST(QtTranslations, TheApplicationHearsOfEachChangeOnce) {
  set_locale("en");
  LanguageChangeCount heard;
  QCoreApplication::instance()->installEventFilter(&heard);
  struct Case {
    std::string_view locale;
    int events;
  };
  const Case cases[] = {{"ja", 1}, {"zh-CN", 1}, {"zh-CN", 0}, {"en", 1}, {"en", 0}, {"ja", 1}, {"en", 1}};
  for (const auto& c : cases) {
    heard.count = 0;
    set_locale(c.locale);
    EXPECT_EQ(heard.count, c.events) << c.locale;
  }
  QCoreApplication::instance()->removeEventFilter(&heard);
}

}  // namespace
}  // namespace korvane::i18n
