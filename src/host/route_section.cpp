// The "Connection" field: direct, jump hosts, a proxy or a proxy command, with the body
// of the chosen route in a box under the choice. The inputs of the routes not chosen keep
// what was typed; only the chosen route's are read when saving.
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "host/host_choices.h"
#include "host/host_form.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/flow_layout.h"
#include "shared/form_grid.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::host {

namespace {

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
 public:
  // The base label is given no text, so the accessible name and the tooltip carry the full text.
  // The Ignored policy and the zero minimum width let a layout make the label narrower than its
  // text.
  explicit ElidedLabel(const QString& text) : full_(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setAccessibleName(text);
    setToolTip(shared::plain_tooltip(text));
  }
  // Measured from the full text, because the base class would measure its own empty one.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }
  const QString& full() const { return full_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

QWidget* column_box(QWidget* parent = nullptr, double gap = 0.5) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(gap));
  return box;
}

QLabel* route_note(const char* key) {
  return shared::note_label(i18n::localize(key), "host-route-note");
}

// Gives null both for a hop without an id and for an id no longer among the candidates; the
// callers draw either as a deleted host.
const JumpHost* candidate(const HostForm& form, const std::optional<hosts::Id>& hop) {
  if (!hop) return nullptr;
  for (const auto& c : form.jump_candidates())
    if (c.id == *hop) return &c;
  return nullptr;
}

// Empties the layout but keeps it for the next fill. Taking an item hands over its ownership, so
// the item is deleted here, while its widget goes through deleteLater and lives until the event
// loop runs again; a row may thus be cleared during its own button's click.
void clear_children(QWidget* box) {
  QLayout* layout = box->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// Draws the path as tags with arrows between them. One known hop and one deleted hop give four
// tags (this computer, the hop, "deleted host", this host) and three arrows. The labels and
// variants lists must grow together, since the loop reads both at the same index.
void render_chain(HostForm& form) {
  QWidget* chain = form.view.chain;
  clear_children(chain);
  QStringList labels{i18n::localize("host.dialog.this_computer")};
  std::vector<shared::BadgeVariant> variants{shared::BadgeVariant::Outline};
  for (const auto& hop : form.jumps) {
    const JumpHost* found = candidate(form, hop);
    labels << (found ? QString::fromStdString(found->name) : i18n::localize("host.dialog.deleted_host"));
    variants.push_back(found ? shared::BadgeVariant::Primary : shared::BadgeVariant::Danger);
  }
  labels << i18n::localize("host.dialog.this_host");
  variants.push_back(shared::BadgeVariant::Outline);
  for (qsizetype i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      auto* arrow = new shared::IconView("icons/arrow-right.svg", "muted.foreground");
      arrow->set_size_rem(0.875);
      chain->layout()->addWidget(arrow);
      // Qt shows a widget added to an already visible parent only in a later event, so it is shown
      // here at once.
      arrow->show();
    }
    auto* tag = new shared::Badge(pair_id("host-route-chain-tag", std::uint64_t(i)), labels[i],
                                  variants[static_cast<std::size_t>(i)]);
    chain->layout()->addWidget(tag);
    tag->show();
  }
  // The accessible name spells out the whole path as one text, so it does not depend on the arrow
  // icons.
  chain->setAccessibleName(labels.join(QStringLiteral(" → ")));
}

QWidget* hop_row(HostForm& form, std::size_t position) {
  const JumpHost* found = candidate(form, form.jumps[position]);
  auto* row = new QFrame;
  shared::set_block(row, "box");
  // A known hop is identified by its host's id, which stays the same when the hop moves; a deleted
  // one has no host to name it, so its position serves.
  ui::set_element_id(
      row, found ? pair_id("jump-hop", static_cast<std::uint64_t>(found->id)) : pair_id("jump-hop-deleted", position));
  const auto& style = shared::kit_style();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(style.px(0.75), style.px(0.25), style.px(0.25), style.px(0.25));
  layout->setSpacing(style.px(0.75));
  auto* number = shared::plain_label(QString::number(position + 1));
  shared::set_text_size(number, "small");
  shared::set_tone(number, "muted");
  layout->addWidget(number);
  auto* middle = new QWidget;
  auto* line = new QHBoxLayout(middle);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(style.px(0.5));
  auto* title =
      new ElidedLabel(found ? QString::fromStdString(found->name) : i18n::localize("host.dialog.deleted_host"));
  shared::set_text_size(title, "small");
  if (!found) shared::set_tone(title, "danger");
  // Title and address have the same stretch, so they share the width evenly and each is cut on its
  // own.
  line->addWidget(title, 1);
  if (found) {
    auto* address = new ElidedLabel(QString::fromStdString(found->address));
    shared::set_text_size(address, "small");
    shared::set_tone(address, "muted");
    line->addWidget(address, 1);
  }
  layout->addWidget(middle, 1);
  auto* remove =
      new shared::CloseButton(pair_id("remove-jump-hop", position), i18n::localize("host.dialog.remove_hop"));
  // The position is fixed when the row is made. It stays right because a change of the hops makes
  // render_route_section build the rows anew.
  QObject::connect(remove, &QToolButton::clicked, &form, [&form, position] { form.remove_jump_hop(position); });
  layout->addWidget(remove);
  return row;
}

}  // namespace

QWidget* build_route_section(HostForm& form) {
  auto& v = form.view;
  QWidget* section = column_box();
  // Nothing is selected at first; render_route_section sets the selection from the form's route. A
  // click passes on the segment's position, not a route value.
  v.route_choice = new shared::SegmentedControl("host-route",
                                                {{i18n::localize("host.route.direct")},
                                                 {i18n::localize("host.route.jump")},
                                                 {i18n::localize("host.route.proxy")},
                                                 {i18n::localize("host.route.proxy_command")}},
                                                std::nullopt, [&form](int position) { form.select_route(position); });
  section->layout()->addWidget(v.route_choice);
  section->layout()->setAlignment(v.route_choice, Qt::AlignLeft);

  auto* box = new QFrame(section);
  shared::set_block(box, "box");
  auto* box_column = new QVBoxLayout(box);
  const int pad = shared::kit_style().px(0.75);
  box_column->setContentsMargins(pad, pad, pad, pad);
  // The box starts hidden and empty, and stays hidden for the direct route, which has no body.
  box->hide();
  v.route_box = box;
  section->layout()->addWidget(box);
  return section;
}

namespace {

// Each route's body is made the first time it is chosen (its inputs exist from the start,
// so what was typed stays); made inside the shown box, never moved again.
QWidget* new_body(HostForm& form) {
  QWidget* body = column_box(form.view.route_box);
  // Hidden until render_route_section has decided which body to show, so a half-filled body does
  // not appear.
  body->hide();
  form.view.route_box->layout()->addWidget(body);
  form.view.fresh = true;
  return body;
}

void build_jump_body(HostForm& form) {
  auto& v = form.view;
  v.jump_body = new_body(form);
  v.jump_body->layout()->addWidget(route_note("host.dialog.jump_note"));
  v.chain = new QWidget(v.jump_body);
  ui::set_element_id(v.chain, "host-route-chain");
  // The layout installs itself on the chain widget; render_chain later adds to it through
  // chain->layout().
  new shared::FlowLayout(v.chain, shared::kit_style().px(0.25));
  v.jump_body->layout()->addWidget(v.chain);
  v.hop_rows = column_box(v.jump_body, 0.25);
  v.jump_body->layout()->addWidget(v.hop_rows);
  auto* add = column_box(v.jump_body);
  ui::set_element_id(add, "jump-add");
  // The picker belongs to the form from the start and only moves into this body, so it can be used
  // whether or not the body was ever built.
  add->layout()->addWidget(form.jump_picker);
  v.jump_body->layout()->addWidget(add);
}

void build_proxy_body(HostForm& form) {
  auto& v = form.view;
  v.proxy_body = new_body(form);
  auto* proxy = new shared::FormGrid(4, v.proxy_body);
  v.proxy_body->layout()->addWidget(proxy);
  // The spans fill a grid of four columns: the kind takes a row (4), address and port share one (3
  // + 1), user and password the next (2 + 2).
  proxy->add_field(i18n::localize("host.dialog.proxy_kind"), form.proxy_kind, 4);
  proxy->add_field(i18n::localize("host.dialog.proxy_address"), form.proxy_host, 3);
  proxy->add_field(i18n::localize("host.dialog.port"), form.proxy_port, 1);
  proxy->add_field(i18n::localize("host.dialog.user"), form.proxy_username, 2);
  proxy->add_field(i18n::localize("host.dialog.password"), form.proxy_password->secret_input(), 2);
  v.proxy_body->layout()->addWidget(route_note("host.dialog.proxy_note"));
}

void build_command_body(HostForm& form) {
  auto& v = form.view;
  v.command_body = new_body(form);
  auto* command = new shared::FormGrid(1, v.command_body);
  v.command_body->layout()->addWidget(command);
  command->add_field(i18n::localize("host.dialog.proxy_command"), form.proxy_command, 1);
  v.command_body->layout()->addWidget(route_note("host.dialog.proxy_command_note"));
}

// A body stays null until its route is first chosen, so hiding the others must accept null.
void show_body(QWidget* body, bool shown) {
  if (body) body->setVisible(shown);
}

}  // namespace

// Brings the section in line with the form's state and can be called again at will: bodies are
// built once, then only shown or hidden. The hop list is redrawn only when its key has changed.
void render_route_section(HostForm& form) {
  auto& v = form.view;
  const auto& offered = form.offered_routes();
  // The proxy command is the last segment, so hiding it leaves the positions of the other three
  // unchanged.
  v.route_choice->option_button(3)->setVisible(offered.size() == 4);
  // The place in the offered list serves as the segment position, so both must keep the same
  // order: a route found at index 2 selects the third segment. A route not offered selects
  // nothing.
  const auto at = std::find(offered.begin(), offered.end(), form.route);
  v.route_choice->set_selected(at == offered.end() ? std::nullopt
                                                   : std::optional<int>(static_cast<int>(at - offered.begin())));
  if (form.route == FormRoute::Jump && !v.jump_body) build_jump_body(form);
  if (form.route == FormRoute::Proxy && !v.proxy_body) build_proxy_body(form);
  if (form.route == FormRoute::ProxyCommand && !v.command_body) build_command_body(form);
  show_body(v.jump_body, form.route == FormRoute::Jump);
  show_body(v.proxy_body, form.route == FormRoute::Proxy);
  show_body(v.command_body, form.route == FormRoute::ProxyCommand);
  v.route_box->setVisible(form.route != FormRoute::Direct);
  if (form.route != FormRoute::Jump) return;

  // The chain, the rows and the picker follow the hops; nothing to redo while they stand.
  const auto key = std::make_pair(form.jumps, form.jump_candidates().size());
  // The key pairs the hops with the number of candidates. Removing a hop changes the first part; a
  // host added to or dropped from the candidates changes the second, even when the hops stand as
  // they were.
  if (form.view.rendered_hops == key) return;
  form.view.rendered_hops = key;
  render_chain(form);
  clear_children(v.hop_rows);
  for (std::size_t p = 0; p < form.jumps.size(); ++p) {
    QWidget* row = hop_row(form, p);
    v.hop_rows->layout()->addWidget(row);
    row->show();
  }
  // A hidden widget takes no space in the layout, so an empty chain leaves no gap above the
  // picker.
  v.hop_rows->setVisible(!form.jumps.empty());
  const auto choices = form.jump_host_choices();
  form.jump_picker->set_items(jump_host_titles(choices), std::nullopt);
  // With no choice left, the text tells two cases apart: candidates exist but none can be added,
  // or there are no candidates at all. The picker is disabled in both.
  const char* trigger = !choices.empty()                  ? "host.dialog.add_jump_host"
                        : !form.jump_candidates().empty() ? "host.dialog.all_hosts_added"
                                                          : "host.dialog.no_other_hosts";
  form.jump_picker->set_trigger(i18n::localize(trigger), "icons/plus.svg");
  form.jump_picker->setEnabled(!choices.empty());
}

}  // namespace korvane::host
