#include "settings/settings_file.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/atomic_file.h"
#include "settings/highlight_presets.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui/keymap/keystroke.h"
#include "settings/store.h"
#include "base/unicode.h"

namespace korvane::settings {
namespace {

using json::Reader;
using json::Writer;
using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 4> kLanguageNames = {"system", "zh-CN", "en", "ja"};
constexpr std::array<std::string_view, 3> kAppearanceNames = {"dark", "light", "system"};
constexpr std::array<std::string_view, 3> kClickNames = {"nothing", "paste", "menu"};
constexpr std::array<std::string_view, 3> kCursorNames = {"block", "underline", "beam"};
constexpr std::array<std::string_view, 3> kSizeFormatNames = {"bytes", "kilobytes", "short"};
constexpr std::array<std::string_view, 2> kIconStyleNames = {"monochrome", "color"};
constexpr std::array<std::string_view, 2> kPaneLayoutNames = {"local_left", "remote_left"};
constexpr std::array<std::string_view, 2> kChannelNames = {"stable", "beta"};
constexpr std::array<std::string_view, 3> kApprovalNames = {"ask", "approve_for_me", "full_access"};
constexpr std::array<std::string_view, 2> kRunInNames = {"background", "terminal"};

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

template <class E, std::size_t N>
E read_enum(Reader& r, const std::array<std::string_view, N>& names) {
  return static_cast<E>(r.read_choice(Names(names)));
}

template <class E, std::size_t N>
std::string_view enum_name(E value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

std::optional<std::string> read_optional_string(Reader& r) {
  if (r.take_null()) return std::nullopt;
  return r.read_string();
}

std::optional<float> read_optional_f32(Reader& r) {
  if (r.take_null()) return std::nullopt;
  return r.read_f32();
}

std::string describe_value(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.get<bool>());
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.get<std::int64_t>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", json::describe_float(v.get<double>()));
  if (v.is_string()) return "string " + json::describe_string(v.get_ref<const std::string&>());
  if (v.is_array()) return "sequence";
  return "map";
}

// A sync location, "kind" first; every field of the kind is required. The object is
// read whole before its fields are looked at, as the kind decides which fields it has.
SyncLocation read_location(Reader& r) {
  std::vector<std::pair<std::string, nlohmann::json>> members;
  r.read_members("internally tagged enum SyncLocation",
                 [&](const std::string& key) { members.emplace_back(key, r.read_any()); });
  auto find = [&](std::string_view name) -> const nlohmann::json* {
    const nlohmann::json* found = nullptr;
    for (auto& [k, v] : members) {
      if (k != name) continue;
      if (found) r.fail(fmt::format("duplicate field `{}`", name));
      found = &v;
    }
    return found;
  };
  const nlohmann::json* kind = find("kind");
  if (!kind) r.fail("missing field `kind`");
  if (!kind->is_string()) {
    r.fail(fmt::format("invalid type: {}, expected variant identifier", describe_value(*kind)));
  }
  const std::string& name = kind->get_ref<const std::string&>();
  auto text = [&](std::string_view field) -> std::string {
    const nlohmann::json* v = find(field);
    if (!v) r.fail(fmt::format("missing field `{}`", field));
    if (!v->is_string()) {
      r.fail(fmt::format("invalid type: {}, expected a string", describe_value(*v)));
    }
    return v->get<std::string>();
  };
  if (name == "folder") return FolderLocation{text("path")};
  if (name == "webdav") {
    std::string url = text("url");
    return WebDavLocation{url, text("username")};
  }
  if (name == "s3") {
    S3Location s3;
    s3.endpoint = text("endpoint");
    s3.region = text("region");
    s3.bucket = text("bucket");
    s3.prefix = text("prefix");
    const nlohmann::json* ps = find("path_style");
    if (!ps) r.fail("missing field `path_style`");
    if (!ps->is_boolean()) {
      r.fail(fmt::format("invalid type: {}, expected a boolean", describe_value(*ps)));
    }
    s3.path_style = ps->get<bool>();
    s3.access_key = text("access_key");
    return s3;
  }
  r.fail(fmt::format("unknown variant `{}`, expected one of `folder`, `webdav`, `s3`", name));
}

// One element of "rules"; anything that does not convert drops the rule.
std::optional<HighlightRule> rule_from_value(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  HighlightRule rule;
  for (auto& [key, value] : v.items()) {
    if (key == "enabled" || key == "notify") {
      if (!value.is_boolean()) return std::nullopt;
      (key == "enabled" ? rule.enabled : rule.notify) = value.get<bool>();
    } else if (key == "pattern" || key == "note") {
      if (!value.is_string()) return std::nullopt;
      (key == "pattern" ? rule.pattern : rule.note) = value.get<std::string>();
    } else if (key == "color") {
      if (!value.is_string()) return std::nullopt;
      auto color = parse_rule_color(value.get_ref<const std::string&>());
      if (!color) return std::nullopt;
      rule.color = *color;
    }
  }
  return rule;
}

std::vector<HighlightRule> read_highlight_rules(Reader& r) {
  if (r.peek_ws() != '[') r.fail_invalid_type("a sequence");
  auto any = r.read_any();
  std::vector<HighlightRule> rules;
  for (const auto& element : any) {
    if (auto rule = rule_from_value(element)) rules.push_back(std::move(*rule));
  }
  return rules;
}

nlohmann::json read_object_any(Reader& r) {
  if (r.peek_ws() != '{') r.fail_invalid_type("a map");
  return r.read_any();
}

SidebarTools read_sidebar_tools(Reader& r) {
  SidebarTools tools;
  const auto object = read_object_any(r);
  for (auto& [key, value] : object.items()) {
    if (value.is_boolean()) tools[key] = value.get<bool>();
  }
  return tools;
}

Shortcuts read_shortcuts(Reader& r) {
  Shortcuts map;  // items() of an object come in key order
  const auto object = read_object_any(r);
  for (auto& [key, value] : object.items()) {
    if (value.is_null()) {
      map.emplace_back(key, std::nullopt);
    } else if (value.is_string() && ui::parse_keystroke(value.get_ref<const std::string&>())) {
      map.emplace_back(key, value.get<std::string>());
    }
  }
  return map;
}

std::optional<SidebarTool> read_local_sidebar_tool(Reader& r) {
  auto any = r.read_any();
  if (!any.is_string()) return std::nullopt;
  return sidebar_tool_from_name(any.get_ref<const std::string&>());
}

struct InvalidPath {};

void write_path(Writer& w, const std::optional<std::string>& path) {
  if (path && !base::is_valid_utf8(*path)) throw InvalidPath{};
  w.optional_string(path);
}

void write_location(Writer& w, const std::optional<SyncLocation>& location) {
  if (!location) return w.null();
  w.begin_object();
  if (auto* folder = std::get_if<FolderLocation>(&*location)) {
    w.key("kind"), w.string("folder");
    w.key("path"), write_path(w, folder->path);
  } else if (auto* dav = std::get_if<WebDavLocation>(&*location)) {
    w.key("kind"), w.string("webdav");
    w.key("url"), w.string(strip_url_userinfo(dav->url));
    w.key("username"), w.string(dav->username);
  } else if (auto* s3 = std::get_if<S3Location>(&*location)) {
    w.key("kind"), w.string("s3");
    w.key("endpoint"), w.string(s3->endpoint);
    w.key("region"), w.string(s3->region);
    w.key("bucket"), w.string(s3->bucket);
    w.key("prefix"), w.string(s3->prefix);
    w.key("path_style"), w.boolean(s3->path_style);
    w.key("access_key"), w.string(s3->access_key);
  }
  w.end_object();
}

void write_rule(Writer& w, const HighlightRule& rule) {
  w.begin_object();
  w.key("enabled"), w.boolean(rule.enabled);
  w.key("pattern"), w.string(rule.pattern);
  w.key("note"), w.string(rule.note);
  w.key("color"), w.string(format_rule_color(rule.color));
  w.key("notify"), w.boolean(rule.notify);
  w.end_object();
}

// ---- one table of fields per record, for reading and writing alike ----

// A field of a record of type T: its key, how its value is read into the record and how
// it is written from it. Records are read and written in the order of their table.
template <class T>
struct Field {
  std::string_view name;
  void (*read)(Reader&, T&);
  void (*write)(Writer&, const T&);
  // A field that is not always there: written only when this says so.
  bool (*present)(const T&) = nullptr;
};

template <class T, std::size_t N>
using Fields = std::array<Field<T>, N>;

template <class T, std::size_t N>
void read_record(Reader& r, std::string_view type, const Fields<T, N>& fields, T& v) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = fields[i].name;
  r.read_struct(type, names, [&](std::size_t k) { fields[k].read(r, v); });
}

template <class T, std::size_t N>
void write_record(Writer& w, const Fields<T, N>& fields, const T& v) {
  w.begin_object();
  for (const auto& field : fields) {
    if (field.present != nullptr && !field.present(v)) continue;
    w.key(field.name), field.write(w, v);
  }
  w.end_object();
}

// The record type that a member pointer belongs to.
template <auto M>
struct MemberOf;
template <class T, class V, V T::*M>
struct MemberOf<M> {
  using type = T;
};
template <auto M>
using Owner = typename MemberOf<M>::type;

template <auto M>
constexpr Field<Owner<M>> boolean(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = r.read_bool(); },
          [](Writer& w, const Owner<M>& v) { w.boolean(v.*M); }};
}

template <auto M>
constexpr Field<Owner<M>> f32(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = r.read_f32(); }, [](Writer& w, const Owner<M>& v) { w.f32(v.*M); }};
}

// A length in whole pixels, read as any number and written without a fraction: one that is
// not whole (never stored, as the store rounds it) keeps its fraction rather than being cut.
template <auto M>
constexpr Field<Owner<M>> optional_whole(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = read_optional_f32(r); },
          [](Writer& w, const Owner<M>& v) {
            const std::optional<float> value = v.*M;
            if (value && *value >= 0.0f && *value <= 1e9f && std::trunc(*value) == *value)
              w.unsigned_integer(static_cast<std::uint64_t>(*value));
            else
              w.optional_f32(value);
          }};
}

template <auto M>
constexpr Field<Owner<M>> text(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = r.read_string(); },
          [](Writer& w, const Owner<M>& v) { w.string(v.*M); }};
}

template <auto M>
constexpr Field<Owner<M>> optional_text(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = read_optional_string(r); },
          [](Writer& w, const Owner<M>& v) { w.optional_string(v.*M); }};
}

// A file path: written only when it is valid UTF-8.
template <auto M>
constexpr Field<Owner<M>> path(std::string_view name) {
  return {name, [](Reader& r, Owner<M>& v) { v.*M = read_optional_string(r); },
          [](Writer& w, const Owner<M>& v) { write_path(w, v.*M); }};
}

template <auto M, const auto& Names>
constexpr Field<Owner<M>> choice(std::string_view name) {
  using E = std::remove_cvref_t<decltype(std::declval<Owner<M>&>().*M)>;
  return {name, [](Reader& r, Owner<M>& v) { v.*M = read_enum<E>(r, Names); },
          [](Writer& w, const Owner<M>& v) { w.string(enum_name(v.*M, Names)); }};
}

// A nested record with its own table; `start` gives the value that fields not in the
// file keep.
template <auto M, const auto& Table, const auto& Type>
constexpr Field<Owner<M>> record(std::string_view name) {
  using R = std::remove_cvref_t<decltype(std::declval<Owner<M>&>().*M)>;
  return {name,
          [](Reader& r, Owner<M>& v) {
            R nested{};
            read_record(r, Type, Table, nested);
            v.*M = std::move(nested);
          },
          [](Writer& w, const Owner<M>& v) { write_record(w, Table, v.*M); }};
}

constexpr Fields<InterfaceSettings, 2> kInterface = {
    f32<&InterfaceSettings::font_size>("font_size"),
    boolean<&InterfaceSettings::compact_mode>("compact_mode"),
};

constexpr Fields<TerminalThemeSettings, 3> kTerminalTheme = {
    text<&TerminalThemeSettings::light>("light"),
    text<&TerminalThemeSettings::dark>("dark"),
    boolean<&TerminalThemeSettings::app_follows>("app_follows"),
};

constexpr Fields<BackgroundImageSettings, 3> kBackgroundImage = {
    boolean<&BackgroundImageSettings::enabled>("enabled"),
    path<&BackgroundImageSettings::image>("image"),
    f32<&BackgroundImageSettings::opacity>("opacity"),
};

constexpr char kBackgroundImageType[] = "BackgroundImageSettings";
constexpr Fields<TerminalBackgroundSettings, 2> kTerminalBackground = {
    record<&TerminalBackgroundSettings::light, kBackgroundImage, kBackgroundImageType>("light"),
    record<&TerminalBackgroundSettings::dark, kBackgroundImage, kBackgroundImageType>("dark"),
};

constexpr Fields<TerminalFontSettings, 3> kTerminalFont = {
    optional_text<&TerminalFontSettings::family>("family"),
    f32<&TerminalFontSettings::size>("size"),
    f32<&TerminalFontSettings::line_height>("line_height"),
};

constexpr Fields<TerminalInteraction, 5> kTerminalInteraction = {
    boolean<&TerminalInteraction::copy_on_select>("copy_on_select"),
    choice<&TerminalInteraction::right_click, kClickNames>("right_click"),
    choice<&TerminalInteraction::middle_click, kClickNames>("middle_click"),
    choice<&TerminalInteraction::cursor_style, kCursorNames>("cursor_style"),
    boolean<&TerminalInteraction::cursor_blinking>("cursor_blinking"),
};

constexpr Fields<SidebarWidths, 3> kSidebarWidths = {
    optional_whole<&SidebarWidths::left>("left"),
    optional_whole<&SidebarWidths::right>("right"),
    optional_whole<&SidebarWidths::assistant>("assistant"),
};

constexpr Fields<LocalTerminalSettings, 2> kLocalTerminal = {
    optional_text<&LocalTerminalSettings::shell>("shell"),
    boolean<&LocalTerminalSettings::keep_output>("keep_output"),
};

constexpr Fields<ExternalCliSettings, 1> kExternalCli = {boolean<&ExternalCliSettings::enabled>("enabled")};

constexpr Fields<SyncSettings, 2> kSync = {{
    {"location",
     [](Reader& r, SyncSettings& v) {
       if (r.take_null()) {
         v.location.reset();
       } else {
         v.location = read_location(r);
       }
     },
     [](Writer& w, const SyncSettings& v) { write_location(w, v.location); }},
    // Absent unless the user agreed, so other readers of the file see the record they know.
    {"login_in_clear", [](Reader& r, SyncSettings& v) { v.login_in_clear = read_optional_string(r); },
     [](Writer& w, const SyncSettings& v) { w.optional_string(v.login_in_clear); },
     [](const SyncSettings& v) { return v.login_in_clear.has_value(); }},
}};

constexpr Fields<UpdateSettings, 3> kUpdate = {
    boolean<&UpdateSettings::automatic>("automatic"),
    choice<&UpdateSettings::channel, kChannelNames>("channel"),
    text<&UpdateSettings::notices_feed>("notices_feed"),
};

constexpr Fields<AnalyticsSettings, 3> kAnalytics = {
    boolean<&AnalyticsSettings::enabled>("enabled"),
    text<&AnalyticsSettings::app_key>("app_key"),
    text<&AnalyticsSettings::endpoint>("endpoint"),
};

constexpr Fields<ShowHiddenFiles, 2> kShowHidden = {
    boolean<&ShowHiddenFiles::local>("local"),
    boolean<&ShowHiddenFiles::remote>("remote"),
};

constexpr Fields<TransferSettings, 1> kTransfers = {{
    {"parallel", [](Reader& r, TransferSettings& v) { v.parallel = r.read_u64(); },
     [](Writer& w, const TransferSettings& v) { w.unsigned_integer(v.parallel); }},
}};

constexpr Fields<FileSidebarSettings, 1> kFileSidebar = {
    boolean<&FileSidebarSettings::detect_directory_follow>("detect_directory_follow")};

constexpr Fields<ExternalEditor, 1> kExternalEditor = {optional_text<&ExternalEditor::command>("command")};

constexpr Fields<NotificationSettings, 2> kNotifications = {
    boolean<&NotificationSettings::programs>("programs"),
    boolean<&NotificationSettings::bell>("bell"),
};

// "rules" absent from the file keeps the built-in rules.
constexpr Fields<TerminalHighlightSettings, 2> kTerminalHighlight = {{
    boolean<&TerminalHighlightSettings::enabled>("enabled"),
    {"rules", [](Reader& r, TerminalHighlightSettings& v) { v.rules = read_highlight_rules(r); },
     [](Writer& w, const TerminalHighlightSettings& v) {
       w.begin_array();
       for (const auto& rule : v.rules) write_rule(w, rule);
       w.end_array();
     }},
}};

constexpr Fields<WindowSettings, 4> kWindow = {
    boolean<&WindowSettings::remember_size>("remember_size"),
    boolean<&WindowSettings::remember_position>("remember_position"),
    boolean<&WindowSettings::close_to_tray>("close_to_tray"),
    boolean<&WindowSettings::confirm_quit>("confirm_quit"),
};

constexpr Fields<AssistantSettings, 5> kAssistant = {
    boolean<&AssistantSettings::enabled>("enabled"),
    optional_text<&AssistantSettings::provider>("provider"),
    optional_text<&AssistantSettings::model>("model"),
    choice<&AssistantSettings::approval, kApprovalNames>("approval"),
    choice<&AssistantSettings::run_in, kRunInNames>("run_in"),
};

constexpr char kInterfaceType[] = "InterfaceSettings";
constexpr char kTerminalBackgroundType[] = "TerminalBackgroundSettings";
constexpr char kTerminalFontType[] = "TerminalFontSettings";
constexpr char kTerminalInteractionType[] = "TerminalInteraction";
constexpr char kSidebarWidthsType[] = "SidebarWidths";
constexpr char kLocalTerminalType[] = "LocalTerminalSettings";
constexpr char kExternalCliType[] = "ExternalCliSettings";
constexpr char kSyncType[] = "SyncSettings";
constexpr char kUpdateType[] = "UpdateSettings";
constexpr char kAnalyticsType[] = "AnalyticsSettings";
constexpr char kShowHiddenType[] = "ShowHiddenFiles";
constexpr char kTransfersType[] = "TransferSettings";
constexpr char kFileSidebarType[] = "FileSidebarSettings";
constexpr char kExternalEditorType[] = "ExternalEditor";
constexpr char kNotificationsType[] = "NotificationSettings";
constexpr char kWindowType[] = "WindowSettings";
constexpr char kAssistantType[] = "AssistantSettings";

constexpr Fields<AppSettings, 32> kAppSettings = {{
    choice<&AppSettings::language, kLanguageNames>("language"),
    choice<&AppSettings::appearance, kAppearanceNames>("appearance"),
    record<&AppSettings::interface, kInterface, kInterfaceType>("interface"),
    // Unlisted theme fields keep the default themes.
    {"terminal_theme",
     [](Reader& r, AppSettings& s) {
       TerminalThemeSettings v = default_terminal_theme();
       read_record(r, "TerminalThemeSettings", kTerminalTheme, v);
       s.terminal_theme = std::move(v);
     },
     [](Writer& w, const AppSettings& s) { write_record(w, kTerminalTheme, s.terminal_theme); }},
    record<&AppSettings::terminal_background, kTerminalBackground, kTerminalBackgroundType>("terminal_background"),
    record<&AppSettings::terminal_font, kTerminalFont, kTerminalFontType>("terminal_font"),
    record<&AppSettings::terminal_interaction, kTerminalInteraction, kTerminalInteractionType>("terminal_interaction"),
    {"sidebar_tools", [](Reader& r, AppSettings& s) { s.sidebar_tools = read_sidebar_tools(r); },
     [](Writer& w, const AppSettings& s) {
       w.begin_object();
       for (const auto& [name, shown] : s.sidebar_tools) w.key(name), w.boolean(shown);
       w.end_object();
     }},
    boolean<&AppSettings::sidebar_collapsed>("sidebar_collapsed"),
    record<&AppSettings::sidebar_widths, kSidebarWidths, kSidebarWidthsType>("sidebar_widths"),
    {"local_sidebar_tool", [](Reader& r, AppSettings& s) { s.local_sidebar_tool = read_local_sidebar_tool(r); },
     [](Writer& w, const AppSettings& s) {
       if (s.local_sidebar_tool) {
         w.string(sidebar_tool_name(*s.local_sidebar_tool));
       } else {
         w.null();
       }
     }},
    boolean<&AppSettings::compose_pane>("compose_pane"),
    boolean<&AppSettings::host_details>("host_details"),
    record<&AppSettings::local_terminal, kLocalTerminal, kLocalTerminalType>("local_terminal"),
    record<&AppSettings::external_cli, kExternalCli, kExternalCliType>("external_cli"),
    record<&AppSettings::sync, kSync, kSyncType>("sync"),
    record<&AppSettings::update, kUpdate, kUpdateType>("update"),
    record<&AppSettings::analytics, kAnalytics, kAnalyticsType>("analytics"),
    choice<&AppSettings::file_size_format, kSizeFormatNames>("file_size_format"),
    record<&AppSettings::show_hidden, kShowHidden, kShowHiddenType>("show_hidden"),
    record<&AppSettings::transfers, kTransfers, kTransfersType>("transfers"),
    choice<&AppSettings::file_icon_style, kIconStyleNames>("file_icon_style"),
    choice<&AppSettings::sftp_pane_layout, kPaneLayoutNames>("sftp_pane_layout"),
    record<&AppSettings::file_sidebar, kFileSidebar, kFileSidebarType>("file_sidebar"),
    record<&AppSettings::external_editor, kExternalEditor, kExternalEditorType>("external_editor"),
    record<&AppSettings::notifications, kNotifications, kNotificationsType>("notifications"),
    {"terminal_highlight",
     [](Reader& r, AppSettings& s) {
       TerminalHighlightSettings v;
       v.rules = builtin_highlight_presets();
       read_record(r, "TerminalHighlightSettings", kTerminalHighlight, v);
       s.terminal_highlight = std::move(v);
     },
     [](Writer& w, const AppSettings& s) { write_record(w, kTerminalHighlight, s.terminal_highlight); }},
    record<&AppSettings::window, kWindow, kWindowType>("window"),
    {"app_lock_idle_minutes", [](Reader& r, AppSettings& s) { s.app_lock_idle_minutes = r.read_u32(); },
     [](Writer& w, const AppSettings& s) { w.unsigned_integer(s.app_lock_idle_minutes); }},
    boolean<&AppSettings::app_lock_allow_cli>("app_lock_allow_cli"),
    {"shortcuts", [](Reader& r, AppSettings& s) { s.shortcuts = read_shortcuts(r); },
     [](Writer& w, const AppSettings& s) {
       w.begin_object();
       for (const auto& [id, keystroke] : s.shortcuts) w.key(id), w.optional_string(keystroke);
       w.end_object();
     }},
    record<&AppSettings::assistant, kAssistant, kAssistantType>("assistant"),
}};

}  // namespace

std::optional<std::uint32_t> parse_rule_color(std::string_view text) {
  text = base::trim_unicode_white(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string format_rule_color(std::uint32_t color) {
  return fmt::format("#{:06x}", color & 0xFFFFFFu);
}

std::string strip_url_userinfo(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view host_part = url.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authority)) + std::string(host_part.substr(at + 1)) +
         std::string(url.substr(authority_end));
}

std::optional<std::string> url_user_name(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view host_part = url.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view info = host_part.substr(0, at);
  return std::string(info.substr(0, info.find(':')));
}

std::expected<AppSettings, std::string> parse_settings(std::string_view bytes) {
  try {
    Reader r(bytes);
    AppSettings s = default_settings();
    read_record(r, "AppSettings", kAppSettings, s);
    r.expect_end();
    return s;
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

std::expected<std::string, std::string> serialize_settings(const AppSettings& settings) {
  try {
    Writer w;
    write_record(w, kAppSettings, settings);
    return w.text();
  } catch (const InvalidPath&) {
    return std::unexpected(std::string(kInvalidPath));
  }
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path, const AppSettings& settings) {
  if (path.has_parent_path()) {
    if (auto made = base::create_private_dirs(path.parent_path()); !made) {
      return std::unexpected(made.error().message);
    }
  }
  auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());
  // A temporary file left by a crash may carry a wider mode; start it afresh.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(path) += ".tmp", ignored);
  if (auto written = base::write_file_atomically(path, *text, ".tmp", 0600); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

}  // namespace korvane::settings
