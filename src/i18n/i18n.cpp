#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <array>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::i18n {
namespace {

// Each catalog text as a QString, converted on its first lookup through Qt and shared by
// every later one: a program looks up a few hundred of the thousands it carries.
class SharedTexts {
 public:
  QString text(Locale locale, std::size_t index, std::string_view utf8) {
    const std::lock_guard lock(mutex_);
    auto& texts = texts_[static_cast<std::size_t>(locale)];
    if (texts.empty()) texts.resize(builtin_entries(locale).size());
    std::optional<QString>& slot = texts[index];
    if (!slot) slot = QString::fromUtf8(utf8);
    return *slot;
  }

 private:
  std::mutex mutex_;
  std::array<std::vector<std::optional<QString>>, kLocaleCount> texts_;
};

SharedTexts& shared_texts() {
  // Leaked, as the catalog's own tables are: detached threads may look texts up while the
  // program exits.
  static auto* const texts = new SharedTexts;
  return *texts;
}

// The texts of Qt's file choosers that Debian's Qt catalogs lack (the Type column's),
// given from this program's catalog in the interface language.
class FileTypeTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source || std::string_view(context) != "QAbstractFileIconProvider") return {};
    struct Text {
      std::string_view source;
      std::string_view key;
    };
    constexpr Text kTexts[] = {{"Folder", "common.file_type.folder"},
                               {"File", "common.file_type.file"},
                               {"%1 File", "common.file_type.of_suffix"},
                               {"Drive", "common.file_type.drive"}};
    for (const auto& text : kTexts)
      if (text.source == source) return localize(text.key);
    return {};
  }
};

// Qt's own texts (file choosers, standard buttons) follow the interface language. The
// translators belong to the application, so a later application never sees a stale one.
void load_qt_translations(Locale locale) {
  static QPointer<QTranslator> installed;
  static QPointer<QTranslator> file_types;
  auto* app = QCoreApplication::instance();
  if (!app) return;
  for (QPointer<QTranslator>* held : {&installed, &file_types})
    if (*held) {
      QCoreApplication::removeTranslator(*held);
      delete held->data();
    }
  if (locale == Locale::En) return;
  file_types = new FileTypeTexts(app);
  QCoreApplication::installTranslator(file_types);
  auto* translator = new QTranslator(app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QString::fromUtf8(locale_name(locale))), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder)) {
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

// Holds back the language change Qt announces for each translator it installs or removes.
class LanguageChangeMute : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::LanguageChange; }
};

}  // namespace

std::string_view current_locale() {
  return locale_name(current_locale_value());
}

void set_locale(std::string_view name) {
  const Locale locale = locale_from_name(name);
  const bool changed = locale != current_locale_value();
  set_current_locale_value(locale);
  QLocale::setDefault(QLocale(QString::fromUtf8(locale_name(locale))));
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // Qt speaks of a change only when it has a translator to swap, and then once for the
  // removal and once for the install: the widgets hear of each real change once, here.
  LanguageChangeMute mute;
  app->installEventFilter(&mute);
  load_qt_translations(locale);
  app->removeEventFilter(&mute);
  if (!changed) return;
  QEvent event(QEvent::LanguageChange);
  QCoreApplication::sendEvent(app, &event);
}

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
  const auto hit = lookup(locale, key);
  if (!hit) return std::nullopt;
  return hit->text;
}

bool has_translation(std::string_view key) {
  return catalog_holds(current_locale(), key);
}

QString localize(std::string_view key) {
  const auto hit = lookup(current_locale(), key);
  if (!hit) return QString::fromUtf8(key);
  return shared_texts().text(hit->locale, hit->index, hit->text);
}

QString localize(std::string_view key, const Args& args) {
  const auto hit = lookup(current_locale(), key);
  return QString::fromUtf8(fill_placeholders(hit ? hit->text : key, args));
}

std::string plural_key(std::string_view base, std::uint64_t count) {
  return plural_key_in(current_locale(), base, count);
}

QString join_list(const QStringList& items) {
  std::vector<std::string> utf8;
  utf8.reserve(static_cast<std::size_t>(items.size()));
  for (const auto& item : items) utf8.push_back(item.toStdString());
  const std::vector<std::string_view> views(utf8.begin(), utf8.end());
  return QString::fromUtf8(join_list_in(current_locale(), views));
}

}  // namespace korvane::i18n
