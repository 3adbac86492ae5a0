#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include "i18n/i18n.h"

namespace korvane::i18n {
namespace {

// Qt's standard buttons and file choosers take their texts from Qt's own catalogs.
TEST(QtTranslations, FollowTheInterfaceLanguage) {
  struct Case {
    std::string_view locale;
    const char* cancel;
  };
  const Case cases[] = {
      {"ja", "キャンセル"}, {"zh-CN", "取消"}, {"en", "Cancel"}, {"ja", "キャンセル"}, {"en", "Cancel"},
  };
  for (const auto& c : cases) {
    set_locale(c.locale);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.locale;
  }
}

}  // namespace
}  // namespace korvane::i18n
