/*
 * Builds the External CLI page as three groups: the access switch, the command row and the agents'
 * skill files. The page builder reads the integration's status and paths once, and the row
 * factories capture copies, so a row draws the state of that moment. command_line and skill_line
 * turn a state into a Line, a toned status text with an optional button rule, and the widget
 * functions lay it out. The same status texts go into the row keys. The install, remove, check and
 * copy buttons dispatch app actions; the access switch edits the settings store directly.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "cli/cli_integration.h"
#include "i18n/i18n.h"
#include "settings_panel/cli_rows.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "shared/even_label.h"
#include "shared/icon.h"
#include "shared/flow_layout.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {
namespace {

using app::ActionId;
using cli::AgentKind;
using cli::AgentSkillState;
namespace command = cli::command;

QString shown_path(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Neutral leaves the switch and shares the last return with a value outside the enum, so there is
// always a tone to set.
std::string_view tone_name(CliStatusTone tone) {
  switch (tone) {
    case CliStatusTone::Installed: return "success";
    case CliStatusTone::Warning: return "warning";
    case CliStatusTone::Neutral: break;
  }
  return "muted";
}

// The label is a translation key, localized when line_button makes the button. It is a view, so it
// must point at text that outlives the rule; the callers here pass literals.
struct ButtonRule {
  std::string_view label;
  shared::ButtonVariant variant;
  ActionId action;
};

// What one state comes to on screen. An empty button means the row offers nothing to do about that
// state.
struct Line {
  CliStatusLine status;
  std::optional<ButtonRule> button;
};

// The path goes in bare, without a sentence around it, because render_cli_status_line puts its own
// "installed at" label before an Installed text.
Line installed_line(const QString& path, ActionId remove) {
  return {{CliStatusTone::Installed, path}, ButtonRule{"settings.cli.remove", shared::ButtonVariant::Outline, remove}};
}

// For the states whose sentence needs the path and nothing else; the translation behind the key
// receives it as "path".
Line path_line(std::string_view key, CliStatusTone tone, const QString& path, std::optional<ButtonRule> button) {
  return {{tone, i18n::localize(key, {{"path", path.toStdString()}})}, button};
}

ButtonRule install_rule(std::string_view label, ActionId action) {
  return {label, shared::ButtonVariant::Primary, action};
}

// The path is checked before the status: where the command cannot be hosted, the row says so even
// if no status has arrived, instead of showing "checking" for a result that would not matter.
Line command_line(const CliCommandRow& row) {
  if (!row.path) return {{CliStatusTone::Neutral, i18n::localize("settings.cli.binary_unsupported")}, {}};
  if (!row.status) return {{CliStatusTone::Neutral, i18n::localize("settings.cli.checking")}, {}};
  const QString& path = *row.path;
  const std::string p = path.toStdString();
  // Install, reinstall and update are the same action; the state changes only the button's label
  // and the sentence beside it.
  const auto install = ActionId::InstallCliCommand;
  // The branch is chosen by the type the variant holds. The last else takes every alternative not
  // named above it, so a new state added to the variant compiles without a change here and shows
  // as unavailable, with no button.
  return std::visit(
      [&](const auto& state) -> Line {
        using S = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<S, command::Installed>) {
          return installed_line(path, ActionId::RemoveCliCommand);
        } else if constexpr (std::is_same_v<S, command::Missing>) {
          return path_line("settings.cli.missing", CliStatusTone::Neutral, path,
                           install_rule("settings.cli.install", install));
        } else if constexpr (std::is_same_v<S, command::Stale>) {
          return {{CliStatusTone::Warning,
                   i18n::localize("settings.cli.binary_stale", {{"path", p}, {"target", state.target}})},
                  install_rule("settings.cli.reinstall", install)};
        } else if constexpr (std::is_same_v<S, command::Occupied>) {
          // Neither Occupied form has a button, so the row does not offer to install over what
          // already sits at the path. The sentence names the target when there is one, otherwise
          // just the path.
          if (state.target)
            return {{CliStatusTone::Warning,
                     i18n::localize("settings.cli.binary_occupied_by", {{"path", p}, {"target", *state.target}})},
                    {}};
          return path_line("settings.cli.binary_occupied", CliStatusTone::Warning, path, {});
        } else if constexpr (std::is_same_v<S, command::Outdated>) {
          return path_line("settings.cli.outdated", CliStatusTone::Warning, path,
                           install_rule("settings.cli.update", install));
        } else if constexpr (std::is_same_v<S, command::NotOnPath>) {
          return path_line("settings.cli.binary_not_on_path", CliStatusTone::Warning, path,
                           install_rule("settings.cli.install", install));
        } else {
          return {{CliStatusTone::Warning, i18n::localize("settings.cli.binary_unavailable")}, {}};
        }
      },
      row.status->command);
}

// Follows the order of command_line: no path means unsupported, then no state means still
// checking. Missing leaves the switch for the return below it, which a value outside the enum
// would reach too.
Line skill_line(const std::optional<QString>& path, std::optional<AgentSkillState> state) {
  if (!path) return {{CliStatusTone::Neutral, i18n::localize("settings.cli.skill_unsupported")}, {}};
  if (!state) return {{CliStatusTone::Neutral, i18n::localize("settings.cli.checking")}, {}};
  switch (*state) {
    case AgentSkillState::Installed: return installed_line(*path, ActionId::RemoveAgentSkill);
    case AgentSkillState::Outdated:
      return path_line("settings.cli.outdated", CliStatusTone::Warning, *path,
                       install_rule("settings.cli.update", ActionId::InstallAgentSkill));
    case AgentSkillState::Missing: break;
  }
  return path_line("settings.cli.missing", CliStatusTone::Neutral, *path,
                   install_rule("settings.cli.install", ActionId::InstallAgentSkill));
}

// A label column on the left, the button (if any) on the right, centred vertically.
QWidget* status_row(QWidget* texts, shared::Button* button) {
  // The row has no parent yet and is the caller's to place. The texts and the button are moved
  // into it and are deleted with it. The stretch of 1 on the texts gives them the spare width and
  // pushes the button to the edge.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(shared::kit_style().px(0.75));
  texts->setParent(row);
  line->addWidget(texts, 1);
  if (button) {
    button->setParent(row);
    line->addWidget(button, 0, Qt::AlignVCenter);
  }
  return row;
}

// Returned empty, with the layout already set; callers add their labels through layout(). Without
// a parent the caller has to place it, as status_row does.
QWidget* column(QWidget* parent = nullptr) {
  auto* out = new QWidget(parent);
  auto* layout = new QVBoxLayout(out);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(0.25));
  return out;
}

// Its last line never holds a lone letter, as Japanese would leave one.
QLabel* small_label(const QString& text, QWidget* parent, bool muted = false) {
  auto* label = new shared::EvenLabel(text, parent);
  shared::set_text_size(label, "small");
  if (muted) shared::set_tone(label, "muted");
  return label;
}

// No button for an action the window does not act on yet.
shared::Button* line_button(const std::optional<ButtonRule>& rule, std::string_view id, std::optional<AgentKind> agent,
                            const ActionCheck& handles) {
  // The check must hold a callable, since calling an empty std::function throws. A null result is
  // normal, and status_row then leaves the button out.
  if (!rule || !handles(rule->action)) return nullptr;
  // Copied out because the rule belongs to a Line local to the calling row function, which is gone
  // by the time the button is clicked.
  const ActionId action = rule->action;
  return dispatch_button(id, i18n::localize(rule->label), rule->variant, [action, agent] {
    // A skill button has to say which agent it is for; the command's buttons pass no agent, and
    // their action goes out without an argument.
    if (agent) return app::action_value(action, app::AgentChoice{std::uint8_t(*agent)});
    return app::action_value(action);
  });
}

QWidget* make_command_row(const CliCommandRow& copies) {
  const Line line = command_line(copies);
  auto* texts = column();
  texts->layout()->addWidget(small_label(i18n::localize("settings.cli.status"), texts));
  texts->layout()->addWidget(render_cli_status_line("cli-binary-status", line.status));
  auto* row = status_row(texts, line_button(line.button, "cli-binary", std::nullopt, copies.handles));
  ui::set_element_id(row, "cli-command-row");
  return row;
}

QWidget* make_check_buttons(bool supported, const ActionCheck& handles) {
  auto* row = new QWidget;
  ui::set_element_id(row, "cli-check-buttons");
  // The buttons wrap in a narrow tab.
  auto* line = new shared::FlowLayout(row, shared::kit_style().px(0.5));
  auto* check = dispatch_button(
      "check-cli-integration", i18n::localize("settings.cli.check"), shared::ButtonVariant::Outline,
      [] { return app::action_value(ActionId::RefreshCliIntegration); }, row);
  check->set_icon("icons/refresh-cw.svg");
  // Checking needs a system that gives paths. The copy button does not depend on that and stays
  // enabled.
  check->setEnabled(supported);
  auto* copy = dispatch_button(
      "copy-agent-skill", i18n::localize("settings.cli.copy_skills"), shared::ButtonVariant::Outline,
      [] { return app::action_value(ActionId::CopyAgentSkill); }, row);
  copy->set_icon("icons/copy.svg");
  line->addWidget(check);
  line->addWidget(copy);
  // Set once the button is in the layout and has a parent; a widget made visible without one would
  // open as a window of its own.
  copy->setVisible(handles(ActionId::CopyAgentSkill));
  return row;
}

// Only the generic entry is translated, the others being product names. The empty string is for a
// value outside the enum.
QString agent_label(AgentKind kind) {
  switch (kind) {
    case AgentKind::Generic: return i18n::localize("cli.agent.generic");
    case AgentKind::Codex: return QStringLiteral("Codex");
    case AgentKind::Claude: return QStringLiteral("Claude Code");
    case AgentKind::OpenCode: return QStringLiteral("OpenCode");
    case AgentKind::WorkBuddy: return QStringLiteral("WorkBuddy");
  }
  return {};
}

QWidget* make_skill_list(const CliSkillRows& copies) {
  auto* list = column();
  ui::set_element_id(list, "agent-skills");
  list->layout()->setSpacing(shared::kit_style().px(0.5));
  // The index ties two arrays together: paths[i] is the file of kAgentKinds[i], the order in which
  // the page builder fills it.
  for (std::size_t i = 0; i < cli::kAgentKinds.size(); ++i) {
    const AgentKind kind = cli::kAgentKinds[i];
    // The separator goes before each agent except the first, so three agents get two lines and
    // none trails the list.
    if (i > 0) {
      auto* rule = new QWidget(list);
      shared::set_block(rule, "separator");
      rule->setFixedHeight(1);
      list->layout()->addWidget(rule);
    }
    list->layout()->addWidget(
        render_agent_skill_row(kind, copies.paths[i], cli::skill_state(copies.status, kind), copies.handles));
  }
  return list;
}

// For rows that draw their own labels: only the key, the keywords and the control are filled in.
// The factory is kept in the row, so its captures must not refer to locals of the page builder.
SettingRow untitled(std::string key, QStringList keywords, std::function<QWidget*()> make) {
  SettingRow row;
  row.key = std::move(key);
  row.keywords = std::move(keywords);
  row.control = made_element(std::move(make));
  return row;
}

}  // namespace

// Installed gives a container with an icon, a lead and the path; the other tones give a single
// label. Either way the result has no parent and carries the id, so callers can treat both alike.
QWidget* render_cli_status_line(std::string_view id, const CliStatusLine& line) {
  QWidget* out = nullptr;
  if (line.tone == CliStatusTone::Installed) {
    out = new QWidget;
    auto* row = new QHBoxLayout(out);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(shared::kit_style().px(0.375));
    row->addWidget(new shared::IconView("icons/check.svg", "success", out));
    auto* lead = small_label(i18n::localize("settings.cli.installed_at"), out);
    shared::set_tone(lead, "success");
    auto* path = shared::plain_label(line.text, out);
    shared::set_text_size(path, "small");
    shared::set_mono(path);
    shared::set_tone(path, "success");
    // Lets the user select the path with the mouse to copy it.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(lead);
    row->addWidget(path, 1);
    // The sentence is split over two labels on screen, so the container carries it whole for
    // assistive tools.
    out->setAccessibleName(i18n::localize("settings.cli.installed_at_path", {{"path", line.text.toStdString()}}));
  } else {
    auto* label = small_label(line.text, nullptr);
    shared::set_tone(label, tone_name(line.tone));
    label->setAccessibleName(line.text);
    out = label;
  }
  ui::set_element_id(out, id);
  return out;
}

// Path and state may both be empty and then give the unsupported or checking text, without a
// button. The agent's id is put into the ids of the row, its status line and its button, which
// keeps them distinct between agents.
QWidget* render_agent_skill_row(AgentKind kind, const std::optional<QString>& path,
                                std::optional<AgentSkillState> state, const ActionCheck& handles) {
  const Line line = skill_line(path, state);
  const std::string id(cli::agent_id(kind));
  auto* texts = column();
  texts->layout()->addWidget(small_label(agent_label(kind), texts));
  if (kind == AgentKind::Generic)
    texts->layout()->addWidget(small_label(i18n::localize("cli.agent.generic_description"), texts, true));
  texts->layout()->addWidget(render_cli_status_line("skill-status-" + id, line.status));
  auto* row = status_row(texts, line_button(line.button, "skill-" + id, kind, handles));
  ui::set_element_id(row, "agent-skill-" + id);
  return row;
}

// Goes through command_line as the row itself does, so the text used for the row's key cannot
// differ from the text drawn.
CliStatusLine cli_command_status(const CliCommandRow& row) {
  return command_line(row).status;
}

Groups build_external_cli_page(SettingsPanel& panel, const settings::AppContext*) {
  const cli::CliIntegration& integration = panel.cli_integration();
  // Read once and used for both the command and the skills, so the two groups show the same
  // moment.
  const auto status = integration.status();
  const auto paths = integration.paths();
  CliCommandRow command_copies{status, paths ? std::optional(shown_path(paths->command)) : std::nullopt,
                               panel.action_check()};
  CliSkillRows skill_copies{status, {}, panel.action_check()};
  // Without paths each entry stays empty, and each agent's row then reads as unsupported.
  if (paths)
    for (std::size_t i = 0; i < cli::kAgentKinds.size(); ++i)
      skill_copies.paths[i] = shown_path(cli::agent_skill_path(paths->home, cli::kAgentKinds[i]));

  const StoreRef store = panel.settings_store();
  SettingGroup access{i18n::localize("settings.cli.access"), {}, {}};
  access.rows.push_back(titled_row("settings.cli.enabled", "settings.cli.enabled_description", {},
                                   switch_field(
                                       store, [](const settings::AppSettings& s) { return s.external_cli.enabled; },
                                       [](settings::AppSettings& s, bool on) { s.external_cli.enabled = on; })));

  // Changes only the description of the group; the rows are the same for a portable installation.
  const bool portable = startup::portable_root().has_value();
  SettingGroup binary{
      i18n::localize("settings.cli.binary"),
      i18n::localize(portable ? "settings.cli.binary_description_portable" : "settings.cli.binary_description"),
      {}};
  // The row's key carries what it shows: another state is another row, made anew.
  binary.rows.push_back(untitled("cli-command-" + cli_command_status(command_copies).text.toStdString(),
                                 keywords_of("settings.cli.binary_keywords"),
                                 [command_copies] { return make_command_row(command_copies); }));

  SettingGroup skills{QStringLiteral("Agent Skills"), i18n::localize("settings.cli.skills_description"), {}};
  const bool supported = paths.has_value();
  // Whether the check button is enabled is fixed when the widget is made, so the key tells the two
  // cases apart.
  skills.rows.push_back(untitled(
      supported ? "cli-check-buttons-on" : "cli-check-buttons-off", keywords_of("settings.cli.skills_keywords"),
      [supported, handles = panel.action_check()] { return make_check_buttons(supported, handles); }));
  // All agents share one row, so its key joins the status text of each. When one skill goes from
  // missing to installed, its part changes from the "missing" sentence to the bare path, the key
  // differs, and the whole list is made again.
  std::string skills_key = "agent-skills";
  for (std::size_t i = 0; i < cli::kAgentKinds.size(); ++i) {
    skills_key +=
        "-" +
        skill_line(skill_copies.paths[i], cli::skill_state(status, cli::kAgentKinds[i])).status.text.toStdString();
  }
  skills.rows.push_back(untitled(std::move(skills_key), {"skill", "Agent", "Codex", "Claude", "OpenCode", "WorkBuddy"},
                                 [skill_copies] { return make_skill_list(skill_copies); }));
  return {std::move(access), std::move(binary), std::move(skills)};
}

}  // namespace korvane::settings_panel
