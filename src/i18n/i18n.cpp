#include "i18n/i18n.h"

// Placeholder until the catalogs land: every lookup misses, so keys show as themselves.
namespace korvane::i18n {

std::string_view current_locale() { return "zh-CN"; }
void set_locale(std::string_view) {}
std::optional<std::string_view> translate(std::string_view, std::string_view) { return std::nullopt; }
bool has_translation(std::string_view) { return false; }
QString localize(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
QString localize(std::string_view key, const Args&) { return localize(key); }
std::string plural_key(std::string_view base, std::uint64_t) { return std::string(base) + ".other"; }
std::string fill_placeholders(std::string_view text, const Args&) { return std::string(text); }
std::string join_texts(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
QString join_list(const QStringList& items) { return items.join(", "); }

}  // namespace korvane::i18n
