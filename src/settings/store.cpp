#include "settings/store.h"

#include <cmath>
#include <cstdlib>

#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "settings/highlight_presets.h"
#include "settings/settings_file.h"
#include "base/unicode.h"

namespace korvane::settings {
namespace {

namespace fs = std::filesystem;

float limit(float v, float lo, float hi) {
  return std::min(hi, std::max(lo, v));
}

std::optional<float> normalize_width(std::optional<float> w) {
  if (!w || !std::isfinite(*w) || !(*w > 0.0f)) return std::nullopt;
  return std::round(*w);
}

void normalize_background(BackgroundImageSettings& side) {
  if (side.image && side.image->empty()) side.image.reset();
  side.opacity = std::isfinite(side.opacity) ? limit(side.opacity, 0.0f, 1.0f) : 0.3f;
}

// The rest of `image` below `folder`, compared component by component.
std::optional<fs::path> relative_below(const fs::path& image, const fs::path& folder) {
  auto it = image.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;  // a trailing separator
    if (it == image.end() || *it != part) return std::nullopt;
    ++it;
  }
  fs::path rest;
  for (; it != image.end(); ++it) rest /= *it;
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::shared_ptr<const AppSettings> resolve_images(const AppSettings& record, const std::optional<fs::path>& folder) {
  auto copy = std::make_shared<AppSettings>(record);
  if (folder) {
    for (auto* side : {&copy->terminal_background.light, &copy->terminal_background.dark}) {
      if (side->image) side->image = (*folder / *side->image).string();
    }
  }
  return copy;
}

// Copies the file whole to "<name>.damaged": the copy replaces an older one only once
// it is complete and on disk.
std::expected<void, std::string> keep_damaged_copy(const fs::path& path, std::string_view bytes) {
  const fs::path copy = fs::path(path).concat(".damaged");
  if (auto written = base::write_file_atomically(copy, bytes, ".tmp", 0600); !written)
    return std::unexpected(written.error().message);
  return {};
}

QString with_error(std::string_view key, const std::string& error) {
  return i18n::localize(key, {{"error", error}});
}

}  // namespace

SettingsStore::SettingsStore(AppSettings settings, std::optional<fs::path> path) : path_(std::move(path)) {
  replace(std::move(settings));
  if (path_)
    writer_ =
        std::make_unique<SettingsWriter>(*path_, [this](const std::string& error) { report_save_failure(error); });
}

SettingsStore::~SettingsStore() {
  writer_.reset();
}

std::optional<fs::path> SettingsStore::backgrounds_dir() const {
  if (!path_) return std::nullopt;
  return path_->parent_path() / "backgrounds";
}

void SettingsStore::replace(AppSettings settings) {
  record_ = std::make_shared<const AppSettings>(std::move(settings));
  snapshot_ = resolve_images(*record_, backgrounds_dir());
}

SettingsStore::Subscription SettingsStore::observe(Observer fn) {
  return changed_.observe([fn = std::move(fn)](const std::shared_ptr<const AppSettings>&) { fn(); });
}

void SettingsStore::unobserve(Subscription id) {
  changed_.unobserve(id);
}

SettingsStore::Subscription SettingsStore::on_save_failed(SaveFailedHandler fn) {
  return save_failed_.observe(std::move(fn));
}

void SettingsStore::unsubscribe_save_failed(Subscription id) {
  save_failed_.unobserve(id);
}

void SettingsStore::notify() {
  changed_.update([&](std::shared_ptr<const AppSettings>& record) { record = record_; });
}

void SettingsStore::report_save_failure(const std::string& error) {
  save_failed_.update([&](SettingsSaveFailed& last) { last = {with_error("settings.store.save_failed", error)}; });
}

LoadedSettings load_settings_store(const SettingsPathFn& settings_path) {
  auto path = settings_path();
  if (!path) {
    return {std::make_shared<SettingsStore>(default_settings(), std::nullopt),
            SettingsProblem{SettingsProblem::Kind::Unsaved, path.error()}};
  }
  return load_settings(*path);
}

LoadedSettings load_settings(const fs::path& path) {
  // A file whose bytes could not be read has nothing to keep.
  auto unreadable = [&](std::string reason, const std::string* bytes) {
    // The first change saves the whole record over this file; keep the user's own text
    // beside it so that nothing they wrote is lost. Without a copy, nothing is saved.
    if (auto kept = bytes ? keep_damaged_copy(path, *bytes) : std::expected<void, std::string>(); !kept)
      return LoadedSettings{std::make_shared<SettingsStore>(default_settings(), std::nullopt),
                            SettingsProblem{SettingsProblem::Kind::Unsaved,
                                            reason + "; no copy of the file could be kept: " + kept.error()}};
    return LoadedSettings{std::make_shared<SettingsStore>(default_settings(), path),
                          SettingsProblem{SettingsProblem::Kind::Unreadable, std::move(reason)}};
  };
  AppSettings record;
  auto bytes = base::read_file(path);
  if (!bytes && bytes.error().missing) {
    record = default_settings();
  } else if (!bytes) {
    return unreadable(bytes.error().message, nullptr);
  } else {
    auto parsed = parse_settings(*bytes);
    if (!parsed) return unreadable(parsed.error(), &*bytes);
    record = std::move(*parsed);
  }
  record = relativize_background_paths(normalize_settings(std::move(record)), path.parent_path() / "backgrounds");
  return {std::make_shared<SettingsStore>(std::move(record), path), std::nullopt};
}

QString settings_problem_text(const SettingsProblem& problem) {
  return with_error(
      problem.kind == SettingsProblem::Kind::Unsaved ? "settings.store.unsaved" : "settings.store.unreadable",
      problem.reason);
}

std::string_view resolve_ui_language(UiLanguage language, std::optional<std::string_view> system_locale) {
  switch (language) {
    case UiLanguage::ZhCn: return "zh-CN";
    case UiLanguage::En: return "en";
    case UiLanguage::Ja: return "ja";
    case UiLanguage::System: break;
  }
  if (!system_locale) return "zh-CN";
  std::string_view first = system_locale->substr(0, system_locale->find_first_of("-_"));
  auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (first.size() != 2 || !ascii_letter(first[0]) || !ascii_letter(first[1])) return "en";
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  std::string pair{lower(first[0]), lower(first[1])};
  if (pair == "ja") return "ja";
  if (pair == "zh") return "zh-CN";
  return "en";
}

std::optional<std::string> system_ui_locale() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string value(v);
    value = value.substr(0, value.find(':'));
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty()) continue;
    if (value == "C" || value == "POSIX") return std::string("en");
    return value;
  }
  return std::nullopt;
}

TerminalThemeSettings default_terminal_theme() {
  return TerminalThemeSettings{};
}

AppSettings default_settings() {
  AppSettings s;
  s.terminal_theme = default_terminal_theme();
  s.terminal_highlight.rules = builtin_highlight_presets();
  return s;
}

AppSettings clone_settings(const AppSettings& settings) {
  return settings;
}

std::optional<std::string> trim_optional_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = base::trim_unicode_white(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

AppSettings normalize_settings(AppSettings s) {
  auto& font = s.terminal_font;
  font.size = std::isfinite(font.size) ? std::round(limit(font.size, 10.0f, 28.0f)) : 13.0f;
  font.line_height = std::isfinite(font.line_height) ? std::round(limit(font.line_height, 1.0f, 2.0f) * 100.0f) / 100.0f
                                                     : 154.0f / 100.0f;
  if (font.family && base::is_blank(*font.family)) font.family.reset();
  auto& ui = s.interface;
  ui.font_size = std::isfinite(ui.font_size) ? std::round(limit(ui.font_size, 12.0f, 20.0f)) : 14.0f;
  s.sidebar_widths.left = normalize_width(s.sidebar_widths.left);
  s.sidebar_widths.right = normalize_width(s.sidebar_widths.right);
  s.sidebar_widths.assistant = normalize_width(s.sidebar_widths.assistant);
  normalize_background(s.terminal_background.light);
  normalize_background(s.terminal_background.dark);
  if (is_former_default_rules(s.terminal_highlight.rules)) {
    s.terminal_highlight.rules = builtin_highlight_presets();
  }
  auto& parallel = s.transfers.parallel;
  if (parallel == 0) parallel = 1;
  if (parallel > 10) parallel = 10;
  if (s.sync.location) {
    if (auto* dav = std::get_if<WebDavLocation>(&*s.sync.location)) {
      if (auto user = url_user_name(dav->url)) {
        if (dav->username.empty()) dav->username = *user;
        dav->url = strip_url_userinfo(dav->url);
      }
    }
  }
  s.local_terminal.shell = trim_optional_text(std::move(s.local_terminal.shell));
  s.external_editor.command = trim_optional_text(std::move(s.external_editor.command));
  return s;
}

AppSettings relativize_background_paths(AppSettings settings, const std::optional<fs::path>& folder) {
  if (!folder) return settings;
  for (auto* side : {&settings.terminal_background.light, &settings.terminal_background.dark}) {
    if (!side->image) continue;
    if (auto rest = relative_below(fs::path(*side->image), *folder)) side->image = rest->string();
  }
  return settings;
}

bool settings_equal(const AppSettings& a, const AppSettings& b) {
  return a == b;
}

std::optional<std::string> read_local_shell_setting(const SettingsStore& store) {
  return settings_snapshot(store)->local_terminal.shell;
}

std::shared_ptr<const AppSettings> settings_snapshot(const SettingsStore& store) {
  return store.snapshot_;
}

void update_settings(SettingsStore& store, const std::function<void(AppSettings&)>& change) {
  const std::shared_ptr<const AppSettings> before = store.record_;
  AppSettings changed = clone_settings(*before);
  change(changed);
  store.replace(relativize_background_paths(normalize_settings(std::move(changed)), store.backgrounds_dir()));
  if (settings_equal(*store.record_, *before)) return;
  if (store.writer_) store.writer_->write(store.record_);
  store.notify();
}

}  // namespace korvane::settings
