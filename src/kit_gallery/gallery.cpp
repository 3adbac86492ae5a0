#include "kit_gallery/gallery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/check.h"
#include "shared/detail_row.h"
#include "shared/dialog.h"
#include "shared/empty_state.h"
#include "shared/host_mark.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/metrics.h"
#include "shared/notifications.h"
#include "shared/panes.h"
#include "shared/plain_text.h"
#include "shared/popover.h"
#include "shared/progress.h"
#include "shared/row_tooltip.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"
#include "shared/split_button.h"
#include "shared/select.h"
#include "shared/tabs.h"
#include "app/actions/tab_menu.h"
#include "ui/element_id.h"

namespace korvane::kit_gallery {

using namespace korvane::shared;
namespace {

// One titled card of the page.
QFrame* section(const QString& title, QLayout* body) {
  auto* card = new QFrame;
  set_block(card, "tile");
  auto* column = new QVBoxLayout(card);
  const int pad = kit_style().px(0.875);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(kit_style().px(0.625));
  auto* heading = plain_label(title, card);
  set_text_size(heading, "heading");
  set_tone(heading, "muted");
  column->addWidget(heading);
  column->addLayout(body);
  column->addStretch(1);
  return card;
}

QHBoxLayout* row() {
  auto* r = new QHBoxLayout;
  r->setSpacing(kit_style().px(0.5));
  return r;
}

QFrame* buttons_section() {
  auto* column = new QVBoxLayout;
  auto* variants = row();
  variants->addWidget(new Button("gallery-primary", QStringLiteral("Connect"), ButtonVariant::Primary));
  variants->addWidget(new Button("gallery-secondary", QStringLiteral("Duplicate"), ButtonVariant::Secondary));
  variants->addWidget(new Button("gallery-outline", QStringLiteral("Export"), ButtonVariant::Outline));
  variants->addWidget(new Button("gallery-ghost", QStringLiteral("Skip"), ButtonVariant::Ghost));
  variants->addWidget(new Button("gallery-danger", QStringLiteral("Delete"), ButtonVariant::Danger));
  variants->addStretch(1);
  column->addLayout(variants);
  auto* more = row();
  auto* with_icon = new Button("gallery-icon-button", QStringLiteral("Upload"), ButtonVariant::Primary);
  with_icon->set_icon("icons/upload.svg");
  more->addWidget(with_icon);
  auto* small = new Button("gallery-small", QStringLiteral("R&D lab"), ButtonVariant::Outline);
  small->set_size(ButtonSize::Small);
  more->addWidget(small);
  auto* disabled = new Button("gallery-disabled", QStringLiteral("Disabled"), ButtonVariant::Primary);
  disabled->setEnabled(false);
  more->addWidget(disabled);
  more->addWidget(new IconButton("gallery-refresh", "icons/refresh-cw.svg", QStringLiteral("Refresh")));
  more->addWidget(new IconButton("gallery-settings", "icons/settings.svg", QStringLiteral("Settings")));
  more->addWidget(new IconButton("gallery-trash", "icons/trash.svg", QStringLiteral("Delete")));
  more->addWidget(new CloseButton("gallery-close", QStringLiteral("Close")));
  more->addStretch(1);
  column->addLayout(more);
  auto* menus = row();
  auto* split = new SplitButton("gallery-split", "gallery-split-main", QStringLiteral("Upload"), "icons/upload.svg");
  split->set_menu([](Menu& menu) { menu.add_item("gallery-split-choose", QStringLiteral("Choose files…"), [] {}); });
  menus->addWidget(split);
  auto* dropdown = new DropDownButton("gallery-dropdown", QStringLiteral("New"), "icons/folder-plus.svg");
  dropdown->set_menu([](Menu& menu) {
    menu.add_item("gallery-new-folder", QStringLiteral("Folder…"), [] {});
    menu.add_item("gallery-new-file", QStringLiteral("File…"), [] {});
  });
  menus->addWidget(dropdown);
  menus->addStretch(1);
  column->addLayout(menus);
  return section(QStringLiteral("Buttons"), column);
}

QFrame* inputs_section() {
  auto* grid = new QGridLayout;
  grid->setSpacing(kit_style().px(0.5));
  auto* host = new TextInput("gallery-host", QStringLiteral("Host name or address"));
  grid->addWidget(host, 0, 0);
  auto* port = new TextInput("gallery-port", QStringLiteral("Port"));
  port->setText(QStringLiteral("22"));
  port->set_mono(true);
  grid->addWidget(port, 0, 1);
  auto* secret = new TextInput("gallery-password", QStringLiteral("Password"));
  secret->set_masked(true);
  secret->setText(QStringLiteral("hunter2"));
  grid->addWidget(secret, 1, 0);
  auto* invalid = new TextInput("gallery-invalid");
  invalid->setText(QStringLiteral("70000"));
  invalid->set_invalid(true);
  grid->addWidget(invalid, 1, 1);
  auto* disabled = new TextInput("gallery-input-disabled");
  disabled->setText(QStringLiteral("read only"));
  disabled->setEnabled(false);
  grid->addWidget(disabled, 2, 0, 1, 2);
  auto* area = new TextArea("gallery-notes", QStringLiteral("Notes"));
  area->setPlainText(QStringLiteral("<b>not bold</b> — shown as typed\nsecond line"));
  area->setFixedHeight(kit_style().px(4.5));
  grid->addWidget(area, 3, 0, 1, 2);
  return section(QStringLiteral("Inputs"), grid);
}

QFrame* checks_section() {
  auto* grid = new QGridLayout;
  auto* a = new Checkbox("gallery-check-on", QStringLiteral("Follow terminal folder"));
  a->setChecked(true);
  grid->addWidget(a, 0, 0);
  grid->addWidget(new Checkbox("gallery-check-off", QStringLiteral("Show hidden files")), 1, 0);
  auto* c = new Checkbox("gallery-check-disabled", QStringLiteral("Disabled"));
  c->setEnabled(false);
  c->setChecked(true);
  grid->addWidget(c, 2, 0);
  auto* s = new Switch("gallery-switch-on", QStringLiteral("Compact mode"));
  s->setChecked(true);
  grid->addWidget(s, 0, 1);
  grid->addWidget(new Switch("gallery-switch-off", QStringLiteral("Sync")), 1, 1);
  auto* sd = new Switch("gallery-switch-disabled", QStringLiteral("Disabled"));
  sd->setEnabled(false);
  grid->addWidget(sd, 2, 1);
  return section(QStringLiteral("Checkboxes and switches"), grid);
}

QFrame* choices_section(QWidget* page) {
  auto* column = new QVBoxLayout;
  column->addWidget(new SegmentedControl("gallery-segmented",
                                         {{QStringLiteral("Direct"), {}, false},
                                          {QStringLiteral("Jump host"), QStringLiteral("Through saved hosts"), false},
                                          {QStringLiteral("Proxy"), {}, false},
                                          {QStringLiteral("Command"), QStringLiteral("Not for serial hosts"), true}},
                                         1, [](int) {}),
                    0, Qt::AlignLeft);
  auto* selects = row();
  selects->addWidget(
      new Select("gallery-select", {QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")}, 1), 1);
  selects->addWidget(new Select("gallery-select-empty", {QStringLiteral("1h"), QStringLiteral("24h")}, std::nullopt,
                                QStringLiteral("Since…")),
                     1);
  auto* grouped = new SearchSelect("gallery-search-select", QStringLiteral("Remote folder"), QStringLiteral("Search"));
  grouped->set_groups({{QStringLiteral("Current path"),
                        {QStringLiteral("/"), QStringLiteral("srv"), QStringLiteral("www")},
                        {"icons/server.svg", "icons/server.svg", "icons/server.svg"}},
                       {QStringLiteral("Places"), {QStringLiteral("Home")}, {"icons/hard-drive.svg"}}},
                      2);
  selects->addWidget(grouped, 1);
  column->addLayout(selects);
  auto* menus = row();
  auto* menu_button = new Button("gallery-menu-button", QStringLiteral("Tab menu"), ButtonVariant::Outline);
  menu_button->on_click([menu_button, page] {
    auto* menu = new Menu("gallery-menu", menu_button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->add_item("gallery-rename", QStringLiteral("Rename…"), [] {});
    menu->add_separator_once();
    app::build_tab_menu(*menu, app::TabRef{app::TabKind::RemoteTerminal, 7}, TabPlace{1, 3}, page);
    menu->add_separator_once();
    menu->add_heading(QStringLiteral("Models"));
    menu->add_check_item("gallery-model", QStringLiteral("model-a"), true, [] {});
    menu->popup_below(menu_button);
  });
  menus->addWidget(menu_button);
  auto* pop_button = new Button("gallery-popover-button", QStringLiteral("Popover"), ButtonVariant::Outline);
  pop_button->on_click([pop_button] {
    auto* pop = new Popover("gallery-popover", pop_button);
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->set_content(plain_label(QStringLiteral("Press Escape to close.")));
    pop->open();
  });
  menus->addWidget(pop_button);
  menus->addStretch(1);
  column->addLayout(menus);
  return section(QStringLiteral("Segmented control, selects, menus"), column);
}

QFrame* status_section() {
  auto* column = new QVBoxLayout;
  auto* badges = row();
  badges->addWidget(new Badge("gallery-badge-neutral", QStringLiteral("12")));
  badges->addWidget(new Badge("gallery-badge-primary", QStringLiteral("new"), BadgeVariant::Primary));
  badges->addWidget(new Badge("gallery-badge-outline", QStringLiteral("ssh"), BadgeVariant::Outline));
  badges->addWidget(new Badge("gallery-badge-success", QStringLiteral("running"), BadgeVariant::Success));
  badges->addWidget(new Badge("gallery-badge-warning", QStringLiteral("degraded"), BadgeVariant::Warning));
  badges->addWidget(new Badge("gallery-badge-danger", QStringLiteral("failed"), BadgeVariant::Danger));
  badges->addWidget(new Badge("gallery-badge-info", QStringLiteral("beta"), BadgeVariant::Info));
  badges->addStretch(1);
  column->addLayout(badges);
  auto* bars = row();
  auto* p1 = new ProgressBar("gallery-progress");
  p1->set_value(42);
  bars->addWidget(p1, 1);
  auto* p2 = new ProgressBar("gallery-progress-busy");
  p2->set_value(std::nullopt);
  bars->addWidget(p2, 1);
  bars->addWidget(new Spinner("gallery-spinner"));
  column->addLayout(bars);
  auto* rings = row();
  rings->addWidget(render_metric_ring("gallery-ring-ok", 23.5f));
  rings->addWidget(render_metric_ring("gallery-ring-warn", 76.f));
  rings->addWidget(render_metric_ring("gallery-ring-hot", 96.4f));
  rings->addWidget(render_metric_ring("gallery-ring-unknown", std::nullopt));
  auto* gauges = new QVBoxLayout;
  gauges->addWidget(render_usage_gauge("gallery-cpu", QStringLiteral("CPU"), 42.5f));
  gauges->addWidget(render_usage_gauge("gallery-memory", QStringLiteral("Memory"), 91.f));
  gauges->addWidget(render_byte_size("gallery-bytes", 1610612736ull, 8589934592ull));
  rings->addLayout(gauges, 1);
  column->addLayout(rings);
  auto* times = row();
  times->addWidget(render_metric_value(format_duration(3723)));
  times->addWidget(render_metric_value(format_duration(200000)));
  times->addStretch(1);
  column->addLayout(times);
  return section(QStringLiteral("Badges, progress, metrics"), column);
}

QFrame* tabs_section(QWidget* page) {
  auto* column = new QVBoxLayout;
  auto* bar = new TabBar("gallery-tabs");
  struct Tab {
    const char* name;
    const char* address;
    std::optional<hosts::OsKind> os;
    TabStatus status;
  };
  const Tab tabs[] = {{"web-01", "10.0.0.5", hosts::OsKind::Ubuntu, TabStatus::Connected},
                      {"db <primary>", "db.internal", std::nullopt, TabStatus::Connecting},
                      {"router", "", std::nullopt, TabStatus::Ended}};
  for (int i = 0; i < 3; ++i) {
    const int index = bar->add_tab({});
    auto* title = new ClosableTabTitle("terminal-tab-" + std::to_string(i), QString::fromUtf8(tabs[i].name));
    title->set_leading(
        new HostMark("terminal-tab-os-" + std::to_string(i),
                     {QString::fromUtf8(tabs[i].name), QString::fromUtf8(tabs[i].address),
                      i == 2 ? HostProtocol::Serial : HostProtocol::Ssh, tabs[i].os, tabs[i].status, QString(), true}));
    title->set_status(tabs[i].status);
    title->set_modified(i == 1);
    title->set_close_button("close-terminal-" + std::to_string(i), [] {});
    title->set_menu_builder([page, i](Menu& menu) {
      app::build_tab_menu(menu, app::TabRef{app::TabKind::RemoteTerminal, std::uint64_t(i)}, TabPlace{i, 3}, page);
    });
    bar->setTabButton(index, QTabBar::LeftSide, title);
  }
  column->addWidget(bar);
  auto* pages = new Tabs("gallery-pages");
  pages->add_page(plain_label(QStringLiteral("General settings")), QStringLiteral("General"));
  pages->add_page(plain_label(QStringLiteral("Terminal settings")), QStringLiteral("Terminal"));
  pages->add_page(plain_label(QStringLiteral("Files")), QStringLiteral("Files & transfers"));
  pages->setFixedHeight(kit_style().px(4));
  column->addWidget(pages);
  auto* marks = row();
  marks->addWidget(new HostMark("gallery-mark-a", {QStringLiteral("alpha"),
                                                   QStringLiteral("alpha.example"),
                                                   HostProtocol::Ssh,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   {},
                                                   true}));
  marks->addWidget(new HostMark("gallery-mark-b", {QStringLiteral("mac"),
                                                   QStringLiteral("10.1.1.1"),
                                                   HostProtocol::Ssh,
                                                   hosts::OsKind::Macos,
                                                   std::nullopt,
                                                   {},
                                                   true}));
  marks->addWidget(new HostMark("gallery-mark-c", {QStringLiteral("switch"),
                                                   QStringLiteral("10.9.9.9"),
                                                   HostProtocol::Telnet,
                                                   std::nullopt,
                                                   std::nullopt,
                                                   {},
                                                   true}));
  const std::pair<LatencySample, const char*> samples[] = {{{0, 23'000'000}, "23 ms"},
                                                           {{0, 150'000'000}, "150 ms"},
                                                           {{0, 480'000'000}, "480 ms"},
                                                           {{0, 0xFFFFFFFFu}, "Timed out"}};
  int n = 0;
  for (const auto& [sample, text] : samples) {
    auto* label = new LatencyLabel("gallery-latency-" + std::to_string(n++));
    label->set_sample(sample, QString::fromUtf8(text));
    marks->addWidget(label);
  }
  marks->addStretch(1);
  column->addLayout(marks);
  return section(QStringLiteral("Tabs, host marks, latency"), column);
}

QFrame* views_section() {
  auto* column = new QVBoxLayout;
  auto* table = new DataTable("gallery-table");
  auto* model = new RowsModel(
      {QStringLiteral("PID"), QStringLiteral("User"), QStringLiteral("Command")}, 100000,
      [](int r, int c) -> QString {
        if (c == 0) return QString::number(1000 + r);
        if (c == 1) return r % 7 == 0 ? QStringLiteral("root") : QStringLiteral("deploy");
        return QStringLiteral("/usr/bin/worker --shard=%1 <queue>").arg(r % 64);
      },
      table);
  model->set_tooltip([](int r, int) { return QStringLiteral("<i>row</i> %1").arg(r); });
  table->setModel(model);
  table->setColumnWidth(0, kit_style().px(5));
  table->setColumnWidth(1, kit_style().px(6));
  table->selectRow(2);
  table->setMinimumHeight(kit_style().px(11));
  column->addWidget(table);
  return section(QStringLiteral("Table (100,000 rows)"), column);
}

QFrame* panes_section() {
  auto* column = new QVBoxLayout;
  auto* split = new Splitter("gallery-splitter", Qt::Horizontal);
  auto* tree = new TreeView("gallery-tree");
  auto* tree_model = new QStandardItemModel(tree);
  for (const char* group : {"Production", "Staging"}) {
    auto* g = new QStandardItem(kit_icon("icons/folder-tree.svg", "muted.foreground"), QString::fromUtf8(group));
    for (int i = 1; i <= 3; ++i) {
      g->appendRow(new QStandardItem(kit_icon("icons/server.svg", "muted.foreground"),
                                     QStringLiteral("%1-%2").arg(QString::fromUtf8(group).toLower()).arg(i)));
    }
    tree_model->appendRow(g);
  }
  tree->setModel(tree_model);
  tree->expandAll();
  split->add_pane(tree, 8);
  auto* list = new ListView("gallery-list");
  auto* list_model = new RowsModel(
      {QStringLiteral("Snippet")}, 500, [](int r, int) { return QStringLiteral("snippet %1").arg(r + 1); }, list);
  list->setModel(list_model);
  with_row_tooltip(list, "gallery-tooltip", [](const QModelIndex& index) -> std::optional<RowNoteLine> {
    return row_note_line("gallery-tooltip", {QStringLiteral("echo %1\nuptime").arg(index.row()), QString(), true});
  });
  split->add_pane(list, 8);
  auto* details = new QWidget;
  auto* detail_column = new QVBoxLayout(details);
  detail_column->setContentsMargins(0, 0, 0, 0);
  detail_column->addWidget(
      render_detail_row("gallery-detail-image", QStringLiteral("Image"), QStringLiteral("nginx:1.25-alpine")));
  detail_column->addWidget(
      render_detail_row("gallery-detail-ports", QStringLiteral("Ports"), QStringLiteral("0.0.0.0:8080 → 80/tcp")));
  detail_column->addWidget(render_text_block(
      "gallery-text-block", QStringLiteral("Started nginx.\n<script>alert(1)</script> stays text\nReady.")));
  detail_column->addStretch(1);
  split->add_pane(details, 12, 2);
  split->setMinimumHeight(kit_style().px(12));
  column->addWidget(split);
  return section(QStringLiteral("Tree, list, splitter, details"), column);
}

QFrame* overlays_section(QWidget* page) {
  auto* column = new QVBoxLayout;
  auto* buttons = row();
  auto* dialog_button = new Button("gallery-open-dialog", QStringLiteral("Dialog"), ButtonVariant::Outline);
  dialog_button->on_click([page] {
    auto* dialog = new Dialog("gallery-dialog", QStringLiteral("New group"), page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* input = new TextInput("group-name", QStringLiteral("Name"));
    dialog->set_content(input);
    dialog->set_footer(build_dialog_footer("commit", QStringLiteral("Create")));
    dialog->on_confirm([dialog, input] {
      if (!input->text().trimmed().isEmpty()) return true;
      push_notification(dialog->parentWidget(), form_error_notification(QStringLiteral("Enter a name."), input));
      return false;
    });
    dialog->open();
  });
  buttons->addWidget(dialog_button);
  auto* delete_button = new Button("gallery-open-confirm", QStringLiteral("Confirm delete"), ButtonVariant::Outline);
  delete_button->on_click([page] {
    confirm_delete(
        QStringLiteral("web-01"), QStringLiteral("Its forwards are deleted too."), [] {}, page);
  });
  buttons->addWidget(delete_button);
  auto* rename_button = new Button("gallery-open-rename", QStringLiteral("Rename tab"), ButtonVariant::Outline);
  rename_button->on_click([page] {
    open_rename_tab_dialog(
        {}, QStringLiteral("web-01"), [](const QString&) {}, page);
  });
  buttons->addWidget(rename_button);
  auto* toast_button = new Button("gallery-toast", QStringLiteral("Toast"), ButtonVariant::Outline);
  toast_button->on_click([page] {
    static int n = 0;
    const NotificationKind kinds[] = {NotificationKind::Info, NotificationKind::Success, NotificationKind::Warning,
                                      NotificationKind::Error};
    push_notification(
        page,
        {kinds[n % 4], {}, QStringLiteral("Notification %1").arg(++n), std::nullopt, std::chrono::milliseconds(4000)});
  });
  buttons->addWidget(toast_button);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // A dialog drawn in place, so the page shows one without opening a window.
  auto* sample = new Dialog("gallery-dialog-sample", QStringLiteral("Delete “web-01”?"), nullptr);
  sample->setWindowFlags(Qt::Widget);
  sample->setModal(false);
  sample->set_description(QStringLiteral("The host and its forwards are deleted. This cannot be undone."));
  auto* footer = build_dialog_footer("confirm", QStringLiteral("Delete"));
  footer->confirm_button()->set_variant(ButtonVariant::Danger);
  sample->set_footer(footer);
  sample->setMinimumWidth(0);
  auto* framed = new QFrame;
  set_block(framed, "tile");
  auto* framed_layout = new QVBoxLayout(framed);
  framed_layout->setContentsMargins(1, 1, 1, 1);
  framed_layout->addWidget(sample);
  auto* pair = row();
  pair->addWidget(framed, 1);
  auto* empty = new EmptyState("gallery-empty", "icons/square-terminal.svg", QStringLiteral("No local terminals yet"),
                               QStringLiteral("Local terminals you open here are kept, in groups if you like."));
  auto* new_terminal = new Button("gallery-empty-new", QStringLiteral("New terminal"), ButtonVariant::Primary);
  empty->add_action(new_terminal);
  empty->add_action(new Button("gallery-empty-group", QStringLiteral("New group"), ButtonVariant::Outline));
  pair->addWidget(empty, 1);
  // The toasts stand in the window's corner.
  pair->addSpacing(kit_style().px(23));
  column->addLayout(pair);
  return section(QStringLiteral("Dialogs, toasts, empty state"), column);
}

struct Sample {
  const char* name;
  const char* language;
  const char* text;
};

// A few lines of each kind the editor meets most on a server.
constexpr Sample kSamples[] = {
    {"YAML", "yaml",
     "# Deployment of the web tier\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  labels: {app: web}\n"
     "spec:\n  replicas: 3\n  template:\n    spec:\n      containers:\n        - name: nginx\n          image: \"nginx:1.25\"\n"
     "          ports: [80, 443]\n          enabled: true\n"},
    {"Python", "python",
     "import os\n\n\nclass Backup:\n    \"\"\"Copies a folder.\"\"\"\n\n    def run(self, path: str) -> int:\n"
     "        for name in os.listdir(path):  # every entry\n            print(f\"copy {name}\")\n        return 0\n"},
    {"nginx", "nginx",
     "worker_processes 4;\n\nhttp {\n    # the site\n    server {\n        listen 443 ssl;\n        server_name example.org;\n"
     "        location /api {\n            proxy_pass http://127.0.0.1:8080;\n        }\n    }\n}\n"},
    {"ini", "ini", "[Unit]\nDescription=Backup\n; runs nightly\n\n[Service]\nExecStart=/usr/bin/backup --all\n"},
    {"diff", "diff",
     "diff --git a/app.conf b/app.conf\n--- a/app.conf\n+++ b/app.conf\n@@ -1,3 +1,3 @@\n listen 80;\n-root /srv/old;\n"
     "+root /srv/www;\n"},
    {"XML", "xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- settings -->\n<config debug=\"false\">\n  <name>web &amp; api</name>\n"
     "</config>\n"},
};

QFrame* code_section() {
  auto* column = new QVBoxLayout;
  // The samples are small: they parse where they are asked for, on no threads of their own.
  auto* editor = new CodeEditor("gallery-code", nullptr);
  editor->setMinimumHeight(kit_style().px(16));
  editor->setAccessibleName(QStringLiteral("Sample file"));
  auto show = [editor](int index) {
    editor->set_language(kSamples[index].language);
    editor->set_indentation(kSamples[index].language == std::string_view("yaml") ? 2 : 4, false);
    editor->set_text(QString::fromUtf8(kSamples[index].text));
  };
  std::vector<SegmentOption> items;
  for (const Sample& sample : kSamples) items.push_back({QString::fromUtf8(sample.name), {}, false});
  auto* languages = new SegmentedControl("gallery-code-language", items, 0, show);
  auto* status = plain_label(QString());
  set_tone(status, "muted");
  auto update_status = [editor, status] {
    status->setText(QStringLiteral("Ln %1, Col %2%3")
                        .arg(editor->caret_line() + 1)
                        .arg(editor->caret_column() + 1)
                        .arg(editor->is_modified() ? QStringLiteral(" · Modified") : QString()));
  };
  QObject::connect(editor, &CodeEditor::caret_moved, status, update_status);
  QObject::connect(editor, &CodeEditor::modified_changed, status, update_status);
  show(0);
  update_status();
  auto* top = row();
  top->addWidget(languages);
  top->addStretch(1);
  top->addWidget(status);
  column->addLayout(top);
  column->addWidget(editor, 1);
  return section(QStringLiteral("Code editor"), column);
}

}  // namespace

KitGallery::KitGallery(QWidget* parent) : QWidget(parent), kit_(std::make_unique<shared::ThemeKit>()) {
  install_kit();
  ui::set_element_id(this, "kit-gallery");
  setWindowTitle(QStringLiteral("Korvane kit gallery"));
  set_dark(false);
  const auto& style = kit_style();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(style.px(1), style.px(0.75), style.px(1), style.px(0.75));
  auto* title = plain_label(QStringLiteral("Shared widgets"), this);
  set_text_size(title, "title");
  header->addWidget(title);
  header->addStretch(1);
  theme_ = new SegmentedControl(
      "gallery-theme", {{QStringLiteral("Light"), {}, false}, {QStringLiteral("Dark"), {}, false}}, 0,
      [this](int index) { set_dark(index == 1); }, this);
  header->addWidget(theme_);
  outer->addLayout(header);
  auto* scroll = new ScrollArea("gallery-scroll", this);
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(style.px(1), 0, style.px(1), style.px(1));
  grid->setSpacing(style.px(0.75));
  grid->addWidget(buttons_section(), 0, 0);
  grid->addWidget(inputs_section(), 0, 1);
  grid->addWidget(checks_section(), 0, 2);
  grid->addWidget(choices_section(this), 1, 0);
  grid->addWidget(tabs_section(this), 1, 1);
  grid->addWidget(status_section(), 1, 2);
  grid->addWidget(views_section(), 2, 0);
  grid->addWidget(panes_section(), 2, 1, 1, 2);
  grid->addWidget(overlays_section(this), 3, 0, 1, 3);
  grid->addWidget(code_section(), 4, 0, 1, 3);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);
  push_notification(this, {NotificationKind::Success, QStringLiteral("Saved"), QStringLiteral("Host “web-01” saved."),
                           std::nullopt, std::chrono::milliseconds(0)});
  push_notification(this, form_error_notification(QStringLiteral("The port must be a number from 1 to 65535.")));
}

KitGallery::~KitGallery() = default;

void KitGallery::set_dark(bool dark) {
  kit_->switch_mode(dark);
  shared::apply_kit_to_qt(*kit_);
  if (theme_) theme_->set_selected(dark ? 1 : 0);
}

bool KitGallery::dark() const {
  return kit_->dark_mode;
}

}  // namespace korvane::kit_gallery
